#include "wyx/dravik/file_link.h"

#include <algorithm>

namespace KVDRAVIK
{

/// The files of one loop. The references between them do not count, so that the loop can end.
class CFileLoop
{
public:
    std::vector<const CLinkedFile *> Files;
};

CLinkedFile::~CLinkedFile()
{
    if (_Loop)
        std::erase(_Loop->Files, this);
}

void CLinkedFile::joinLoop(std::span<const CLinkedFile *const> files)
{
    if (files.empty())
        return;
    const std::shared_ptr<CFileLoop> loop = files.front()->_Loop ? files.front()->_Loop : std::make_shared<CFileLoop>();
    for (const CLinkedFile *file : files)
    {
        if (file->_Loop == loop)
            continue;
        if (!file->_Loop)
        {
            file->_Loop = loop;
            loop->Files.push_back(file);
            continue;
        }
        const std::shared_ptr<CFileLoop> joined = file->_Loop;
        for (const CLinkedFile *member : joined->Files)
        {
            member->_Loop = loop;
            loop->Files.push_back(member);
        }
        joined->Files.clear();
    }
}

void CLinkedFile::lastReferenceDropped() const
{
    if (!_Loop)
        return CRefCount::lastReferenceDropped();
    if (std::ranges::any_of(_Loop->Files, [](const CLinkedFile *file) { return file->StrongCount > 0; }))
        return;

    // Nothing outside the loop counts any of its files: each is now reached only from the others.
    const std::vector<const CLinkedFile *> files = std::move(_Loop->Files);
    _Loop->Files.clear();
    for (const CLinkedFile *file : files)
        delete file;
}

} // namespace KVDRAVIK
