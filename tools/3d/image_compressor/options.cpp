/*
 * Reads the command line against a fixed table of algorithms, and derives file names from the
 * input: the default output and the user colour picture. The table serves two lookups, by the text
 * after -a and by the pixel format of an existing DDS file. Both return pointers into it, which
 * stay valid for the whole run and can be compared to tell algorithms apart.
 */
#include "options.h"

#include "wyx/misc/file/file_utils.h"

#include <algorithm>
#include <array>
#include <iostream>

using namespace KVMISC;

namespace
{

// Goes between the base name and the extension, and also marks a file as a user colour picture.
constexpr std::string_view UserColorSuffix = "_usercolor";

// The TGA and PNG rows leave Format at its default, so a search for a compressed format passes
// them by.
constexpr std::array<CAlgorithm, 8> Algorithms = {{
    {"1", CAlgorithm::DDS, 0, "DXTC1", CDxtcEncoder::DXT1, CBitmap::DXTC1},
    {"1A", CAlgorithm::DDS, 0, "DXTC1A", CDxtcEncoder::DXT1Alpha, CBitmap::DXTC1Alpha},
    {"3", CAlgorithm::DDS, 0, "DXTC3", CDxtcEncoder::DXT3, CBitmap::DXTC3},
    {"5", CAlgorithm::DDS, 0, "DXTC5", CDxtcEncoder::DXT5, CBitmap::DXTC5},
    {"tga16", CAlgorithm::TGA, 16},
    {"tga8", CAlgorithm::TGA, 8},
    {"png16", CAlgorithm::PNG, 16},
    {"png8", CAlgorithm::PNG, 8},
}};

const CAlgorithm *findAlgorithm(std::string_view option)
{
    // "1a" is the one other spelling accepted; the rest has to match exactly, so "TGA8" is
    // unknown.
    const auto found = std::ranges::find(Algorithms, option == "1a" ? "1A" : option, &CAlgorithm::Option);
    return found != Algorithms.end() ? &*found : nullptr;
}

std::string withoutExtension(const std::string &path)
{
    return CFile::getPath(path) + CFile::getBaseName(path);
}

bool isReduction(const std::string &option)
{
    // Takes exactly one digit from 0 to 8. "-r9" and "-r12" fail here, and parseOptions then
    // prints the help and gives up.
    return option.size() == 3 && option.starts_with("-r") && option[2] >= '0' && option[2] <= '8';
}

} // namespace

const CAlgorithm *CAlgorithm::forFormat(CBitmap::TPixelFormat format)
{
    // The result of the search is used without a test for the end, so the table needs a row for
    // every format that isCompressed accepts.
    return CBitmap::isCompressed(format) ? &*std::ranges::find(Algorithms, format, &CAlgorithm::Format) : nullptr;
}

bool COptions::isUserColorPicture() const
{
    // Looks at the file name alone, so a directory with the suffix in its name does not count, but
    // the suffix may stand anywhere in the file name.
    return CFile::getFilename(Input).find(UserColorSuffix) != std::string::npos;
}

std::string COptions::getUserColorPath() const
{
    // "pic.tga" becomes "pic_usercolor.tga": the suffix goes in at position 3, the length of the
    // path without its extension.
    return std::string(Input).insert(withoutExtension(Input).size(), UserColorSuffix);
}

std::optional<COptions> parseOptions(const std::vector<std::string> &arguments)
{
    // The first argument is always the input. The output defaults to the same path with ".dds",
    // until -o replaces it.
    COptions options{.Input = arguments.front(), .Output = withoutExtension(arguments.front()) + ".dds"};
    for (size_t index = 1; index < arguments.size(); ++index)
    {
        const std::string &option = arguments[index];
        // An -o or -a at the very end has no value to read. It then matches no branch and ends in
        // the help.
        const bool hasValue = index + 1 < arguments.size();
        if (option == "-m")
            options.MipMaps = true;
        else if (isReduction(option))
            options.Halvings = uint32(option[2] - '0');
        else if (option == "-o" && hasValue)
            options.Output = arguments[++index];
        else if (option == "-a" && hasValue)
        {
            // The increment steps over the value, so the loop does not take it for an option. The
            // message below still finds it at the same index.
            options.Algorithm = findAlgorithm(arguments[++index]);
            if (!options.Algorithm)
            {
                std::cerr << "Algorithm unknown : " << arguments[index] << '\n';
                return std::nullopt;
            }
        }
        else
        {
            printHelp();
            return std::nullopt;
        }
    }
    return options;
}

void printHelp()
{
    std::cout << "\n"
                 "IMAGE_COMPRESSOR\n"
                 "  Convert TGA or PNG image file (24bits or 32 bits) to DDS compressed file using\n"
                 "DXTC compression (DXTC1, DXTC1 with alpha, DXTC3, or DXTC5). \n"
                 "  The program looks for possible user color files and load them automatically,\n"
                 "a user color file must have the same name that the original tga file, plus the\n"
                 "extension \"_usercolor\"\n"
                 "ex : pic.tga, the associated user color file must be : pic_usercolor.tga\n"
                 "\n"
                 "syntax : image_compressor <input> [-o <output.dds>] [-a <algo>] [-m]\n"
                 "\n"
                 "with\n"
                 "algo      : 1  for DXTC1 (no alpha)\n"
                 "            1A for DXTC1 with alpha\n"
                 "            3  for DXTC3\n"
                 "            5  for DXTC5\n"
                 "            tga16  for 16 bits TGA\n"
                 "            tga8   for 8  bits TGA\n"
                 "            png16  for 16 bits PNG\n"
                 "            png8   for 8  bits PNG\n"
                 "-m        : Create MipMap\n"
                 "-rFACTOR  : Reduce the bitmap size before compressing\n"
                 "            FACTOR is 0, 1, 2, 3, 4, 5, 6, 7 or 8\n"
                 "\n"
                 "default   : DXTC1 if 24b, DXTC5 if 32b.\n"
                 "\n"
                 "/? for this help\n"
                 "\n";
}
