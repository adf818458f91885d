/*
 * Packs the files of a directory into one archive, lists the members of an archive and extracts
 * them. Packing filters and sorts the listed paths, then appends each file's bytes while a table
 * collects names and sizes, and the table is saved after the last member. Listing and unpacking
 * load that table first and work from its entries. Both directions copy through copyBytes and
 * write through tryWriteFile, which turns file errors into a warning and false.
 */
#include "archive.h"

#include "wyx/misc/file/archive_directory.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace KVMISC;
using KVPLATFORM::CFileHandle;

namespace KVTOOLS
{

namespace
{

// The buffer in copyBytes is this large and lies on the stack.
constexpr uint64 BlockSize = 64 * 1024;

struct CSourceFile
{
    // Declared first because the defaulted comparison goes member by member: "A.tga" and "b.tga"
    // sort without regard to case, and Path is consulted only when the lower-case names are equal.
    std::string LowerCaseName;
    std::string Path;

    /// The order of an archive. The path breaks ties, so that its bytes do not depend on the sort.
    auto operator<=>(const CSourceFile &) const = default;
};

void copyBytes(const CFileHandle &source, const std::string &nameForErrors, uint64 offset, uint64 size, IStream &output)
{
    uint8 block[BlockSize];
    // For 150000 bytes this copies 65536, 65536 and then 18928. A size of zero reads and writes
    // nothing.
    for (uint64 done = 0; done < size; done += BlockSize)
    {
        const auto count = static_cast<uint32>(std::min(BlockSize, size - done));
        // Throwing here makes the whole output fail, so a source that has become shorter than
        // expected never yields a member with missing bytes. The error carries the name of what
        // was being read, which tryWriteFile reports separately from a write error.
        if (!source.readAt(offset + done, block, count))
            throw EReadError(nameForErrors);
        output.serialBuffer(block, count);
    }
}

bool tryWriteFile(const std::string &path, const std::function<void(COFile &)> &write)
{
    try
    {
        writeFile(path, write);
        return true;
    }
    catch (const EReadError &error)
    {
        kvwarning("%s read error", error.FileName.c_str());
    }
    catch (const EFile &)
    {
        kvwarning("%s write error", path.c_str());
    }
    return false;
}

// Exclusion wins over inclusion. With "*.tga" included and "tmp*" excluded, "a.tga" is taken,
// while "tmp1.tga" and "a.txt" are not. Without filters every name matches.
bool matchesFilters(const std::string &lowerCaseName, const CPackFilters &filters)
{
    const auto matches = [&](const std::string &wildcard) { return matchWildcard(lowerCaseName, wildcard); };
    return std::ranges::none_of(filters.Exclude, matches) &&
           (filters.Include.empty() || std::ranges::any_of(filters.Include, matches));
}

std::vector<CSourceFile> selectFiles(const std::vector<std::string> &paths, const std::string &archivePath,
                                     const CPackFilters &filters)
{
    std::vector<CSourceFile> files;
    for (const std::string &path : paths)
    {
        std::string name = toLower(CFile::getFilename(path));
        // The archive may lie in the very directory that is packed, so an earlier archive of that
        // path, or a temporary output of one, must not become a member of the new one.
        if (path != archivePath && !CFile::isTemporaryOutputName(archivePath, path) && matchesFilters(name, filters))
            files.push_back({std::move(name), path});
    }
    std::ranges::sort(files);
    return files;
}

/// A member is read as "archive@member", split at the first '@', and a name whose first '@' is followed by another is
/// read from a bundle instead.
bool isReadableArchiveName(const std::string &name)
{
    return name.find('@') == std::string::npos;
}

bool isReadableMemberName(const std::string &name)
{
    // A single '@' further on does no harm: "archive@a@b" still splits at the first one, into
    // "archive" and "a@b".
    return !name.starts_with('@') && name.find("@@") == std::string::npos;
}

/// False when the file is left out.
bool append(COFile &archive, CArchiveDirectory &table, const std::string &path)
{
    const CFileHandle file = CFileHandle::openForReading(path);
    // Asked of the open handle and not of the path, so that the size belongs to the same file that
    // copyBytes reads.
    const auto status = file.getStatus();
    if (!status)
    {
        std::printf("error cannot open %s\n", path.c_str());
        return false;
    }

    // Only the name without its directory is stored. The checks on it come before table.add, so
    // that a file left out leaves no entry behind.
    const std::string name = CFile::getFilename(path);
    if (!CFile::isPlainFileName(name))
    {
        kvwarning("%s has a name that could not be unpacked", path.c_str());
        return false;
    }
    if (!isReadableMemberName(name))
    {
        kvwarning("%s has a name that could not be read from the archive, since it begins with '@' or holds \"@@\"",
                  path.c_str());
        return false;
    }
    // The table learns just a name and a size, so the bytes must follow in the same order and in
    // exactly that number. A file that does not fit ends the packing by an exception instead of
    // being left out.
    if (!table.add(name, status->Size))
        throw Exception("'%s' does not fit: an archive holds 4 GiB, and names of 255 bytes", path.c_str());

    copyBytes(file, path, 0, status->Size, archive);
    std::printf("adding %s\n", path.c_str());
    return true;
}

struct COpenArchive
{
    CFileHandle File;
    CArchiveDirectory Table;
};

std::optional<COpenArchive> openArchive(const std::string &path)
{
    COpenArchive archive{CFileHandle::openForReading(CFile::findOnDisk(path).value_or(path)), {}};
    if (archive.Table.load(archive.File))
        return archive;
    std::fprintf(stderr, "ERROR (archive_packer) : can't read the table of %s\n", path.c_str());
    return std::nullopt;
}

bool extract(const CFileHandle &archive, const CArchiveDirectory::CEntry &entry, const std::string &outputDirectory)
{
    // The name comes from the archive and is appended to the output directory, so one with a
    // separator in it could lead to a file elsewhere.
    if (!CFile::isPlainFileName(entry.Name))
    {
        kvwarning("ERROR (archive_packer) : '%s' is not a plain file name", entry.Name.c_str());
        return false;
    }
    const std::string path = outputDirectory + '/' + entry.Name;
    return tryWriteFile(path, [&](COFile &output) { copyBytes(archive, path, entry.Position, entry.Size, output); });
}

} // namespace

bool packDirectory(const std::string &directory, const std::string &archivePath, const CPackFilters &filters)
{
    std::printf("Treating directory : %s\n", directory.c_str());
    if (!isReadableArchiveName(CFile::getFilename(archivePath)))
    {
        kvwarning("ERROR (archive_packer) : %s holds '@' in its name, so that its members could not be read",
                  archivePath.c_str());
        return false;
    }
    std::vector<std::string> paths;
    // A partial listing is still packed, but the result is then false even though an archive was
    // written.
    bool complete = CPath::getPathContent(directory, true, false, true, paths);
    if (!complete)
        kvwarning("ERROR (archive_packer) : can't list all of %s", directory.c_str());

    const bool written = tryWriteFile(archivePath,
                                      [&](COFile &archive)
                                      {
                                          CArchiveDirectory table;
                                          // With &= the call is made even after an earlier file
                                          // was left out, whereas && would skip all the files
                                          // after it.
                                          for (const CSourceFile &file : selectFiles(paths, archivePath, filters))
                                              complete &= append(archive, table, file.Path);
                                          table.save(archive);
                                      });
    return written && complete;
}

bool listArchive(const std::string &archivePath)
{
    const auto archive = openArchive(archivePath);
    if (!archive)
        return false;
    for (const CArchiveDirectory::CEntry &entry : archive->Table.getEntries())
        std::printf("%s\n", entry.Name.c_str());
    return true;
}

bool unpack(const std::string &archivePath, const std::string &outputDirectory)
{
    const auto archive = openArchive(archivePath);
    if (!archive)
        return false;

    CFile::makeDirectory(outputDirectory);
    bool complete = true;
    for (const CArchiveDirectory::CEntry &entry : archive->Table.getEntries())
        complete &= extract(archive->File, entry, outputDirectory);
    return complete;
}

} // namespace KVTOOLS
