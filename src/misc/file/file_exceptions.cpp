#include "wyx/misc/file/file_exceptions.h"

#include <cerrno>

namespace KVMISC
{

EFile::EFile(const std::string &fileName, const std::string &text, int errorNumber)
    : EStream(text), FileName(fileName), ErrorNumber(errorNumber)
{
}

EFileNotOpened::EFileNotOpened(const std::string &fileName, int errorNumber)
    : EFile(fileName, "File '" + fileName + "' not opened", errorNumber)
{
}

EReadError::EReadError(const std::string &fileName, int errorNumber)
    : EFile(fileName, "Read error in file '" + fileName + "' (End of file?)", errorNumber)
{
}

EWriteError::EWriteError(const std::string &fileName, int errorNumber)
    : EFile(fileName, "Write Error in file '" + fileName + "'", errorNumber)
{
}

EDiskFullError::EDiskFullError(const std::string &fileName) : EWriteError(fileName, ENOSPC) {}

ERenameError::ERenameError(const std::string &target, const std::string &tempName, int errorNumber)
    : EFile(target, "Rename Error from the file '" + tempName + "' to the file '" + target + "'", errorNumber)
{
}

} // namespace KVMISC
