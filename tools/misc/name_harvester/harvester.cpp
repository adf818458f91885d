/*
 * Compares the file names that a set of input files refers to with a list of available files.
 * loadConfigFiles reads three lists, scanInputs lets the scanner extract names from the inputs and
 * marks the matching available files as used, and reportUnused prints those left unmarked. The
 * calls must come in that order, as each step uses what the one before has filled in. Findings go
 * to stderr, while the exit status tells whether the lists were loaded and the inputs read.
 */
#include "harvester.h"

#include "name_scanner.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

using namespace KVMISC;

namespace KVTOOLS
{

namespace
{

constexpr std::size_t BarLength = 20;

std::optional<std::string> readTheFile(const std::string &path)
{
    try
    {
        return readWholeFile(path);
    }
    catch (const EStream &)
    {
        return std::nullopt;
    }
}

std::optional<std::string> readList(const std::string &path, const char *what)
{
    auto content = readTheFile(path);
    if (!content)
        kvwarning("ERROR can't load %s %s", what, path.c_str());
    return content;
}

void showProgress(const std::string &path, std::size_t done, std::size_t total)
{
    // done starts at 0 and stays below total, so multiplying by BarLength + 1 lets the last file
    // fill the bar: for 100 files, 99 * 21 / 100 gives 20 dots, where 99 * 20 / 100 would give 19.
    // total must not be zero, which loadInputs ensures by refusing an empty list.
    std::string bar(std::min(done * (BarLength + 1) / total, BarLength), '.');
    bar.resize(BarLength, ' ');
    const std::string line = '[' + bar + "] " + std::string(removeDirectory(path));
    std::printf("\r%-79s\r", line.c_str());
    std::fflush(stdout);
}

class CHarvester
{
public:
    bool loadConfigFiles(const std::string &extensions, const std::string &inputs, const std::string &available)
    {
        // The extensions come first because addAvailableFile checks names against them.
        return loadExtensions(extensions) && loadInputs(inputs) && loadAvailableFiles(available);
    }

    /// Reports the missing names. False when some input could not be read.
    bool scanInputs()
    {
        bool complete = true;
        std::size_t done = 0;
        for (const std::string &path : _Inputs)
        {
            showProgress(path, done++, _Inputs.size());
            // The compound assignment does not short-circuit, so the remaining inputs are scanned
            // even after one could not be read.
            complete &= scanInput(path);
        }
        return complete;
    }

    void reportUnused() const
    {
        for (const auto &[name, file] : _AvailableFiles)
        {
            if (!file.Used)
                std::fprintf(stderr, "UNUSED: %s\n", file.Line.c_str());
        }
    }

private:
    struct CAvailableFile
    {
        // The lower-cased entry with its directory, as printed when unused.
        std::string Line;
        bool Used = false;
    };

    bool loadExtensions(const std::string &path)
    {
        const auto content = readList(path, "extension file");
        if (!content)
            return false;

        _Scanner.Extensions = splitLines(toLower(*content));
        for (const std::string &extension : _Scanner.Extensions)
        {
            // Extensions are matched as plain endings, so without the dot "tga" would also accept
            // a word like "footga".
            if (!extension.starts_with('.'))
            {
                kvwarning("ERROR extension %s must begin with a '.' character.", extension.c_str());
                return false;
            }
        }
        // With nothing to look for no name would be found, and every available file would be called invalid.
        if (_Scanner.Extensions.empty())
            kvwarning("ERROR no extension in %s", path.c_str());
        return !_Scanner.Extensions.empty();
    }

    bool loadInputs(const std::string &path)
    {
        const auto content = readList(path, "input files");
        for (std::string &line : splitLines(content.value_or("")))
            _Inputs.insert(std::move(line));
        if (!content)
            return false;
        // With nothing scanned every available file would be reported unused.
        if (_Inputs.empty())
            kvwarning("ERROR no file to scan in %s", path.c_str());
        return !_Inputs.empty();
    }

    bool loadAvailableFiles(const std::string &path)
    {
        const auto content = readList(path, "available files");
        if (!content)
            return false;

        // Spaces at the end of a line belong to the name, except at the very end of the list.
        for (std::string &line : splitLines(toLower(content->substr(0, content->find_last_not_of(' ') + 1))))
            addAvailableFile(line.erase(0, line.find_first_not_of(' ')));
        return true;
    }

    // The map is keyed by the bare name, so two entries that differ in directory alone collide:
    // try_emplace keeps the first and the second is reported as DUBLING. Rejected entries are
    // reported and otherwise ignored, and do not make the loading fail.
    void addAvailableFile(const std::string &line)
    {
        const std::string name(removeDirectory(line));
        if (!_Scanner.endsWithExtension(name))
            std::fprintf(stderr, "INVALIDE EXT: %s\n", name.c_str());
        else if (name.find(' ') != std::string::npos)
            std::fprintf(stderr, "INVALIDE NAME: %s\n", name.c_str());
        else if (!_AvailableFiles.try_emplace(name, CAvailableFile{line}).second)
            std::fprintf(stderr, "DUBLING: %s %s\n", name.c_str(), line.c_str());
    }

    bool scanInput(const std::string &path)
    {
        const auto content = readTheFile(path);
        if (!content)
        {
            kvwarning("Can't open the file %s for reading.", path.c_str());
            return false;
        }
        for (const std::string &name : _Scanner.findNames(*content))
        {
            if (!markUsed(name))
                std::fprintf(stderr, "MISSING: %s (needed by file %s)\n", name.c_str(), path.c_str());
        }
        return true;
    }

    bool markUsed(const std::string &name)
    {
        // An exact match goes before the substitute: "wall.tga" finds its own entry if there is
        // one, else that of "wall.dds".
        auto file = _AvailableFiles.find(name);
        // Textures are referred to by the name of their source, and shipped compressed.
        if (file == _AvailableFiles.end() && name.ends_with(".tga"))
            file = _AvailableFiles.find(name.substr(0, name.rfind('.')) + ".dds");
        if (file == _AvailableFiles.end())
            return false;
        file->second.Used = true;
        return true;
    }

    CNameScanner _Scanner;
    std::set<std::string> _Inputs;
    /// By lower-case name without directory.
    std::map<std::string, CAvailableFile> _AvailableFiles;
};

} // namespace

int runHarvester(const std::vector<std::string> &arguments)
{
    if (arguments.size() != 3)
    {
        std::puts("name_harvester [extensions.txt] [inputFiles.txt] [availableFiles.txt]");
        return 1;
    }

    std::fputs("Loading config files...", stdout);
    CHarvester harvester;
    if (!harvester.loadConfigFiles(arguments[0], arguments[1], arguments[2]))
        return 1;

    std::fputs("\rScaning files...                 \n", stdout);
    const bool complete = harvester.scanInputs();
    // Printed even if some input was unreadable, in which case names needed by that input alone
    // show up as unused.
    harvester.reportUnused();
    return complete ? 0 : 1;
}

} // namespace KVTOOLS
