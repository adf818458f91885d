/*
 * Turns "walkmesh_baker.cfg" and the command line into one CBakerSettings. initMoulinette reads
 * the file through a small reader that logs values when Verbose is set, applyArguments then lets
 * the command line override switches and zones, and check judges the outcome. The check belongs
 * last, because an argument can switch on the world pass, whose names it tests. Search paths are
 * both registered with CPath and kept in the settings, so that findUnopenedFile can go over the
 * same folders again.
 */
#include "vesk/walkmesh_baker/settings.h"

#include "vesk/walkmesh_baker/zone_names.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/misc/config/config_file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/ascii.h"
#include "wyx/misc/text/string_utils.h"

#include <cmath>
#include <filesystem>

using namespace KVMISC;

namespace KVVESK
{

namespace
{

// The highest level that check lets through: 0 and 4 pass, -1 and 5 throw.
constexpr sint32 MaxTessellateLevel = 4;

/// Reads keys that may be missing and, when the file asks for it, says what became of each.
class CSettingReader
{
public:
    // Verbose is looked up before the other keys, because report depends on it. A file without the
    // key is read silently.
    explicit CSettingReader(const std::string &fileName)
    {
        _Config.load(fileName);
        const CConfigFile::CVar *verbose = _Config.getVarPtr("Verbose");
        _Verbose = verbose && verbose->asInt() != 0;
    }

    bool isVerbose() const { return _Verbose; }

    // A number other than 0 counts as true. The log puts quotes around a fallback but not around a
    // value from the file: a missing key with the fallback false is logged as 'false'.
    bool getBool(const char *key, bool fallback = false) const
    {
        const CConfigFile::CVar *var = _Config.getVarPtr(key);
        const bool value = var ? var->asInt() != 0 : fallback;
        report(key, var, toString(var ? "%s" : "'%s'", value ? "true" : "false"));
        return value;
    }

    sint32 getInt(const char *key, sint32 fallback) const
    {
        const CConfigFile::CVar *var = _Config.getVarPtr(key);
        const sint32 value = var ? var->asInt() : fallback;
        report(key, var, toString(value));
        return value;
    }

    float getFloat(const char *key, float fallback) const
    {
        const CConfigFile::CVar *var = _Config.getVarPtr(key);
        const float value = var ? var->asFloat() : fallback;
        report(key, var, toString(double(value)));
        return value;
    }

    // The fallback stands in for a missing key; a key that is present wins, even if its text is
    // empty.
    std::string getString(const char *key, const std::string &fallback = {}) const
    {
        const CConfigFile::CVar *var = _Config.getVarPtr(key);
        const std::string value = var ? var->asString() : fallback;
        report(key, var, "'" + value + "'");
        return value;
    }

    // A missing key gives an empty list. Unlike the getters of single values, this one does not
    // call report.
    std::vector<std::string> getList(const char *key) const
    {
        std::vector<std::string> values;
        if (const CConfigFile::CVar *var = _Config.getVarPtr(key))
        {
            for (uint32 i = 0; i < var->size(); ++i)
                values.push_back(var->asString(sint32(i)));
        }
        return values;
    }

private:
    // The getters pass their variable pointer as `found`, so null means that the fallback was
    // used. Both formats take the key and then the value, which lets one call serve them.
    void report(const char *key, bool found, const std::string &value) const
    {
        if (_Verbose)
            kvinfo(found ? "Read %s = %s" : "Couldn't read %s, using default = %s", key, value.c_str());
    }

