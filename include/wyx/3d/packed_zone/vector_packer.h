#pragma once

#include "wyx/3d/types.h"

#include <array>
#include <vector>

namespace KVMISC
{
class CBitMemStream;
}

namespace KV3D
{

/// Stores 16-bit values by the differences between them, each in the fewest bits of three widths that hold it.
class CVectorPacker
{
public:
    /// The bits of a small, a middling and a large difference, and of a value that is stored whole.
    using TBitWidths = std::array<uint32, 4>;

    explicit CVectorPacker(const TBitWidths &bitWidths) : _BitWidths(bitWidths) {}

    /// As a vector of bytes. Damaged data throws EStream.
    void serialValues(std::vector<uint16> &values, IStream &stream);

private:
    void write(const std::vector<uint16> &values, KVMISC::CBitMemStream &bits);
    uint32 chooseTag(sint32 delta) const;
    void addValue(KVMISC::CBitMemStream &bits, uint32 tag, sint32 value);
    void flush(KVMISC::CBitMemStream &bits);

    void read(std::vector<uint16> &values, KVMISC::CBitMemStream &bits, const IStream &source) const;
    uint16 readSimpleValue(KVMISC::CBitMemStream &bits, uint32 tag, uint16 previous) const;

    TBitWidths _BitWidths;
    /// Values that wait to be written, all with one tag.
    std::vector<sint32> _LastDeltas;
    uint32 _PendingTag = 0;
};

void serialPackedIndices(std::vector<uint16> &values, IStream &stream);
/// For values of 12 bits.
void serialPackedCoordinates(std::vector<uint16> &values, IStream &stream);

} // namespace KV3D
