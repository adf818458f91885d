/*
 * Writes single vertex values into the buffer that an accessor is bound to. Each setter returns
 * quietly when the accessor is unbound, then requires that the buffer's format holds the value,
 * and only then copies the bytes through store. Most setters also require the exact type of the
 * slot, while the one for weights goes by the number of weights. Colours pass through
 * toStoredOrder on their way. Setting a value does not record that the vertex changed;
 * touchVertices does that separately.
 */
#include "wyx/3d/driver/vertex_buffer.h"

#include <cstring>

using namespace KVMISC;

/// Reports a condition that does not hold, and leaves the setter.
#define REQUIRE(condition, text)                                                                                       \
    if (!(condition)) [[unlikely]]                                                                                     \
    {                                                                                                                  \
        kvassertAs(false, text);                                                                                       \
        return;                                                                                                        \
    }

namespace KV3D
{

// Copies sizeof(value) bytes and checks no type itself, so T must match the layout of the slot.
// The offset is in bytes from the start of the slot. Nothing is written when getAddress gives
// null.
template <class T>
void CVertexBufferReadWrite::store(uint32 valueId, uint32 index, const T &value, uint32 offset)
{
    // Slots are packed, so the address may be unaligned.
    if (uint8 *address = getAddress(index, _Parent->_Offset[valueId] + offset))
        std::memcpy(address, &value, sizeof(value));
}

// The colour is taken by value, so the swap never reaches the caller's own. In a BGRA buffer, red
// 10 and blue 30 are stored as red 30 and blue 10; green and alpha stay.
CRGBA CVertexBufferReadWrite::toStoredOrder(CRGBA color) const
{
    if (_Parent->getVertexColorFormat() == CVertexBuffer::BGRA)
        color.swapRedAndBlue();
    return color;
}

// Replaces the recorded range instead of widening it: after (0, 10) and then (20, 30), only 20 to
// 30 remains. A caller that writes in several places must pass one range that covers them.
void CVertexBufferReadWrite::touchVertices(uint32 first, uint32 last)
{
    if (!isBound())
        return;
    kvassert(_Parent->checkLockedBuffer());
    _First = first;
    _Last = last;
}

void CVertexBufferReadWrite::setVertexCoord(uint32 index, const CVector &position)
{
    if (!isBound())
        return;
    // Both conditions come before store, and REQUIRE leaves the setter when one fails, so a
    // refused value leaves the buffer unchanged.
    REQUIRE(_Parent->hasValueEx(CVertexBuffer::Position), "_Parent->_Flags & CVertexBuffer::PositionFlag")
    REQUIRE(_Parent->_Type[CVertexBuffer::Position] == CVertexBuffer::Float3,
            "_Parent->_Type[CVertexBuffer::Position]==CVertexBuffer::Float3")
    store(CVertexBuffer::Position, index, position);
}

void CVertexBufferReadWrite::setNormalCoord(uint32 index, const CVector &normal)
{
    if (!isBound())
        return;
    REQUIRE(_Parent->hasValueEx(CVertexBuffer::Normal), "_Parent->_Flags & CVertexBuffer::NormalFlag")
    REQUIRE(_Parent->_Type[CVertexBuffer::Normal] == CVertexBuffer::Float3,
            "_Parent->_Type[CVertexBuffer::Normal]==CVertexBuffer::Float3")
    store(CVertexBuffer::Normal, index, normal);
}

void CVertexBufferReadWrite::setColor(uint32 index, CRGBA color)
{
    if (!isBound())
        return;
    // The type must be UChar4, because the colour is copied as four raw bytes and no conversion
    // takes place.
    REQUIRE(_Parent->hasValueEx(CVertexBuffer::PrimaryColor), "_Parent->_Flags & CVertexBuffer::PrimaryColorFlag")
    REQUIRE(_Parent->_Type[CVertexBuffer::PrimaryColor] == CVertexBuffer::UChar4,
            "_Parent->_Type[CVertexBuffer::PrimaryColor]==CVertexBuffer::UChar4")
    store(CVertexBuffer::PrimaryColor, index, toStoredOrder(color));
}

void CVertexBufferReadWrite::setSpecular(uint32 index, CRGBA color)
{
    if (!isBound())
        return;
    REQUIRE(_Parent->hasValueEx(CVertexBuffer::SecondaryColor), "_Parent->_Flags & CVertexBuffer::SecondaryColorFlag")
    REQUIRE(_Parent->_Type[CVertexBuffer::SecondaryColor] == CVertexBuffer::UChar4,
            "_Parent->_Type[CVertexBuffer::SecondaryColor]==CVertexBuffer::UChar4")
    store(CVertexBuffer::SecondaryColor, index, toStoredOrder(color));
}

void CVertexBufferReadWrite::setTexCoord(uint32 index, uint32 stage, const CUV &uv)
{
    if (!isBound())
        return;
    // Checked before the stage is added to TexCoord0, since the sum indexes _Type and _Offset. A
    // stage that is too large would otherwise land on the slot of another value.
    REQUIRE(stage < CVertexBuffer::MaxStage, "stage<CVertexBuffer::MaxStage")
    const auto set = CVertexBuffer::TValue(CVertexBuffer::TexCoord0 + stage);
    REQUIRE(_Parent->hasValueEx(set), "_Parent->_Flags & (CVertexBuffer::TexCoord0Flag<<stage)")
    REQUIRE(_Parent->_Type[set] == CVertexBuffer::Float2,
            "_Parent->_Type[CVertexBuffer::TexCoord0+stage]==CVertexBuffer::Float2")
    store(set, index, uv);
}

void CVertexBufferReadWrite::setWeight(uint32 index, uint32 wgt, float value)
{
    if (!isBound())
        return;
    // The limit is the number of weights this buffer has: with two weights, wgt 2 is refused. The
    // weights lie side by side as floats in one slot, so wgt 1 is written 4 bytes into it.
    REQUIRE(wgt < _Parent->getNumWeight(), "wgt<CVertexBuffer::MaxWeight")
    REQUIRE(_Parent->hasValueEx(CVertexBuffer::Weight), "_Parent->_Flags & (CVertexBuffer::WeightFlag)")
    store(CVertexBuffer::Weight, index, value, wgt * sizeof(float));
}

void CVertexBufferReadWrite::setPaletteSkin(uint32 index, CPaletteSkin palette)
{
    if (!isBound())
        return;
    // Compared with the whole mask instead of tested for nonzero, so that every bit of the flag
    // must be set.
    REQUIRE((_Parent->_Flags & CVertexBuffer::PaletteSkinFlag) == CVertexBuffer::PaletteSkinFlag,
            "(_Parent->_Flags & CVertexBuffer::PaletteSkinFlag) == CVertexBuffer::PaletteSkinFlag")
    REQUIRE(_Parent->_Type[CVertexBuffer::PaletteSkin] == CVertexBuffer::UChar4,
            "_Parent->_Type[CVertexBuffer::PaletteSkin]==CVertexBuffer::UChar4")
    store(CVertexBuffer::PaletteSkin, index, palette);
}

void CVertexBufferReadWrite::setValueFloat3Ex(CVertexBuffer::TValue valueId, uint32 index, const CVector &value)
{
    if (!isBound())
        return;
    // Comes first because valueId indexes the arrays below. The cast to unsigned turns a negative
    // value into a large one, which is refused too.
    REQUIRE(uint32(valueId) < CVertexBuffer::NumValue, "valueId<CVertexBuffer::NumValue")
    REQUIRE(_Parent->hasValueEx(valueId), "_Parent->_Flags & (1<<(uint)valueId)")
    const CVertexBuffer::TType type = _Parent->_Type[valueId];
    // A Float4 slot is accepted as well. Only its first three components are written, and the
    // fourth keeps what it held.
    REQUIRE(type == CVertexBuffer::Float4 || type == CVertexBuffer::Float3,
            "(_Parent->_Type[valueId]==CVertexBuffer::Float4)||(_Parent->_Type[valueId]==CVertexBuffer::Float3)")
    store(valueId, index, value);
}

} // namespace KV3D