    CConfigFile _Config;
    bool _Verbose = false;
};

// Keeps the two records of search paths in step. A folder given to CPath alone would be searched,
// but findUnopenedFile would not look there for a file that failed to open.
void addAlternativePath(CBakerSettings &settings, const std::string &path)
{
    CPath::addSearchPath(path, false, true);
    settings.SearchPaths.push_back(path);
}

// Expands the two corner zones into the names of the zones they enclose. Throws if there are none.
std::vector<std::string> readZoneSquare(const CSettingReader &reader)
{
    const std::string upperLeft = reader.getString("ZoneUL");
    const std::string lowerRight = reader.getString("ZoneDR");
    std::vector<std::string> names;
    for (const uint16 zoneId : listZonesBetween(upperLeft, lowerRight))
        names.push_back(getZoneNameById(zoneId));
    // Corners the wrong way round would bake nothing, and link a world from the zones of an earlier run.
    if (names.empty())
        throw Exception("ZoneUL ('%s') and ZoneDR ('%s') enclose no zone: ZoneUL is the upper left corner and ZoneDR "
                        "the lower right one",
                        upperLeft.c_str(), lowerRight.c_str());
    return names;
}

// An upper-case letter switches on and a lower-case one off: "C" sets CheckPrims and "c" clears
// it. L, M and T merely warn, and other characters are ignored.
void applyOption(CBakerSettings &settings, char letter)
{
    const bool on = letter == toAsciiUpper(letter);
    switch (toAsciiUpper(letter))
    {
    case 'C':
        settings.CheckPrims = on;
        break;
    case 'P':
        settings.ProcessAllPasses = on;
        break;
    case 'G':
        settings.ProcessGlobal = on;
        break;
    case 'L':
    case 'M':
    case 'T':
        kvwarning("Option %c is not more valid", letter);
        break;
    default:
        break;
    }
}

// Gives different spellings of a path one form to compare, so "out/./world" equals "out/world".
// The work is on the text alone: the file need not exist, and links are not followed.
std::filesystem::path normalPath(const std::string &path)
{
    return std::filesystem::path(CPath::normalizeDirectoryName(path, false)).lexically_normal();
}

/// What else the world pass keeps at `path`, an output of its own: a zone's ".lr" file, which it reads, or the file
/// that the bank writes for one of its retrievers. Nothing when the name is free.
std::optional<std::string> findOtherUse(const CBakerSettings &settings, const std::string &fileName)
{
    // The directory goes in front without a separator, as it does for the outputs themselves. The
    // file name is then taken from the joined path, since either part may hold folders.
    const std::filesystem::path path = normalPath(settings.OutputDirectory + fileName);
    const std::string name = path.filename().string();
    if (!name.ends_with(".lr"))
        return std::nullopt;
    const std::string stem = name.substr(0, name.size() - 3);
    // The whole path is compared as well as the name, so a zone's name inside a subfolder is no
    // clash.
    if (stem.find('.') == std::string::npos && isZoneName(stem) &&
        path == normalPath(settings.OutputDirectory + stem + ".lr"))
        return "the .lr file of zone " + stem;

    // For a bank with the base name "world", the prefix is "world_". A file "world_12.lr" has the
    // stem "world_12", which leaves "12" and clashes with retriever 12. "world_.lr" and
    // "world_1a.lr" leave no pure number and are free.
    const std::string bankPrefix = CFile::getBaseName(settings.RetrieverBank) + "_";
    const std::string number = stem.starts_with(bankPrefix) ? stem.substr(bankPrefix.size()) : std::string();
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos &&
        path == normalPath(CPath::normalizeDirectoryName(settings.OutputDirectory) + name))
        return "the file of retriever " + number + " of the bank";
    return std::nullopt;
}

} // namespace

// Throws when the zone square encloses nothing. The values are not otherwise judged here; that is
// left to check, once the arguments are applied.
CBakerSettings initMoulinette()
{
    KV3D::register3dSerialClasses();

    const CSettingReader reader("walkmesh_baker.cfg");
    CBakerSettings settings;
    settings.Verbose = reader.isVerbose();
    for (const std::string &path : reader.getList("Pathes"))
        addAlternativePath(settings, path);

    // The keys whose value is dropped have no effect, but configurations carry them and the log accounts for them.
    settings.ProcessAllPasses = reader.getBool("ProcessAllPasses");
    settings.CheckPrims = reader.getBool("CheckPrims");
    for (const char *key : {"TessellateZones", "MoulineZones", "TessellateAndMoulineZones", "ProcessRetrievers"})
        reader.getBool(key);
    settings.ProcessGlobal = reader.getBool("ProcessGlobal");
    const std::string outputRoot = reader.getString("OutputRootPath");
    const bool useZoneSquare = reader.getBool("UseZoneSquare");
    // Passing the member's own value as the fallback keeps the defaults in one place, the struct's
    // initializers.
    settings.WaterThreshold = reader.getFloat("WaterThreshold", settings.WaterThreshold);
    settings.CheckConsistency = reader.getBool("CheckConsistency", settings.CheckConsistency);

    settings.ZoneExt = reader.getString("ZoneExt", settings.ZoneExt);
    settings.ZoneNHExt = reader.getString("ZoneNHExt", settings.ZoneNHExt);
    // Added after the folders of "Pathes". Without the key, the working directory is added.
    addAlternativePath(settings, reader.getString("ZonePath", "./"));
    reader.getString("TessellationPath");
    settings.TessellateLevel = reader.getInt("TessellateLevel", settings.TessellateLevel);

    settings.LevelDesignWorldPath = reader.getString("LevelDesignWorldPath");
    settings.IgLandPath = reader.getString("IgLandPath");
    settings.IgVillagePath = reader.getString("IgVillagePath");
    reader.getString("IGBoxes", "./temp.bbox");

    settings.ReduceSurfaces = reader.getBool("ReduceSurfaces", settings.ReduceSurfaces);
    reader.getBool("ComputeElevation");
    reader.getBool("ComputeLevels", true);
    settings.SmoothBorders = reader.getBool("SmoothBorders", settings.SmoothBorders);
    reader.getString("PreprocessDirectory");
    // SmoothBorders must be read by now, as it picks which key names the folder. The two strings
    // are simply joined: "out/" and "smooth/" give "out/smooth/", but "out" and "smooth" give
    // "outsmooth".
    settings.OutputDirectory =
        outputRoot + reader.getString(settings.SmoothBorders ? "SmoothDirectory" : "RawDirectory");

    settings.GlobalRetriever = reader.getString("GlobalRetriever");
    settings.RetrieverBank = reader.getString("RetrieverBank");
    settings.GlobalUL = reader.getString("GlobalUL");
    settings.GlobalDR = reader.getString("GlobalDR");

    // The square and the list exclude each other: with UseZoneSquare on, the "Zones" key is not
    // looked at.
    settings.Zones = useZoneSquare ? readZoneSquare(reader) : reader.getList("Zones");
    return settings;
}

