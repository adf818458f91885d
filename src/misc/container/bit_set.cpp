#include "wyx/misc/container/bit_set.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace KVMISC
{
namespace
{

constexpr uint32 WordBits = 32;
constexpr uint32 FullWord = ~uint32{0};

size_t countWords(uint32 numBits)
{
    return (size_t{numBits} + WordBits - 1) / WordBits;
}

uint32 getLastWordMask(uint32 numBits)
{
    return numBits % WordBits != 0 ? (1u << numBits % WordBits) - 1 : FullWord;
}

} // namespace

void CBitSet::maskLastWord()
{
    if (!_Words.empty())
        _Words.back() &= getLastWordMask(_NumBits);
}

void CBitSet::setWord(uint32 index, uint32 word)
{
    if (index >= _Words.size())
        return;
    _Words[index] = word;
    maskLastWord();
}

void CBitSet::resize(uint32 numBits)
{
    _Words.assign(countWords(numBits), 0);
    _NumBits = numBits;
}

void CBitSet::resizeKeepingBits(uint32 numBits, bool value)
{
    if (value && !_Words.empty())
        _Words.back() |= ~getLastWordMask(_NumBits);
    _Words.resize(countWords(numBits), value ? FullWord : 0);
    _NumBits = numBits;
    maskLastWord();
}

bool CBitSet::checkBitNumber(sint32 bitNumber) const
{
    const bool inside = bitNumber >= 0 && static_cast<uint32>(bitNumber) < _NumBits;
    kvassertAs(inside, "bitNumber>=0 && bitNumber<NumBits");
    return inside;
}

void CBitSet::set(sint32 bitNumber, bool value)
{
    if (!checkBitNumber(bitNumber))
        return;
    uint32 &word = _Words[bitNumber / WordBits];
    const uint32 bit = 1u << bitNumber % WordBits;
    word = value ? word | bit : word & ~bit;
}

bool CBitSet::get(sint32 bitNumber) const
{
    return checkBitNumber(bitNumber) && (_Words[bitNumber / WordBits] >> bitNumber % WordBits & 1) != 0;
}

void CBitSet::clearAll()
{
    std::ranges::fill(_Words, 0);
}

void CBitSet::setAll()
{
    std::ranges::fill(_Words, FullWord);
    maskLastWord();
}

void CBitSet::flip()
{
    for (uint32 &word : _Words)
        word = ~word;
    maskLastWord();
}

bool CBitSet::allBitsSet() const
{
    return !_Words.empty() && _Words.back() == getLastWordMask(_NumBits) &&
           std::all_of(_Words.begin(), _Words.end() - 1, [](uint32 word) { return word == FullWord; });
}

bool CBitSet::allBitsCleared() const
{
    return !_Words.empty() && std::ranges::all_of(_Words, [](uint32 word) { return word == 0; });
}

bool CBitSet::equalsOnCommonBits(const CBitSet &other) const
{
    const uint32 numBits = std::min(_NumBits, other._NumBits);
    if (numBits == 0)
        return true;
    const size_t last = countWords(numBits) - 1;
    return std::equal(_Words.data(), _Words.data() + last, other._Words.data()) &&
           ((_Words[last] ^ other._Words[last]) & getLastWordMask(numBits)) == 0;
}

template <class Operation>
CBitSet &CBitSet::combine(const CBitSet &other, Operation operation)
{
    for (size_t i = 0; i < _Words.size(); ++i)
        _Words[i] = operation(_Words[i], i < other._Words.size() ? other._Words[i] : 0);
    maskLastWord();
    return *this;
}

CBitSet &CBitSet::operator&=(const CBitSet &other)
{
    return combine(other, std::bit_and<uint32>());
}

CBitSet &CBitSet::operator|=(const CBitSet &other)
{
    return combine(other, std::bit_or<uint32>());
}

CBitSet &CBitSet::operator^=(const CBitSet &other)
{
    return combine(other, std::bit_xor<uint32>());
}

CBitSet CBitSet::operator~() const
{
    CBitSet flipped = *this;
    flipped.flip();
    return flipped;
}

std::string CBitSet::toString() const
{
    std::string text;
    for (uint32 bit = 0; bit < _NumBits; ++bit)
        text += get(static_cast<sint32>(bit)) ? '1' : '0';
    return text;
}

void CBitSet::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    if (!stream.isReading())
        return stream.serial(_NumBits, _Words);

    uint32 numBits = 0;
    std::vector<uint32> words;
    stream.serial(numBits, words);
    stream.checkData(words.size() >= countWords(numBits), "a bit set has fewer words than its size needs");
    _Words = std::move(words);
    _NumBits = numBits;
    resizeKeepingBits(numBits);
}

} // namespace KVMISC
