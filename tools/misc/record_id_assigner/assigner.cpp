/*
 * Keeps a table that maps numeric identifiers to file names and extends it with the files found in
 * given directories. runAssigner parses the options, reads the allowed extensions and the existing
 * table into a CSheetRegistry, then does one of three things: clean the table, list the
 * extensions, or assign identifiers to new names. Cleaning and assigning write the table back and
 * put sheets.txt beside it; listing leaves the table alone. Failures that are not thrown end up in
 * the exit status.
 */
#include "assigner.h"

#include "sheet_registry.h"
#include "wyx/misc/config/config_file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <cstdio>

using namespace KVMISC;

namespace KVTOOLS
{

namespace
{

struct COptions
{
    std::string ConfigFile;
    std::string TableFile;
    std::vector<std::string> Directories;
    bool Clean = false;
    bool ListExtensions = false;
};

int showUsage()
{
    std::fputs("This tool associates an ID to the files in the given directory\n\n"
               "Usage: record_id_assigner -c<config file> -o<input/output file> [-k] [-e] [<start directory>] "
               "[<directory2>] ...\n"
               "-k : clean unwanted types from input\n"
               "-e : dump the list of extensions\n",
               stdout);
    return 1;
}

// A value is joined to its option: "-ctools.cfg" sets ConfigFile to "tools.cfg". Just the first
// two characters select the option, so "-kx" acts as -k; an unknown option is ignored, and of a
// repeated -c or -o the last one counts. Arguments without a leading dash are directories.
COptions parseOptions(const std::vector<std::string> &arguments)
{
    COptions options;
    for (const std::string &argument : arguments)
    {
        const std::string option = argument.substr(0, 2);
        if (!option.starts_with('-'))
            options.Directories.push_back(argument);
        else if (equalsNoCase(option, "-c"))
            options.ConfigFile = argument.substr(2);
        else if (equalsNoCase(option, "-o"))
            options.TableFile = argument.substr(2);
        else if (option == "-k")
            options.Clean = true;
        else if (option == "-e")
            options.ListExtensions = true;
    }
    if (options.ConfigFile.empty())
        options.ConfigFile = "record_id_assigner.cfg";
    return options;
}

// An empty set means that no filter applies, which is the result for a missing configuration file
// as well as for one without ExtensionsAllowed.
std::set<std::string> readAllowedExtensions(const std::string &configFile)
{
    if (!CFile::fileOpensForRead(configFile))
    {
        kvinfo("config file '%s' not found, working whithout filter", configFile.c_str());
        return {};
    }

    CConfigFile config;
    config.load(configFile);
    std::set<std::string> extensions;
    if (const CConfigFile::CVar *allowed = config.getVarPtr("ExtensionsAllowed"))
    {
        for (uint32 index = 0; index < allowed->size(); ++index)
            extensions.insert(allowed->asString(static_cast<sint32>(index)));
    }
    return extensions;
}

void writeTable(const CSheetRegistry &registry, const std::string &tableFile)
{
    // Over the file that was read, whatever the case of its name.
    writeRecord(CFile::findOnDisk(tableFile).value_or(tableFile), registry.getNames());
}

// Only a file that cannot be opened is reported here and returns false; a different exception
// passes to the caller.
bool writeBesideTable(const std::string &tableFile, const char *name, const std::string &text)
{
    const std::string path = CFile::getPath(tableFile) + name;
    try
    {
        writeWholeFile(path, text);
        return true;
    }
    catch (const EFileNotOpened &)
    {
        kvwarning("Can't open output file %s", path.c_str());
        return false;
    }
}

std::string listExtensions(const CSheetRegistry &registry)
{
    std::string text;
    for (const auto &[extension, type] : registry.getTypes())
        text += extension + '\n';
    return text;
}

std::string listSheets(const CSheetRegistry &registry)
{
    std::string text;
    for (const auto &[id, name] : registry.getNames())
        text += " id: " + toString(id) + " file: " + name + '\n';
    return text;
}

/// False when some directory could not be listed.
bool makeId(CSheetRegistry &registry, const std::vector<std::string> &directories)
{
    bool complete = true;
    for (const std::string &directory : directories)
    {
        kvinfo("Searching files in directory '%s'...", directory.c_str());
        std::vector<std::string> paths;
        // A partial listing is still used: the names found are passed on to the registry, and the
        // false result makes the run fail at the end.
        if (!CPath::getPathContent(directory, true, false, true, paths))
        {
            kvwarning("Can't list all of directory '%s'", directory.c_str());
            complete = false;
        }
        kvinfo("Found %zu files in directory '%s'", paths.size(), directory.c_str());
        // The directory is dropped, so files of the same name in different places share one
        // identifier.
        for (const std::string &path : paths)
            registry.addId(CFile::getFilename(path));
    }
    return complete;
}

void report(const CSheetRegistry &registry, const std::string &tableFile)
{
    const CSheetRegistry::CCounters &counters = registry.getCounters();
    kvinfo("------------- results ----------------");
    kvinfo("%d files added in '%s'", counters.FilesAdded, tableFile.c_str());
    kvinfo("%d files discarded because they are empty, begin with .# _ and so on", counters.FilesDiscarded);
    kvinfo("%d files skipped because don't have extension", counters.FilesWithoutExtension);
    kvinfo("%d types added in '%s'", counters.TypesAdded, tableFile.c_str());
    kvinfo("%zu supported file types :", registry.getTypes().size());
    for (const auto &[extension, type] : registry.getTypes())
        kvinfo("%s", extension.c_str());
}

bool assignIdentifiers(CSheetRegistry &registry, const COptions &options)
{
    kvinfo("Generating '%s' file...", options.TableFile.c_str());
    const bool complete = makeId(registry, options.Directories);
    // Written even if a directory could not be listed fully, so the identifiers given so far
    // persist. When addId throws, this line is not reached and the table stays as it was.
    writeTable(registry, options.TableFile);
    if (!writeBesideTable(options.TableFile, "sheets.txt", listSheets(registry)))
        return false;
    report(registry, options.TableFile);
    // A file that got no type or has a line break in its name makes the run fail, although the
    // others are stored; discarded files and files without extension do not.
    return complete && registry.getCounters().FilesWithoutType == 0 && registry.getCounters().FilesUnlisted == 0;
}

/// The listing that the chosen mode writes beside the table.
const char *listingOf(const COptions &options)
{
    // Follows the order of the branches in runAssigner, where Clean wins over ListExtensions; the
    // two have to agree or the check of the table's name tests the wrong file.
    return options.ListExtensions && !options.Clean ? "sheet_ext.txt" : "sheets.txt";
}

} // namespace

int runAssigner(const std::vector<std::string> &arguments)
{
    if (arguments.empty() || arguments[0] == "/?")
        return showUsage();
    const COptions options = parseOptions(arguments);
    if (options.TableFile.empty())
    {
        kvwarning("No input/output file !!! (mettre a jour refresh_record_ids.bat)");
        return showUsage();
    }
    // Files are found in any letter case, so a table of that name would be read and written as the listing.
    if (const char *listing = listingOf(options); equalsNoCase(CFile::getFilename(options.TableFile), listing))
    {
        kvwarning("The table '%s' would be replaced by its listing %s", options.TableFile.c_str(), listing);
        return 1;
    }

    const std::set<std::string> allowedExtensions = readAllowedExtensions(options.ConfigFile);
    CSheetRegistry registry(allowedExtensions);
    // Needed in all three modes, and before addId, which numbers on from the last entry read for a
    // type.
    registry.readFormId(options.TableFile);

    bool succeeded = true;
    if (options.Clean && allowedExtensions.empty())
    {
        // A cleaning asked for and not done is a failure, as when the configuration's name is mistyped.
        kvwarning("None extension list provided, the input will not be cleaned");
        succeeded = false;
    }
    else if (options.Clean)
    {
        registry.removeUnallowedEntries();
        writeTable(registry, options.TableFile);
        // A listing that still named the removed entries would tell of identifiers that no longer exist.
        succeeded = writeBesideTable(options.TableFile, "sheets.txt", listSheets(registry));
        kvinfo("The file has been cleaned");
    }
    else if (options.ListExtensions)
        succeeded = writeBesideTable(options.TableFile, "sheet_ext.txt", listExtensions(registry));
    else
        succeeded = assignIdentifiers(registry, options);
    return succeeded ? 0 : 1;
}

} // namespace KVTOOLS
