#include "collision_data.h"

#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"

#include <algorithm>

using namespace KVMISC;

namespace
{

void readBank(const std::string &path, KVVESK::CRetrieverBank &bank)
{
    // The retrievers may be in files of their own, beside the bank.
    bank.setFilePrefix(CFile::getBaseName(path));
    bank.setAllRequired(true);
    if (const std::string directory = CFile::getPath(path); !directory.empty() && !CFile::isMemberLocation(path))
        CPath::addSearchPath(directory, false, true);
    readRecord(path, bank);

    // Nothing tells whose floors a lost retriever held, and that group would go out without its grids.
    for (uint32 n = 0; n < bank.getRetrieverCount(); ++n)
    {
        if (!bank.isLoaded(n))
            throw Exception("Can't load retriever %s", bank.getRetrieverFileName(n).c_str());
    }
}

} // namespace

CCollisionData::CCollisionData(const std::string &bankName, const std::string &worldName)
{
    const std::string bankPath = CPath::lookup(bankName);
    readBank(bankPath, Bank);
    const std::string worldPath = CPath::lookup(worldName);
    readRecord(worldPath, World);
    World.initAll(true);
    ModificationDate = std::max(CFile::getFileModificationDate(bankPath), CFile::getFileModificationDate(worldPath));
}
