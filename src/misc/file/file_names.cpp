#include "resolver.h"
#include "wyx/misc/file/file_utils.h"

namespace KVMISC
{

std::string::size_type CFile::findLastSeparator(std::string_view name)
{
    for (const char separator : {'/', '\\', '@'})
    {
        if (const auto position = name.rfind(separator); position != std::string_view::npos)
            return position;
    }
    return std::string::npos;
}

std::string CFile::getFilename(std::string_view name)
{
    return std::string(name.substr(findLastSeparator(name) + 1));
}

std::string CFile::getPath(std::string_view name)
{
    return std::string(name.substr(0, findLastSeparator(name) + 1));
}

std::string CFile::getBaseName(std::string_view name)
{
    const std::string fileName = getFilename(name);
    return fileName.substr(0, fileName.rfind('.'));
}

std::string CFile::getExtension(std::string_view name)
{
    return extensionOf(getFilename(name));
}

bool CFile::isPlainFileName(std::string_view name)
{
    using namespace std::string_view_literals;
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\\0"sv) == std::string_view::npos;
}

} // namespace KVMISC