// Tries the name as given first, then its last part in each search path in the order they were
// added, and returns the first hit. For "a/tree.shape" the search paths are asked for
// "tree.shape".
std::optional<std::string> findUnopenedFile(const CBakerSettings &settings, const std::string &fileName)
{
    if (std::optional<std::string> found = CFile::findOnDisk(fileName))
        return found;
    for (const std::string &directory : settings.SearchPaths)
    {
        const std::string place = CPath::normalizeDirectoryName(directory) + CFile::getFilename(fileName);
        if (std::optional<std::string> found = CFile::findOnDisk(place))
            return found;
    }
    return std::nullopt;
}

// Without arguments the configured zones stay. With "-g" and one zone name, ProcessGlobal goes off
// and that zone is the whole list; with "-G" alone the list ends up empty.
void CBakerSettings::applyArguments(const std::vector<std::string> &arguments)
{
    if (!arguments.empty())
        Zones.clear();
    for (const std::string &argument : arguments)
    {
        // One letter is read for each switch, so "-CP" acts as "-C". A lone "-" is harmless: index
        // 1 of a one-character string is the null character, which applyOption ignores.
        if (argument.starts_with('-'))
            applyOption(*this, argument[1]);
        else
            Zones.push_back(argument);
    }
}

// Expects the arguments to be applied already. The tessellation level and water threshold are
// checked for every run, the names below just for the world pass.
void CBakerSettings::check() const
{
    if (TessellateLevel < 0 || TessellateLevel > MaxTessellateLevel)
        throw Exception("TessellateLevel is %d, but must be from 0 to %d", TessellateLevel, MaxTessellateLevel);
    // Water heights are taken down by it and up again, and would come out as no number.
    if (!std::isfinite(WaterThreshold))
        throw Exception("WaterThreshold is %f, but must be a finite number of metres", double(WaterThreshold));
    if (!ProcessGlobal)
        return;
    if (!isZoneName(GlobalUL) || !isZoneName(GlobalDR))
        throw Exception("GlobalUL ('%s') and GlobalDR ('%s') must be zone names", GlobalUL.c_str(), GlobalDR.c_str());
    // Must come before the comparisons below: with an empty name, the joined path would be the
    // output directory itself.
    if (GlobalRetriever.empty() || RetrieverBank.empty())
        throw Exception("GlobalRetriever and RetrieverBank must each name a file");
    // Compared in normal form, so "world.bin" and "./world.bin" are found to be the same file.
    if (normalPath(OutputDirectory + GlobalRetriever) == normalPath(OutputDirectory + RetrieverBank))
        throw Exception(
            "GlobalRetriever ('%s') and RetrieverBank ('%s') name one file, where the bank would replace the "
            "retriever",
            GlobalRetriever.c_str(), RetrieverBank.c_str());
    const std::pair<const char *, const std::string *> outputs[] = {{"GlobalRetriever", &GlobalRetriever},
                                                                    {"RetrieverBank", &RetrieverBank}};
    for (const auto &[key, fileName] : outputs)
    {
        if (const std::optional<std::string> otherUse = findOtherUse(*this, *fileName))
            throw Exception("%s ('%s') names %s, which the world pass would write over", key, fileName->c_str(),
                            otherUse->c_str());
    }
}

} // namespace KVVESK
