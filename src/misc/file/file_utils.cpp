#include "wyx/misc/file/file_utils.h"

#include "resolver.h"
#include "wyx/misc/file/big_file.h"
#include "wyx/misc/file/member_file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/xml_pack.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/app_context.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>

namespace KVMISC
{

namespace
{

constexpr int MaxNewFileCandidates = 999;

uint32 toDate(std::int64_t nanoseconds)
{
    // A date before 1970 or after 2106 is held at the edge, so that comparing dates still says which file is newer.
    const std::int64_t seconds =
        std::clamp<std::int64_t>(nanoseconds / 1'000'000'000, 0, std::numeric_limits<uint32>::max());
    return static_cast<uint32>(seconds);
}

/// The file whose dates stand for `name`: the name itself, or the archive or bundle that holds it.
std::string containingFile(const std::string &name)
{
    if (!CFile::isMemberLocation(name))
        return name;
    if (name.find(CXMLPack::MemberSeparator) != std::string::npos)
        return CXMLPack::getInstance().getBundlePath(name);
    // The archive that the reader holds under that name, wherever it lies, and else whatever the search paths know.
    const std::string archive = name.substr(0, name.find('@'));
    if (std::string path = CBigFile::getInstance().getArchivePath(toLower(archive)); !path.empty())
        return path;
    const std::string found = CPath::lookup(archive, false, false);
    return found.empty() ? archive : found;
}

/// The log files are rotated with these operations, which must then not start the logs.
bool isLoggingSetUp()
{
    return IWyxContext::isContextInitialised() && IWyxContext::getInstance().getLoggingCreated();
}

} // namespace

std::optional<std::string> CFile::findOnDisk(const std::string &name)
{
    if (auto entry = resolve(name))
        return std::move(entry->Path);
    return std::nullopt;
}

std::string CFile::getOutputPath(const std::string &name)
{
    const std::string path = CPath::normalizeDirectoryName(name, false);
    const auto nameStart = path.rfind('/') + 1;
    return nameStart == 0 ? path : resolveOrKeep(path.substr(0, nameStart)) + path.substr(nameStart);
}

std::vector<std::string> CFile::findOutputsOnDisk(std::span<const std::string> outputs)
{
    std::vector<std::string> targets;
    std::map<std::string, std::set<std::string>> spellings;
    for (const std::string &output : outputs)
    {
        targets.push_back(getOutputPath(output));
        spellings[toLower(targets.back())].insert(targets.back());
    }
    for (size_t index = 0; index < outputs.size(); ++index)
    {
        if (spellings[toLower(targets[index])].size() == 1)
            targets[index] = findOnDisk(outputs[index]).value_or(targets[index]);
    }
    return targets;
}

bool CFile::wouldReplace(const std::string &output, const std::string &existing)
{
    const std::optional<std::string> found = findOnDisk(existing);
    std::error_code missing;
    return found && std::filesystem::equivalent(getOutputPath(output), *found, missing);
}

bool CFile::isMemberLocation(const std::string &name)
{
    if (name.find('@') == std::string::npos || pathExists(name))
        return false;
    const std::string fileName = lastComponent(name);
    return fileName.find('@') != std::string::npos || !isDirectory(name.substr(0, name.size() - fileName.size()));
}

bool CFile::isDirectory(const std::string &name)
{
    const auto entry = resolve(name);
    return entry && entry->isDirectory();
}

bool CFile::pathExists(const std::string &name)
{
    return resolve(name).has_value();
}

bool CFile::fileOpensForRead(const std::string &name)
{
    return resolveReadable(name).has_value();
}

uint64 CFile::getFileSize(const std::string &name)
{
    if (isMemberLocation(name))
    {
        const auto member = CMemberFile::open(name);
        return member ? member->Size : 0;
    }
    const auto entry = resolve(name);
    return entry && entry->isRegular() ? entry->Status.Size : 0;
}

uint64 CFile::getFileSize(const KVPLATFORM::CFileHandle &file)
{
    const auto status = file.getStatus();
    return status ? status->Size : 0;
}

uint32 CFile::getFileModificationDate(const std::string &name)
{
    const std::string file = containingFile(name);
    if (const auto entry = resolve(file))
        return toDate(entry->Status.ModificationTime);

    const int error = errno;
    kvwarning("Can't get modification date on file '%s' : %s", file.c_str(), std::strerror(error));
    return 0;
}

bool CFile::setFileModificationDate(const std::string &name, uint32 date)
{
    const std::string file = containingFile(name);
    const auto entry = resolve(file);
    if (entry && KVPLATFORM::setModificationTime(entry->Path, date))
        return true;

    const char *const reason = std::strerror(errno);
    if (entry)
        kvwarning("Can't set modification date on file '%s': %s", file.c_str(), reason);
    else
        kvwarning("Can't set modification date on file '%s' (error accessing file) : %s", file.c_str(), reason);
    return false;
}

uint32 CFile::getFileCreationDate(const std::string &name)
{
    const auto entry = resolve(containingFile(name));
    return entry ? toDate(entry->Status.CreationTime) : 0;
}

bool CFile::createEmptyFile(const std::string &name)
{
    using KVPLATFORM::CFileHandle;
    return CFileHandle::openForWriting(getOutputPath(name), CFileHandle::EWriteMode::Truncate).isOpen();
}

bool CFile::makeDirectory(const std::string &name)
{
    return !pathExists(name) &&
           KVPLATFORM::makeDirectory(getOutputPath(name.substr(0, name.find_last_not_of("/\\") + 1)));
}

bool CFile::makeDirectoryTree(const std::string &name)
{
    constexpr std::string_view separators = "/\\";
    bool madeLast = true;
    for (auto start = name.find_first_not_of(separators); start != std::string::npos;)
    {
        const auto end = name.find_first_of(separators, start);
        madeLast = makeDirectory(name.substr(0, end));
        start = name.find_first_not_of(separators, end);
    }
    return madeLast;
}

bool CFile::deleteDirectory(const std::string &name)
{
    if (KVPLATFORM::removeDirectory(resolveOrKeep(name)))
        return true;

    const int error = errno;
    kvwarning("PATH: Can't delete directory '%s': (errno %d) %s", name.c_str(), error, std::strerror(error));
    return false;
}

bool CFile::setRWAccess(const std::string &name)
{
    const auto path = findOnDisk(name);
    if (!path || (KVPLATFORM::isReadable(*path) && KVPLATFORM::isWritable(*path)) || KVPLATFORM::grantReadWrite(*path))
        return true;

    const int error = errno;
    if (isLoggingSetUp())
        kvwarning("PATH: Can't set RW access to file '%s': %d %s", name.c_str(), error, std::strerror(error));
    return false;
}

bool CFile::deleteFile(const std::string &name)
{
    // A file's own permissions do not stand in the way, and changing them would reach through links.
    if (KVPLATFORM::removeFile(resolveOrKeep(name)))
        return true;

    const int error = errno;
    if (isLoggingSetUp())
        kvwarning("PATH: Can't delete file '%s': (errno %d) %s", name.c_str(), error, std::strerror(error));
    return false;
}

std::string CFile::findNewFile(const std::string &name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot < name.size() - lastComponent(name).size())
        return name;

    std::string candidate;
    for (int number = 0; number < MaxNewFileCandidates; ++number)
    {
        candidate = name.substr(0, dot) + toString("%03d", number) + name.substr(dot);
        if (!fileOpensForRead(candidate))
            break;
    }
    return candidate;
}

void CFile::getTemporaryOutputName(const std::string &name, std::string &tempName)
{
    uint32 number = 0;
    do
        tempName = temporaryName(name, number++);
    while (pathExists(tempName));
}

bool CFile::isTemporaryOutputName(const std::string &name, const std::string &tempName)
{
    uint32 number = 0;
    return fromString(tempName.substr(tempName.find_last_not_of("0123456789") + 1), number) &&
           tempName == temporaryName(name, number);
}

} // namespace KVMISC
