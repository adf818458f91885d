/*
 * Cuts a TGA picture into cells along a fixed grid and saves each as a TGA named after its zone.
 * The origin in the TGA header places the picture on the grid, so the cuts follow the grid and not
 * the picture's edges. saveCells walks the cells the picture touches, and saveCell names, cuts and
 * writes one. The first failure stops the walk, and the cells saved before it remain.
 */
#include "3d/image_lib/picture_files.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/bitmap/tga_header.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/runtime/program.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

using namespace KVMISC;

namespace
{

// The step of the grid in pixels, and the part of each output that is filled from the picture.
constexpr sint32 CellSide = 160;
// Larger than a cell, which leaves a white border of 96 pixels on the right and at the bottom.
constexpr sint32 OutputSide = 256;

constexpr const char *Help = "\n"
                             "image_slicer\n"
                             "  Cut TGA image file (24bits or 32 bits) into smaller TGA\n"
                             "syntax : image_slicer <input.tga>\n"
                             "\n"
                             "/? for this help\n"
                             "\n";

/// A picture and the position of its top left pixel on the zone grid.
struct CPlacedPicture
{
    std::string Path;
    CBitmap Pixels;
    sint32 Left = 0;
    sint32 Top = 0;
};

std::optional<CPlacedPicture> loadPlacedPicture(const std::string &path)
{
    CPlacedPicture placed;
    placed.Path = path;
    placed.Pixels.setLoadGreyAsAlpha(false);
    CIFile file;
    if (!loadInputPicture(path, file, placed.Pixels))
        return std::nullopt;
    // Loading has moved the position in the file, so it goes back to the start to read the header
    // for the origin.
    if (!file.seek(0, IStream::Begin))
    {
        std::cerr << "Seek to beginning failed\n";
        return std::nullopt;
    }

    const auto header = file.read<CTgaHeader>();
    // A picture of another format, such as PNG, loads well but is turned away here.
    if (!header.isSupported())
    {
        std::cerr << "Can't load file : " << path << "\nOnly a TGA file has an origin\n";
        return std::nullopt;
    }
    placed.Left = header.XOrigin;
    placed.Top = header.YOrigin;
    return placed;
}

/// The name of the zone, or nothing beyond the last one.
std::optional<std::string> makeTileName(sint32 left, sint32 top)
{
    // Columns count from 0 and rows from 1. The corner 0, 0 is "1_AA"; left 4320 and top 160 give
    // column 27 and row 2, so "2_BB".
    const sint32 column = left / CellSide;
    const sint32 row = top / CellSide + 1;
    if (column > 255 || row > 255)
        return std::nullopt;
    return std::to_string(row) + '_' + char('A' + column / 26) + char('A' + column % 26);
}

/// The cell in the corner of a white picture; what the source does not cover of it is transparent black.
CBitmap cutCell(const CPlacedPicture &source, sint32 left, sint32 top)
{
    CBitmap cell;
    cell.resize(CellSide, CellSide, CBitmap::RGBA);
    // The offset is the picture's place within the cell. A picture at 200 lands at 40 in the cell
    // of 160, and at -120 in the cell of 320, which shows it from its 120th pixel on. The cell's
    // own size cuts off what belongs to its neighbours.
    cell.blit(&source.Pixels, source.Left - left, source.Top - top);

    CBitmap output;
    output.resize(OutputSide, OutputSide, CBitmap::RGBA);
    std::ranges::fill(output.getColors(), CRGBA::White);
    output.blit(&cell, 0, 0);
    return output;
}

bool saveCell(const CPlacedPicture &source, sint32 left, sint32 top)
{
    const std::optional<std::string> zone = makeTileName(left, top);
    if (!zone)
    {
        std::cerr << "Too large image\n";
        return false;
    }
    const std::string name = *zone + ".tga";
    // The names are made up from the grid and might match the input, which is still needed for the
    // cells to come.
    if (CFile::wouldReplace(name, source.Path))
    {
        std::cerr << "Can't open output file " << name << " : it is the input\n";
        return false;
    }
    return saveOutputPicture(name,
                             [&](IStream &stream)
                             {
                                 std::cout << "Saving " << name << '\n';
                                 return cutCell(source, left, top).writeTGA(stream, 16);
                             });
}

bool saveCells(const CPlacedPicture &source)
{
    const sint32 right = source.Left + sint32(source.Pixels.getWidth());
    const sint32 bottom = source.Top + sint32(source.Pixels.getHeight());
    // Dividing and multiplying rounds down to the grid: 200 becomes 160. The right and bottom ends
    // are exclusive, so a picture from 200 to 320 fills one column and one that ends at 321 takes
    // a second.
    for (sint32 top = source.Top / CellSide * CellSide; top < bottom; top += CellSide)
        for (sint32 left = source.Left / CellSide * CellSide; left < right; left += CellSide)
            if (!saveCell(source, left, top))
                return false;
    return true;
}

int run(const std::vector<std::string> &arguments)
{
    const bool wantsHelp = arguments.empty() || asksForHelp(arguments);
    if (wantsHelp || arguments.size() > 1)
    {
        std::cout << Help;
        // Help that was asked for is a success; the same text after too many arguments is a
        // failure.
        return wantsHelp ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    const std::optional<CPlacedPicture> source = loadPlacedPicture(arguments.front());
    return source && saveCells(*source) ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace

int main(int argc, char **argv)
{
    return runProgram(argc, argv, run);
}
