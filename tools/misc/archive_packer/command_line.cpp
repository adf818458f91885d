/*
 * Turns the arguments of the packer into one call to pack, unpack or list an archive. The mode
 * word selects runPackMode or runReadMode, which work out absolute or normalized paths, supply the
 * default name and extension, and hand over to the archive functions. Directories are checked by
 * entering them, so the process's current directory changes for a moment and relative arguments
 * depend on it being restored. False from any step becomes exit status -1.
 */
#include "command_line.h"

#include "archive.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <cstdio>
#include <optional>

using namespace KVMISC;

namespace KVTOOLS
{

namespace
{

constexpr std::string_view Extension = ".vpa";

void usage()
{
    std::fputs(
        "USAGE : \n"
        "   archive_packer /p <directory_name> [<destination_path>] [<destination_filename>] [option] ... [option]\n"
        "   option : \n"
        "      -if wildcard : add the file if it matches the wilcard (at least one 'if' conditions must be met for a "
        "file to be adding)\n"
        "      -ifnot wildcard : add the file if it doesn't match the wilcard (all the 'ifnot' conditions must be met "
        "for a file to be adding)\n"
        " Pack the directory to a vpa file\n"
        "   archive_packer /u <vpa_file>\n"
        " Unpack the vpa file to a directory\n"
        "   archive_packer /l <vpa_file>\n"
        " List the files contained in the vpa file\n",
        stdout);
}

/// The absolute name of a directory that can be entered, without links or a final '/'.
std::optional<std::string> locateDirectory(const std::string &directory)
{
    // Entering the directory both proves that it is accessible and resolves its name. The way back
    // matters, since a later relative argument would otherwise be resolved from the wrong place;
    // if it fails, there is no result.
    const std::string origin = CPath::getCurrentPath();
    if (!CPath::setCurrentPath(directory))
    {
        kvwarning("ERROR (archive_packer) : can't set current directory to %s", directory.c_str());
        return std::nullopt;
    }
    std::string located = CPath::getCurrentPath();
    if (!CPath::setCurrentPath(origin))
        return std::nullopt;
    return located;
}

CPackFilters parseFilterOptions(const std::vector<std::string> &arguments)
{
    CPackFilters filters;
    // The bound stops one short of the end, so an option word in last place has no wildcard to
    // read and is ignored.
    for (std::size_t index = 0; index + 1 < arguments.size(); ++index)
    {
        if (arguments[index] == "-if")
            filters.Include.push_back(toLower(arguments[index + 1]));
        else if (arguments[index] == "-ifnot")
            filters.Exclude.push_back(toLower(arguments[index + 1]));
    }
    return filters;
}

/// What stands between the mode and the options. A last option word, which lacks its wildcard, is not counted.
std::ptrdiff_t countPositionalArguments(const std::vector<std::string> &arguments, const CPackFilters &filters)
{
    const bool endsWithOptionWord = arguments.back() == "-if" || arguments.back() == "-ifnot";
    // Takes off the mode and two words for each filter. "/p dir out -if *.tga" has 5 - 1 - 2 = 2
    // positional arguments, the source and the destination.
    return std::ssize(arguments) - 1 - 2 * (std::ssize(filters.Include) + std::ssize(filters.Exclude)) -
           (endsWithOptionWord ? 1 : 0);
}

bool runPackMode(const std::vector<std::string> &arguments)
{
    const CPackFilters filters = parseFilterOptions(arguments);
    const std::ptrdiff_t positionalCount = countPositionalArguments(arguments, filters);

    std::optional<std::string> destination;
    // The count decides whether arguments[2] is a destination; with fewer than two it may be an
    // option word or not exist.
    if (positionalCount >= 2 && !(destination = locateDirectory(arguments[2])))
        return false;
    const auto source = locateDirectory(arguments[1]);
    if (!source)
        return false;

    std::string name = positionalCount == 3 ? arguments[3] : CFile::getFilename(*source);
    // A name given by the user keeps its own extension, and "out" becomes "out.vpa". A name taken
    // from the source directory gets the extension even if it has a dot: "v1.2" becomes
    // "v1.2.vpa".
    if (positionalCount != 3 || name.find('.') == std::string::npos)
        name += Extension;
    // Without a destination the archive goes beside the source directory, not into it.
    const std::string folder = destination ? CPath::normalizeDirectoryName(*destination) : CFile::getPath(*source);
    return packDirectory(*source, folder + name, filters);
}

bool runReadMode(const std::string &argument, bool extract)
{
    std::string path = CPath::normalizeDirectoryName(argument, false);
    // Without a '/', rfind returns npos, and adding one wraps to 0, which leaves the folder empty
    // and skips the check below.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    if (!folder.empty() && !locateDirectory(folder))
        return false;
    if (!toLower(path).ends_with(Extension))
        path += Extension;
    if (!extract)
        return listArchive(path);

    // The extension was ensured above, so its length can be cut off whatever its case: "a/b.VPA"
    // unpacks to "a/b".
    const std::string outputDirectory = path.substr(0, path.size() - Extension.size());
    // A path that ends in "/.vpa" leaves nothing after the folder to name a directory with.
    if (CFile::isPlainFileName(outputDirectory.substr(folder.size())))
        return unpack(path, outputDirectory);
    kvwarning("ERROR (archive_packer) : can't name a directory after %s", path.c_str());
    return false;
}

bool runMode(const std::vector<std::string> &arguments)
{
    // Every mode needs an argument after it. With fewer than two words the mode is empty, matches
    // none of the cases and ends in the usage text.
    const std::string mode = arguments.size() < 2 ? "" : toLower(arguments[0]);
    if (mode == "/p" || mode == "-p")
        return runPackMode(arguments);
    if (mode == "/u" || mode == "-u")
        return runReadMode(arguments[1], true);
    if (mode == "/l" || mode == "-l")
        return runReadMode(arguments[1], false);
    usage();
    return false;
}

} // namespace

// The first argument must be the mode, so the program's own name is not part of the list.
int runArchivePacker(const std::vector<std::string> &arguments)
{
    return runMode(arguments) ? 0 : -1;
}

} // namespace KVTOOLS
