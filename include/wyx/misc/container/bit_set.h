#pragma once

#include "wyx/misc/types.h"

#include <span>
#include <string>
#include <vector>

namespace KVMISC
{

class IStream;

/// A resizable array of bits. Bit i is bit i % 32 of word i / 32; the last word's spare bits are always 0.
class CBitSet
{
public:
    CBitSet() = default;
    explicit CBitSet(uint32 numBits) { resize(numBits); }

    uint32 size() const { return _NumBits; }
    std::span<const uint32> getWords() const { return _Words; }
    /// Bits beyond the size are dropped.
    void setWord(uint32 index, uint32 word);

    /// Clears every bit.
    void resize(uint32 numBits);
    /// The bits added take `value`.
    void resizeKeepingBits(uint32 numBits, bool value = false);
    /// Leaves no bit at all.
    void clear() { *this = CBitSet(); }

    void set(sint32 bitNumber, bool value = true);
    bool get(sint32 bitNumber) const;
    void clearAll();
    void setAll();
    void flip();

    /// Both are false for a set of no bits.
    bool allBitsSet() const;
    bool allBitsCleared() const;

    /// Compares the bits below the smaller size.
    bool equalsOnCommonBits(const CBitSet &other) const;
    bool operator==(const CBitSet &) const = default;

    /// The left operand gives the size; the bits that the right one lacks count as 0.
    CBitSet &operator&=(const CBitSet &other);
    CBitSet &operator|=(const CBitSet &other);
    CBitSet &operator^=(const CBitSet &other);
    CBitSet operator&(const CBitSet &other) const { return CBitSet(*this) &= other; }
    CBitSet operator|(const CBitSet &other) const { return CBitSet(*this) |= other; }
    CBitSet operator^(const CBitSet &other) const { return CBitSet(*this) ^= other; }
    CBitSet operator~() const;

    /// One '0' or '1' a bit, bit 0 first.
    std::string toString() const;

    /// Throws EInvalidDataStream, with the set unchanged, when the stored words do not cover the stored size.
    void serial(IStream &stream);

private:
    bool checkBitNumber(sint32 bitNumber) const;
    void maskLastWord();
    template <class Operation>
    CBitSet &combine(const CBitSet &other, Operation operation);

    std::vector<uint32> _Words;
    uint32 _NumBits = 0;
};

} // namespace KVMISC
