/*
 * Describes what a vertex holds, as a flag, a type and a byte offset per value, and manages the
 * vertices stored that way. A format is built by clearing it, adding values and calling initEx,
 * which works out offsets and vertex size; setVertexFormat does all this with default types. The
 * offsets then serve the getters and the change of colour order.
 */
#include "wyx/3d/driver/vertex_buffer.h"

#include "vertex_types.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace KV3D
{

namespace
{

struct CTypeInfo
{
    const char *Name;
    uint32 Size;
    uint32 NumComponents;
};

// The rows must follow the order of TType, which is used as the index.
constexpr std::array<CTypeInfo, 13> Types = {{{"Double1", 8, 1},
                                              {"Float1", 4, 1},
                                              {"Short1", 2, 1},
                                              {"Double2", 16, 2},
                                              {"Float2", 8, 2},
                                              {"Short2", 4, 2},
                                              {"Double3", 24, 3},
                                              {"Float3", 12, 3},
                                              {"Short3", 6, 3},
                                              {"Double4", 32, 4},
                                              {"Float4", 16, 4},
                                              {"Short4", 8, 4},
                                              {"UChar4", 4, 4}}};

// Likewise indexed by TValue, for dumpFormat.
constexpr std::array<const char *, CVertexBuffer::NumValue> ValueNames = {
    "Position",  "Normal",    "TexCoord0",    "TexCoord1",      "TexCoord2", "TexCoord3",   "TexCoord4", "TexCoord5",
    "TexCoord6", "TexCoord7", "PrimaryColor", "SecondaryColor", "Weight",    "PaletteSkin", "Fog",       "Empty"};

CTypeInfo getTypeInfo(CVertexBuffer::TType type)
{
    // An unknown type has size 0, so it adds nothing to a vertex.
    return type < Types.size() ? Types[type] : CTypeInfo{"???", 0, 0};
}

} // namespace

CVertexBuffer::TValue CVertexBuffer::getValueIdByOrder(uint32 order)
{
    static constexpr std::array<TValue, NumValue> Order = {
        Position,  Weight,    Normal,    PrimaryColor, SecondaryColor, Fog,       PaletteSkin, Empty,
        TexCoord0, TexCoord1, TexCoord2, TexCoord3,    TexCoord4,      TexCoord5, TexCoord6,   TexCoord7};
    // An order past the end throws std::out_of_range.
    return Order.at(order);
}

CVertexBuffer::TType CVertexBuffer::getDefaultType(uint32 value)
{
    static constexpr std::array<TType, NumValue> Defaults = {Float3, Float3, Float2, Float2, Float2, Float2,
                                                             Float2, Float2, Float2, Float2, UChar4, UChar4,
                                                             Float4, UChar4, Float1, Float1};
    // There is no range check here; the value must be below NumValue.
    return Defaults[value];
}

uint32 CVertexBuffer::getTypeSize(TType type)
{
    return getTypeInfo(type).Size;
}

uint32 CVertexBuffer::getNumComponents(TType type)
{
    return getTypeInfo(type).NumComponents;
}

const CDriverBuffer::CKind CVertexBuffer::Kind = {true, "The vertex buffer is locked.", "Vertex buffer not locked",
                                                  "Try to read a write only vertex buffer",
                                                  "_LockedBuffer || (!isResident() && _NonResidentVertices.empty())"};

CVertexBuffer::CVertexBuffer(std::string name) : CDriverBuffer(Kind, 0, std::move(name))
{
    // The element size stays 0 until a format is set, but the types are defined from the start.
    resetTypes();
}

CVertexBuffer::CVertexBuffer(const CVertexBuffer &vb) : CVertexBuffer()
{
    *this = vb;
}

CVertexBuffer &CVertexBuffer::operator=(const CVertexBuffer &vb)
{
    kvassertMessage(!vb.isLocked(), "Source buffer is locked.");
    if (this == &vb)
        return *this;
    assign(vb);
    // The layout has to travel with the bytes, which can't be interpreted without its offsets and
    // colour order.
    _Flags = vb._Flags;
    _Type = vb._Type;
    _Offset = vb._Offset;
    _UVRouting = vb._UVRouting;
    _VertexColorFormat = vb._VertexColorFormat;
    return *this;
}

void CVertexBuffer::copyVertices(CVertexBuffer &dest) const
{
    kvassert(_PreferredMemory != RAMVolatile);
    kvassert(_PreferredMemory != AGPVolatile);
    dest = *this;
}

void CVertexBuffer::resetTypes()
{
    for (uint32 value = 0; value < NumValue; ++value)
        _Type[value] = getDefaultType(value);
}

bool CVertexBuffer::setVertexFormat(uint32 flags)
{
    clearValueEx();
    for (uint32 value = Position; value <= Fog; ++value)
    {
        // A palette skin has a mask of its own, which may have several bits, so the test asks for
        // the full mask and not for some overlap.
        const uint32 needed = value == PaletteSkin ? PaletteSkinFlag : 1u << value;
        if ((flags & needed) == needed)
            addValueEx(TValue(value), getDefaultType(value));
    }
    initEx();
    return true;
}

void CVertexBuffer::clearValueEx()
{
    checkUnlocked();
    // Types and offsets stay behind. They have no effect on the layout while the flag of their
    // value is off.
    _Flags = 0;
}

void CVertexBuffer::addValueEx(TValue valueId, TType type)
{
    checkUnlocked();
    kvassertAs(componentsFit(valueId, type), valueId == Position ? "numComp >= 2"
                                             : valueId == Normal ? "numComp == 3"
                                                                 : "numComp == 4");
    kvassertAs(valueId < NumValue, "valueId<CVertexBuffer::NumValue");
    if (valueId >= NumValue)
        return;
    // Offset and vertex size are not updated here, so initEx must follow the last value added.
    _Flags |= static_cast<uint16>(1u << valueId);
    _Type[valueId] = type;
}

void CVertexBuffer::initEx()
{
    checkUnlocked();
    uint32 size = 0;
    for (uint32 value = 0; value < NumValue; ++value)
    {
        if (!hasValueEx(TValue(value)))
            continue;
        // Offsets follow the numbering of the values, not the order in which they were added.
        // Position and normal as Float3 plus one Float2 coordinate set give offsets 0, 12 and 24
        // and a size of 32.
        _Offset[value] = static_cast<uint16>(size);
        size += getTypeSize(_Type[value]);
    }
    setElementSize(size);
}

CVertexBuffer::TType CVertexBuffer::getValueType(uint32 value) const
{
    kvassertAs(value < NumValue, "value<NumValue");
    return value < NumValue ? _Type[value] : Float1;
}

uint32 CVertexBuffer::getNumWeight() const
{
    // Weights of a type outside WeightTypes count as none.
    const bool isFloat = std::ranges::find(WeightTypes, _Type[Weight]) != WeightTypes.end();
    return isFloat ? getNumComponents(_Type[Weight]) : 0;
}

uint32 CVertexBuffer::getNumTexCoordUsed() const
{
    // Gives the highest set in use plus one, not the number of sets: sets 0 and 2 leave binary
    // 101, which is 3 bits wide. The cast to 8 bits drops the values numbered above the coordinate
    // sets.
    return std::bit_width(static_cast<uint8>(_Flags >> TexCoord0));
}

void CVertexBuffer::dumpFormat() const
{
    for (uint32 value = 0; value < NumValue; ++value)
        if (hasValueEx(TValue(value)))
            kvinfo("Component :%s; type :%s", ValueNames[value], getTypeInfo(_Type[value]).Name);
}

uint32 CVertexBuffer::getNormalOff() const
{
    kvassert(_Flags & NormalFlag);
    return _Offset[Normal];
}

uint32 CVertexBuffer::getTexCoordOff(uint32 stage) const
{
    // The stage is tested before the shift and again for the lookup, so a stage out of range gives
    // 0.
    kvassertAs(stage < MaxStage && (_Flags & TexCoord0Flag << stage), "_Flags & (TexCoord0Flag<<stage)");
    return stage < MaxStage ? _Offset[TexCoord0 + stage] : 0;
}

uint32 CVertexBuffer::getColorOff() const
{
    kvassert(_Flags & PrimaryColorFlag);
    return _Offset[PrimaryColor];
}

uint32 CVertexBuffer::getSpecularOff() const
{
    kvassert(_Flags & SecondaryColorFlag);
    return _Offset[SecondaryColor];
}

uint32 CVertexBuffer::getValueOffEx(TValue valueId) const
{
    kvassertAs(hasValueEx(valueId), "_Flags & (1<<valueId)");
    return valueId < NumValue ? _Offset[valueId] : 0;
}

bool CVertexBuffer::setVertexColorFormat(TVertexColorFormat format)
{
    // The bytes are changed in the system copy, so a resident buffer is refused.
    if (isResident())
        return false;
    checkUnlocked();
    if (format == _VertexColorFormat)
        return true;

    // The driver's copy would still have the old colour order, so it is given up before the bytes
    // change.
    releaseDriverCopy();
    for (const TValue color : {PrimaryColor, SecondaryColor})
    {
        if (!hasValueEx(color))
            continue;
        for (size_t vertex = 0; vertex < _Count; ++vertex)
        {
            // Sizes are multiplied in size_t, which keeps large buffers from overflowing on 64-bit
            // platforms. With 36 bytes per vertex and the colour at 32, the colour of vertex 2
            // starts at byte 104.
            uint8 *bytes = &_SystemCopy[vertex * _ElementSize + _Offset[color]];
            // Exchanges red and blue, while green and alpha stay: 10 20 30 40 becomes 30 20 10 40.
            // Doing it twice restores the original, so the same loop serves both directions.
            std::swap(bytes[0], bytes[2]);
        }
    }
    _VertexColorFormat = format;
    return true;
}

void CVertexBuffer::lock(CVertexBufferReadWrite &accessor, uint32 first, uint32 last)
{
    // A lock still held by the accessor belongs to its former parent and must end before the
    // accessor points here.
    accessor.unlock();
    accessor._Parent = this;
    addLock(first, last, false);
}

void CVertexBuffer::lock(CVertexBufferRead &accessor, uint32 first, uint32 last) const
{
    accessor.unlock();
    accessor._Parent = this;
    // The last argument marks a lock for reading, which a const buffer can grant too.
    addLock(first, last, true);
}

} // namespace KV3D
