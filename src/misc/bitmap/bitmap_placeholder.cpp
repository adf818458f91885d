/*
 * Fills a bitmap with a small built-in RGBA picture: a text motif repeated twice across and twice
 * down. `paintFourTimes` turns the characters into pixels and `adopt` makes them the bitmap's
 * content.
 */
#include "level.h"
#include "wyx/misc/bitmap/bitmap.h"

#include <array>
#include <string_view>

namespace KVMISC
{

namespace
{

// The count of rows in a motif and of characters in a row. The array type bounds only the rows,
// and strings are indexed without a check, so the width of new motifs must be kept by hand.
constexpr uint32 MotifSide = 16;
constexpr uint32 PlaceholderSide = 2 * MotifSide;

using TMotif = std::array<std::string_view, MotifSide>;

// clang-format off
constexpr TMotif Arrow = {
    "................",
    ".......#........",
    "......###.......",
    "......###.......",
    ".....#####......",
    ".....#####......",
    "....#######.....",
    "....#######.....",
    "...#########....",
    "......###.......",
    "......###.......",
    "......###.......",
    "......###.......",
    "......###.......",
    "......###.......",
    "................"};

constexpr TMotif DigitTwo = {
    "................",
    "................",
    "......####......",
    ".....######.....",
    "....###...##....",
    "....##....##....",
    "..........##....",
    ".........##.....",
    "........###.....",
    ".......###......",
    "......###.......",
    ".....###........",
    "....########....",
    "....########....",
    "................",
    "................"};
// clang-format on

CBitmap::TLevel paintFourTimes(const TMotif &motif)
{
    CBitmap::TLevel level(size_t(PlaceholderSide) * PlaceholderSide * sizeof(CRGBA));
    CRGBA *pixel = asColors(level);
    // Pixels are written in row order. The remainders repeat the motif: column 20 of the output
    // shows column 4 of the text.
    for (uint32 y = 0; y < PlaceholderSide; ++y)
        for (uint32 x = 0; x < PlaceholderSide; ++x)
            *pixel++ = motif[y % MotifSide][x % MotifSide] == '#' ? CRGBA::White : CRGBA(128, 128, 128, 64);
    return level;
}

} // namespace

void CBitmap::makePlaceholder()
{
    adopt(PlaceholderSide, PlaceholderSide, RGBA, paintFourTimes(Arrow));
}

void CBitmap::makeNonPowerOf2Placeholder()
{
    adopt(PlaceholderSide, PlaceholderSide, RGBA, paintFourTimes(DigitTwo));
}

} // namespace KVMISC
