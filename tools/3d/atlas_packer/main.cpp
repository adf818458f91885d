/*
 * Packs the pictures of the given directories into one atlas image and writes a coordinate file
 * beside it. run passes the data through a chain of steps that each return an optional: list the
 * paths, load the pictures, pack them, make the coordinate text. A step that fails shows its own
 * message and returns nothing, which ends the run with Failure. The two output files are written
 * only after the whole chain has succeeded, so an error in the input leaves earlier output
 * untouched.
 */
#include "atlas.h"
#include "coordinates.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/program.h"
#include "wyx/misc/text/string_utils.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace KVMISC;

namespace
{

constexpr int Failure = -1;

constexpr const char *Usage =
    "ERROR : Wrong number of arguments\n"
    "USAGE : atlas_packer [-s<existing_uv_txt_name>] <out_tga_name> <path_maps1> [path_maps2] [path_maps3] ....\n"
    "   -s : build a subset of an existing interface definition while preserving the existing texture ids,"
    " to support freeing up VRAM by switching to the subset without rebuilding the entire interface\n";

struct COptions
{
    std::string AtlasPath;
    std::vector<std::string> Directories;
    // Holds a value only when -s was given, and that alone selects subset mode in makeCoordinates.
    std::optional<std::string> ExistingCoordinates;
};

/// In pieces, since the log cuts a long message.
void showMessage(const std::string &text)
{
    // A text of 600 characters goes out as pieces of 250, 250 and 100.
    constexpr size_t pieceLength = 250;
    for (size_t start = 0; start < text.size(); start += pieceLength)
        InfoLog->displayRawUnfiltered("%s", text.substr(start, pieceLength).c_str());
}

// Options may stand anywhere among the arguments. The first argument without a dash is the atlas
// and the later ones are directories; unknown options are skipped, and the last -s wins. The count
// of two includes options, so "-sold.txt ui" gets through here and is stopped by listPictures,
// which finds no picture.
std::optional<COptions> parseOptions(const std::vector<std::string> &arguments)
{
    COptions options;
    for (const std::string &argument : arguments)
    {
        if (argument.starts_with("-s") || argument.starts_with("-S"))
            options.ExistingCoordinates = argument.substr(2);
        else if (argument.starts_with('-'))
            continue;
        else if (options.AtlasPath.empty())
            options.AtlasPath = argument;
        else
            options.Directories.push_back(argument);
    }
    if (arguments.size() < 2 || options.AtlasPath.empty())
        return std::nullopt;

    // Looks at the file name alone, so that a dot in a directory does not count as an extension:
    // "v1.2/ui" becomes "v1.2/ui.tga".
    if (CFile::getFilename(options.AtlasPath).find('.') == std::string::npos)
        options.AtlasPath += ".tga";
    return options;
}

// Depends on the finished AtlasPath: ui.tga gets ui.txt in the same directory. writesOverAPicture
// and saveCoordinates both ask here, so the path that is checked is the path that is written.
std::string coordinatePath(const COptions &options)
{
    return CFile::getPath(options.AtlasPath) + CFile::getBaseName(options.AtlasPath) + ".txt";
}

/// The atlas or its coordinates named as one of the pictures would be written over it, and an atlas named as its own
/// coordinate file by the coordinates.
bool writesOverAPicture(const COptions &options, const std::vector<std::string> &paths)
{
    if (CFile::getExtension(options.AtlasPath) == "txt")
    {
        showMessage("ERROR : " + options.AtlasPath + " would be written over by its own coordinates\n");
        return true;
    }
    for (const std::string &output : {options.AtlasPath, coordinatePath(options)})
        for (const std::string &path : paths)
            if (CFile::wouldReplace(output, path))
            {
                showMessage("ERROR : " + output + " would be written over the picture " + path + "\n");
                return true;
            }
    return false;
}

// Gathers the files of all directories in the order given, then makes every check that needs only
// the paths, before any picture is loaded.
std::optional<std::vector<std::string>> listPictures(const COptions &options)
{
    const std::vector<std::string> &directories = options.Directories;
    std::vector<std::string> paths;
    for (const std::string &directory : directories)
    {
        std::vector<std::string> content;
        if (!CFile::isDirectory(directory) || !CPath::getPathContent(directory, false, false, true, content))
        {
            showMessage("ERROR : directory " + directory + " does not exist\n");
            return std::nullopt;
        }
        paths.insert(paths.end(), content.begin(), content.end());
    }
    // An empty atlas would replace the one that the interface uses, and its coordinates with none.
    if (paths.empty())
    {
        showMessage("ERROR : no picture in the directories\n");
        return std::nullopt;
    }
    if (writesOverAPicture(options, paths))
        return std::nullopt;
    // The coordinate file gives a picture a line, and would read such a name back as others.
    for (const std::string &path : paths)
    {
        if (holdsLineBreak(CFile::getFilename(path)))
        {
            showMessage("ERROR : the name of " + path + " spans lines, which the coordinate file cannot hold\n");
            return std::nullopt;
        }
    }
    return paths;
}

/// Returns why it failed, or nothing.
std::optional<std::string> loadPicture(const std::string &path, CBitmap &pixels)
{
    CIFile file;
    if (!file.open(path))
        return "Unable to open " + path;
    // An exception from reading the picture becomes a returned text like the other failures, so
    // loadPictures has one kind of error to handle.
    try
    {
        if (const uint8 depth = pixels.load(file); depth != 32)
            return path + " is using " + toString(depth) + " bits colors, only 32 bit supported!";
        pixels.releaseMipMaps();
        // blitPadded copies the pixels as CRGBA, so they have to be in that type before packing.
        if (pixels.getSize() == 0 || !pixels.convertToType(CBitmap::RGBA))
            return path + " has no pixels";
        return std::nullopt;
    }
    catch (const Exception &error)
    {
        return path + " : " + error.what();
    }
}

std::optional<std::vector<CAtlasPicture>> loadPictures(const std::vector<std::string> &paths)
{
    std::vector<CAtlasPicture> pictures;
    for (const std::string &path : paths)
    {
        // The picture is loaded straight into its place in the vector. The reference must not be
        // kept past this turn, because the next emplace_back may move the elements.
        CAtlasPicture &picture = pictures.emplace_back();
        picture.Name = CFile::getFilename(path);
        if (const std::optional<std::string> failure = loadPicture(path, picture.Pixels))
        {
            showMessage("ERROR :" + *failure + "\n");
            return std::nullopt;
        }
    }
    return pictures;
}

// Packing also reorders the pictures and sets their Rect, so makeCoordinates has to come
// afterwards; without -s its lines run from the largest area to the smallest.
std::optional<CBitmap> buildAtlas(std::vector<CAtlasPicture> &pictures)
{
    try
    {
        return packAtlas(pictures);
    }
    catch (const Exception &error)
    {
        showMessage(std::string("ERROR :") + error.what() + "\n");
        return std::nullopt;
    }
}

bool saveAtlas(const CBitmap &atlas, const std::string &path)
{
    // The name picks the format: with ".png" in it, in upper or lower case, the file is a PNG, and
    // otherwise a TGA. So ui.PNG is written as PNG, and ui.bmp would hold TGA data.
    const bool png = toLower(CFile::getFilename(path)).find(".png") != std::string::npos;
    try
    {
        writeFile(path,
                  [&](IStream &stream)
                  {
                      // A writer that returns false is turned into an exception, so that it leaves
                      // writeFile and reaches the same catch as a stream error.
                      if (!(png ? atlas.writePNG(stream, 32) : atlas.writeTGA(stream, 32)))
                          throw EStream(stream, "the atlas does not fit the format");
                  });
    }
    catch (const EStream &)
    {
        showMessage("ERROR: Cannot write tga file : " + path + "\n");
        return false;
    }
    showMessage(formatText("Writing %s file : %s\n", png ? "png" : "tga", path.c_str()));
    return true;
}

/// The text of the coordinate file, read from the existing one in subset mode. Nothing is written when that file
/// cannot be read, so that the atlas and its coordinates on disk keep matching.
std::optional<std::string> makeCoordinates(const COptions &options, const std::vector<CAtlasPicture> &pictures)
{
    const std::optional<std::string> text = options.ExistingCoordinates
                                                ? updateCoordinates(*options.ExistingCoordinates, pictures)
                                                : listCoordinates(pictures);
    // listCoordinates always yields a text, so a missing one means subset mode and
    // ExistingCoordinates can be dereferenced.
    if (!text)
        showMessage("ERROR : could not open file " + *options.ExistingCoordinates + "\n");
    return text;
}

bool saveCoordinates(const COptions &options, const std::string &text)
{
    const std::string path = coordinatePath(options);
    try
    {
        writeWholeFile(path, text);
    }
    catch (const EStream &)
    {
        showMessage("ERROR: Cannot write UV file : " + path + "\n");
        return false;
    }
    showMessage("Writing UV file : " + path + "\n");
    return true;
}

int run(const std::vector<std::string> &arguments)
{
    const std::optional<COptions> options = parseOptions(arguments);
    if (!options)
    {
        showMessage(Usage);
        return Failure;
    }

    // Each step runs only when the one before gave a value. makeCoordinates reads the existing
    // file here, before anything is written, so -s may name the very file that saveCoordinates
    // replaces.
    const auto paths = listPictures(*options);
    auto pictures = paths ? loadPictures(*paths) : std::nullopt;
    const auto atlas = pictures ? buildAtlas(*pictures) : std::nullopt;
    const auto coordinates = atlas ? makeCoordinates(*options, *pictures) : std::nullopt;
    if (!coordinates)
        return Failure;

    // Kept as two statements so that the coordinates are still written when the atlas could not
    // be; joining the calls with && would skip the second. Either failure makes the run return
    // Failure.
    const bool atlasSaved = saveAtlas(*atlas, options->AtlasPath);
    const bool coordinatesSaved = saveCoordinates(*options, *coordinates);
    return atlasSaved && coordinatesSaved ? 0 : Failure;
}

} // namespace

int main(int argc, char **argv)
{
    return runProgram(argc, argv, run);
}
