/*
 * Loads a string from a file and saves it, reporting failure through the returned bool. The
 * conditional save reads the present file back through the same loading method and leaves it
 * untouched when the contents are equal.
 */
#include "wyx/misc/file/file_exceptions.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream_exceptions.h"
#include "wyx/misc/text/sstring.h"

#include <fstream>

namespace KVMISC
{

bool CSString::readFromFile(const CSString &fileName)
{
    // The path is copied before the string is cleared, so fileName may even be this string. A file
    // that cannot be opened leaves the string empty.
    const std::string path = CFile::findOnDisk(fileName).value_or(fileName);
    clear();
    if (!CFile::fileOpensForRead(path))
        return false;

    resize(CFile::getFileSize(path));
    std::ifstream file(path, std::ios::binary);
    const auto bytesRead = static_cast<size_t>(file.read(data(), std::ssize(*this)).gcount());
    if (bytesRead == size())
        return true;
    kvwarning("Failed to read file contents (requested %zu bytes but fread returned %zu) for file:%s", size(),
              bytesRead, path.c_str());
    // After a short read the string keeps just the bytes that arrived, although the result is
    // false.
    resize(bytesRead);
    return false;
}

bool CSString::writeToFile(const CSString &fileName) const
{
    // These two kinds of failure become a warning and false; other exceptions reach the caller.
    try
    {
        writeWholeFile(fileName, std::string_view(*this));
    }
    catch (const EFileNotOpened &)
    {
        kvwarning("Failed to open file for writing: %s", fileName.c_str());
        return false;
    }
    catch (const EStream &)
    {
        kvwarning("Failed to write file contents (requested %zu bytes but fwrite returned 0) for file:%s", size(),
                  fileName.c_str());
        return false;
    }
    kvdebug("CSSWTF Wrote %zu bytes to file %s", size(), fileName.c_str());
    return true;
}

bool CSString::writeToFileIfDifferent(const CSString &fileName) const
{
    CSString present;
    // Comparing sizes first spares reading a file that must differ anyway.
    const bool hasSameSize = CFile::fileOpensForRead(fileName) && CFile::getFileSize(fileName) == size();
    if (!hasSameSize || !present.readFromFile(fileName) || present != *this)
        return writeToFile(fileName);
    kvdebug("CSSWTF Request to write data to file %s IGNORED because file already contains correct data",
            fileName.c_str());
    return true;
}

} // namespace KVMISC
