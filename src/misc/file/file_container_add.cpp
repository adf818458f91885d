/*
 * Fills the container's file table from directories, single files, archives and bundles. A
 * directory is either remembered for searching at lookup time or listed, its files then being
 * entered one after another; a path that is not a directory is handled as a single file. An
 * archive or bundle is first registered with its reader, then entered itself, and then its members
 * are entered under a path string ending in '@' or "@@". Disk files and members alike end in
 * insertFileInMap, where an earlier file usually keeps its name against a later one, so the order
 * of the calls matters. Nothing is entered while the table is memory-compressed.
 */
#include "progress_steps.h"
#include "resolver.h"
#include "wyx/misc/file/archive_directory.h"
#include "wyx/misc/file/big_file.h"
#include "wyx/misc/file/file_container.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/xml_pack.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>

namespace KVMISC
{

namespace
{

/// "PATH: CPath::addSearchPath(...)", which starts that operation's messages.
std::string describeAddPath(const std::string &path, bool recurse, bool alternative)
{
    return toString("PATH: CPath::addSearchPath(%s, %s, %s)", path.c_str(), recurse ? "recursive" : "not recursive",
                    alternative ? "alternative" : "not alternative");
}

std::string describeAdd(const char *operation, const std::string &file, bool recurse, bool alternative)
{
    return toString("PATH: CPath::%s(%s, %d, %d)", operation, file.c_str(), recurse, alternative);
}

/// Warns, after `call`, unless `file` names something that is not a directory.
bool checkIsFile(const std::string &call, const std::string &file, const std::string &adviceWhenMissing = "")
{
    const auto entry = resolve(file);
    // The empty name is tested before the entry, so it gets its own warning instead of being
    // reported as not found.
    if (file.empty())
        kvwarning("%s: can't add empty file, skip it", call.c_str());
    else if (!entry)
        kvwarning("%s: '%s' is not found, skip it%s", call.c_str(), file.c_str(), adviceWhenMissing.c_str());
    else if (entry->isDirectory())
        kvwarning("%s: '%s' is not a file, skip it", call.c_str(), file.c_str());
    return entry && !entry->isDirectory();
}

// A false result has already been reported, so callers simply leave. The opening test comes second
// because it says nothing about why a missing file or a directory fails.
bool checkIsReadableFile(const std::string &call, const std::string &file)
{
    if (!checkIsFile(call, file))
        return false;
    if (CFile::fileOpensForRead(file))
        return true;
    kvwarning("%s: can't open file, skip it", call.c_str());
    return false;
}

/// The location of an archive's member is read up to its first '@', and one that holds "@@" is a bundle's.
bool isReadableArchiveMember(const std::string &member)
{
    // Member "@x.tga" of "a.vpa" would get the location "a.vpa@@x.tga", which reads as member
    // "x.tga" of a bundle.
    return !member.starts_with('@') && member.find("@@") == std::string::npos;
}

// Keeps the final slash, so "data/a.tga" gives "data/" and the rest of the path is the bare name.
// Without a slash, rfind returns npos, npos + 1 wraps to 0, and the result is empty.
std::string directoryOf(const std::string &path)
{
    return path.substr(0, path.rfind('/') + 1);
}

} // namespace

void CFileContainer::addSearchPath(const std::string &path, bool recurse, bool alternative, IProgressCallback *progress)
{
    if (!checkWritable())
        return;

    const std::string call = describeAddPath(path, recurse, alternative);
    if (path.empty())
    {
        kvwarning("%s: can't add empty directory, skip it", call.c_str());
        return;
    }
    if (!CFile::isDirectory(path))
    {
        kvinfo("%s: '%s' is not a directory, I'll call addSearchFile()", call.c_str(), path.c_str());
        addSearchFile(path, false, "", progress);
        return;
    }

    // The name is normalized before the search on disk, and from there on the directory that
    // findOnDisk returned is used, not the caller's spelling.
    const std::string directory = CPath::normalizeDirectoryName(path);
    const auto onDisk = CFile::findOnDisk(directory);
    if (!onDisk)
    {
        kvwarning("%s: '%s' is not found, skip it", call.c_str(), directory.c_str());
        return;
    }

    kvinfo("%s: adding the path '%s'", describeAdd("addSearchPath", path, recurse, alternative).c_str(),
           directory.c_str());
    // Alternative directories are only remembered, so their files are looked for on disk at each
    // lookup; otherwise the files are listed now and later changes on disk go unnoticed.
    if (alternative)
        addAlternativeDirectories(*onDisk, recurse, progress);
    else
        addDirectoryContent(*onDisk, recurse, progress);
}

// The directory itself comes first, followed by its subdirectories when recurse is set. Lookup
// tries them in this order and takes the first match.
void CFileContainer::addAlternativeDirectories(const std::string &directory, bool recurse, IProgressCallback *progress)
{
    std::vector<std::string> directories = {directory};
    if (recurse)
        CPath::getPathContent(directory, true, true, false, directories, progress);

    for (const std::string &candidate : directories)
    {
        // The set detects duplicates, while the vector keeps the search order; both must be
        // changed together.
        if (_KnownAlternativeDirectories.insert(candidate).second)
            _AlternativeDirectories.push_back(candidate);
        else
            kvwarning("%s: path '%s' already added", describeAddPath(directory, recurse, true).c_str(),
                      candidate.c_str());
    }
}

void CFileContainer::addDirectoryContent(const std::string &directory, bool recurse, IProgressCallback *progress)
{
    std::vector<std::string> files;
    {
        // The inner block ends the listing step before the inserting step begins, so the two
        // halves of the progress never overlap.
        const CProgressStep listing(progress, 0, 2);
        CPath::getPathContent(directory, recurse, false, true, files, progress);
    }
    const CProgressStep inserting(progress, 1, 2);
    // Going through insertDiskFile means that an archive or bundle found in the directory is
    // opened and its members are entered too.
    forEachWithProgress(files, progress, [&](const std::string &file) { insertDiskFile(file, false, "", progress); });
}

void CFileContainer::addSearchFile(const std::string &file, bool remap, const std::string &virtualExt,
                                   IProgressCallback *progress)
{
    const std::string call =
        toString("PATH: CPath::addSearchFile(%s, %d, '%s')", file.c_str(), remap, virtualExt.c_str());
    const std::string path = CPath::normalizeDirectoryName(file, false);
    // The checks run from left to right, so a compressed table stops the call before the file is
    // looked for.
    if (checkWritable() && checkIsFile(call, path, " (current dir is '" + CPath::getCurrentPath() + "'"))
        insertDiskFile(resolveOrKeep(path), remap, virtualExt, progress);
}

// Archives and bundles are passed on to their own methods, where remap and virtualExt play no
// part. Any other file is entered by name, with its directory kept apart as the path string.
void CFileContainer::insertDiskFile(const std::string &file, bool remap, const std::string &virtualExt,
                                    IProgressCallback *progress)
{
    const std::string directory = directoryOf(file);
    const std::string name = file.substr(directory.size());
    const std::string extension = extensionOf(name);
    if (extension == "vpa")
        return addSearchBigFile(file, false, false, progress);
    if (extension == "xml_pack")
        return addSearchXmlpackFile(file, false, false, progress);

    // Under a virtual extension the location must still spell the real file's name.
    const bool remapped = remap || !virtualExt.empty();
    // For "data/a.dds" with virtualExt "tga", the table gets the name "a.tga", the path "data/"
    // and the extension "dds"; locationOf later puts "dds" back to reach the real file.
    insertFileInMap(virtualExt.empty() ? name : withExtension(name, virtualExt), directory, name, remapped, extension);
    // The remap flag also suppresses the extra entries that the extension remappings would make
    // for this file.
    if (!remap)
        insertUnderVirtualExtensions(directory, name);
}

void CFileContainer::addSearchListFile(const std::string &listFile, bool recurse, bool alternative)
{
    checkIsFile(describeAdd("addSearchListFile", listFile, recurse, alternative), listFile);
}

// The reader must accept the archive before anything enters the table, since a member's location
// is of use only if the reader knows its archive.
void CFileContainer::addSearchBigFile(const std::string &archiveName, bool recurse, bool alternative,
                                      IProgressCallback *progress)
{
    const std::string call = describeAdd("addSearchBigFile", archiveName, recurse, alternative);
    if (!checkIsReadableFile(call, archiveName) || !checkWritable())
        return;

    const std::string name = lastComponent(archiveName);
    if (name.find('@') != std::string::npos)
    {
        kvwarning("%s: its name holds '@', which ends an archive's name in the location of a member, skip it",
                  call.c_str());
        return;
    }

    CBigFile &archives = CBigFile::getInstance();
    if (!archives.add(archiveName, CBigFile::KeepHandlesOpen | CBigFile::CacheFileOnOpen))
    {
        kvwarning("%s: can't add the big file", call.c_str());
        return;
    }

    insertFileInMap(name, directoryOf(resolveOrKeep(archiveName)), name, false, extensionOf(name));
    // The members enter in the order of the archive's own table, not in the reader's sorted order: it decides which
    // of foo.tga and foo.dds takes the name foo.tga when dds files are also seen as tga. A name ends at its first zero
    // byte, as the reader keeps it.
    CArchiveDirectory directory;
    if (const KVPLATFORM::CFileHandle file = openResolved(archiveName); file.isOpen())
        directory.load(file);
    std::vector<std::string> members;
    for (const CArchiveDirectory::CEntry &entry : directory.getEntries())
    {
        std::string member = toLower(std::string(entry.Name.c_str()));
        if (member.empty())
            kvwarning("%s: can't add empty file, skip it", call.c_str());
        else if (!isReadableArchiveMember(member))
            kvwarning("%s: '%s' begins with '@' or holds \"@@\", which its location cannot tell apart, skip it",
                      call.c_str(), member.c_str());
        else
            members.push_back(std::move(member));
    }
    // The path string holds the archive's bare name without its directory, as in "pack.vpa@".
    // memoryCompress and removeBigFiles both rely on this form.
    insertMembers(name + '@', members, progress);
}

// Works like addSearchBigFile, except that the bundle's whole path serves as its name, both in the
// table and in front of its members.
void CFileContainer::addSearchXmlpackFile(const std::string &bundleName, bool recurse, bool alternative,
                                          IProgressCallback *progress)
{
    const std::string call = describeAdd("addSearchXmlpackFile", bundleName, recurse, alternative);
    if (!checkIsReadableFile(call, bundleName) || !checkWritable())
        return;

    CXMLPack &bundles = CXMLPack::getInstance();
    if (!bundles.add(bundleName))
    {
        kvwarning("%s: can't add the xml pack file", call.c_str());
        return;
    }

    // A bundle is entered under its whole path, which therefore needs no directory in front.
    insertFileInMap(bundleName, "", bundleName, false, CFile::getExtension(bundleName));
    std::vector<std::string> members;
    bundles.listMembers(bundleName, members);
    std::erase_if(members,
                  [&](const std::string &member)
                  {
                      if (member.find(CXMLPack::MemberSeparator) == std::string::npos)
                          return false;
                      kvwarning("%s: '%s' holds \"@@\", which its location cannot tell apart, skip it", call.c_str(),
                                member.c_str());
                      return true;
                  });
    // Member "b.xml" of "ui/a.xml_pack" is thus located at "ui/a.xml_pack@@b.xml".
    insertMembers(bundleName + "@@", members, progress);
}

// Each member is entered under its own name and then at once under its virtual extensions, before
// the next member. When two members claim one name, their order in the list therefore decides.
void CFileContainer::insertMembers(const std::string &path, const std::vector<std::string> &members,
                                   IProgressCallback *progress)
{
    forEachWithProgress(members, progress,
                        [&](const std::string &member)
                        {
                            insertFileInMap(member, path, member, false, toLower(extensionOf(member)));
                            insertUnderVirtualExtensions(path, member);
                        });
}

} // namespace KVMISC
