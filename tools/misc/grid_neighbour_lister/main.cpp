/*
 * Prints the names of the three-by-three block of zones around the one given as the only argument.
 * `parseZoneName` turns the name into a row and a column number, and `listNeighbours` counts one
 * step each way and turns the numbers back into names.
 */
#include "wyx/misc/runtime/program.h"
#include "wyx/misc/text/ascii.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>

using namespace KVMISC;

namespace
{

constexpr int LetterCount = 26;

struct CZoneCell
{
    /// As it stands in the name.
    sint32 Row = 0;
    int Column = 0;
};

/// Whatever follows the two letters, such as an extension, is ignored.
std::optional<CZoneCell> parseZoneName(std::string_view name)
{
    const auto separator = name.find('_');
    if (separator == std::string_view::npos)
        return std::nullopt;

    CZoneCell cell;
    const std::string_view digits = name.substr(0, separator);
    const std::string letters = toUpper(name.substr(separator + 1, 2));
    // The digit check refuses a sign, as in "-3_AB". A name that ends too soon after the
    // underscore yields fewer than two letters and fails the count.
    if (!std::ranges::all_of(digits, isAsciiDigit) || !fromString(digits, cell.Row) ||
        std::ranges::count_if(letters, isAsciiLetter) != 2)
        return std::nullopt;

    // The letters are the digits of a number in base 26: "AC" gives 0 * 26 + 2 = 2, and "BB" gives
    // 27.
    cell.Column = (letters[0] - 'A') * LetterCount + (letters[1] - 'A');
    return cell;
}

int listNeighbours(const std::vector<std::string> &arguments)
{
    if (arguments.size() != 1)
    {
        std::fputs("invalid usage\n", stderr);
        return 1;
    }
    const auto centre = parseZoneName(arguments[0]);
    if (!centre)
    {
        std::fprintf(stderr, "invalid zone name %s\n", arguments[0].c_str());
        return 1;
    }

    for (int column = centre->Column - 1; column <= centre->Column + 1; ++column)
    {
        // The 64-bit offset widens the sum, so a row at the limit of `sint32` does not overflow.
        // For "12_AC" the first three names are 11_AB, 12_AB and 13_AB.
        for (const sint64 rowOffset : {-1, 0, 1})
            std::printf("%" PRId64 "_%c%c ", centre->Row + rowOffset, 'A' + column / LetterCount,
                        'A' + column % LetterCount);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return runProgram(argc, argv, listNeighbours);
}
