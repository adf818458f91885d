#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/ascii.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/misc/translation/i18n.h"

#include <algorithm>
#include <array>
#include <bit>

namespace KVMISC
{

namespace
{

constexpr size_t DigitsPerHalf = 8;
// A short text is repeated, so that it reaches every byte of the hash.
constexpr size_t MinHashedBytes = 64;

uint64 readHalf(std::string_view digits, size_t start)
{
    uint64 half = 0;
    const size_t end = std::min(start + DigitsPerHalf, digits.size());
    for (size_t index = start; index < end && isHexDigit(digits[index]); ++index)
        half = half << 4 | hexDigitValue(digits[index]);
    return half;
}

} // namespace

uint64 CI18N::hashText(const ucstring &text)
{
    if (text.empty())
        return 0;

    std::array<uint8, 8> sums{};
    for (size_t step = 0; step < std::max(MinHashedBytes, 2 * text.size()); ++step)
    {
        const auto byte = static_cast<uint8>(text[step / 2 % text.size()] >> (step % 2 * 8));
        sums[step / 2 % 8] += std::rotl(byte, static_cast<int>(step % 8));
    }

    uint64 hash = 0;
    for (size_t index = 0; index < sums.size(); ++index)
        hash |= uint64{sums[index]} << (8 * index);
    return hash;
}

std::string CI18N::hashToHexString(uint64 hash)
{
    return toString("%08X%08X", static_cast<uint32>(hash), static_cast<uint32>(hash >> 32));
}

void CI18N::hashToHexUcString(uint64 hash, ucstring &digits)
{
    digits.fromString(hashToHexString(hash));
}

uint64 CI18N::stringToHash(const std::string &digits)
{
    kvassertAs(digits.size() == 2 * DigitsPerHalf, "str.size() == 16");
    return readHalf(digits, 0) | readHalf(digits, DigitsPerHalf) << 32;
}

} // namespace KVMISC
