#pragma once

#include "wyx/3d/driver/driver_buffer.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/uv.h"
#include "wyx/misc/math/vector.h"

#include <array>
#include <string>
#include <type_traits>

namespace KV3D
{

class CVertexBufferRead;
class CVertexBufferReadWrite;

/// The matrices that a vertex's four weights apply to.
struct CPaletteSkin
{
    std::array<uint8, 4> MatrixId{};
};

/// Vertices of up to sixteen typed values, packed in slot order without padding.
class CVertexBuffer : public CDriverBuffer
{
public:
    /// The slots. The type is fixed so that a number read or computed beyond the last slot is still a value of it,
    /// which the checks can refuse.
    enum TValue : uint8
    {
        Position,
        Normal,
        TexCoord0,
        TexCoord1,
        TexCoord2,
        TexCoord3,
        TexCoord4,
        TexCoord5,
        TexCoord6,
        TexCoord7,
        PrimaryColor,
        SecondaryColor,
        Weight,
        PaletteSkin,
        Fog,
        Empty
    };

    enum TType : uint8
    {
        Double1,
        Float1,
        Short1,
        Double2,
        Float2,
        Short2,
        Double3,
        Float3,
        Short3,
        Double4,
        Float4,
        Short4,
        UChar4
    };

    enum TVertexColorFormat : uint8
    {
        RGBA,
        BGRA
    };

    static constexpr uint32 NumValue = 16;
    static constexpr uint32 MaxStage = 8;
    static constexpr uint32 MaxWeight = 4;

    static constexpr uint16 PositionFlag = 0x0001;
    static constexpr uint16 NormalFlag = 0x0002;
    static constexpr uint16 TexCoord0Flag = 0x0004; ///< Shifted left by the number of the set.
    static constexpr uint16 TexCoord1Flag = 0x0008;
    static constexpr uint16 TexCoord2Flag = 0x0010;
    static constexpr uint16 PrimaryColorFlag = 0x0400;
    static constexpr uint16 SecondaryColorFlag = 0x0800;
    static constexpr uint16 WeightFlag = 0x1000;
    static constexpr uint16 PaletteSkinFlag = 0x3000; ///< Includes the weights.
    static constexpr uint16 FogFlag = 0x4000;
    static constexpr uint16 EmptyFlag = 0x8000;

    using TUVRouting = std::array<uint8, MaxStage>;

    /// The slots in the order in which drivers enumerate them.
    static TValue getValueIdByOrder(uint32 order);
    static uint32 getTypeSize(TType type);
    static uint32 getNumComponents(TType type);

    explicit CVertexBuffer(std::string name = {});
    /// Copies take the data from wherever it lives, but not the name.
    CVertexBuffer(const CVertexBuffer &vb);
    CVertexBuffer &operator=(const CVertexBuffer &vb);
    void copyVertices(CVertexBuffer &dest) const;

    // Format. A change leaves no vertex in use.

    /// The flagged slots with their default types.
    bool setVertexFormat(uint32 flags);
    /// Any layout: clear, add each value, then `initEx`.
    void clearValueEx();
    void addValueEx(TValue valueId, TType type);
    void initEx();

    uint16 getVertexFormat() const { return _Flags; }
    /// False for a number beyond the last slot.
    bool hasValueEx(TValue valueId) const { return valueId < NumValue && (_Flags >> valueId & 1) != 0; }
    TType getValueType(uint32 value) const;
    uint32 getVertexSize() const { return _ElementSize; }
    uint32 getNumWeight() const;
    /// One more than the highest set present.
    uint32 getNumTexCoordUsed() const;
    void dumpFormat() const;

    /// Offsets inside a vertex. The value must be present.
    uint32 getNormalOff() const;
    uint32 getTexCoordOff(uint32 stage = 0) const;
    uint32 getColorOff() const;
    uint32 getSpecularOff() const;
    uint32 getValueOffEx(TValue valueId) const;

    /// The set of texture coordinates that feeds each stage.
    const TUVRouting &getUVRouting() const { return _UVRouting; }
    void setUVRouting(uint32 stage, uint8 set) { _UVRouting.at(stage) = set; }

    /// Converts the stored colours. False, with nothing done, while the buffer is resident.
    bool setVertexColorFormat(TVertexColorFormat format);
    TVertexColorFormat getVertexColorFormat() const { return _VertexColorFormat; }

    // Content

    /// Keeps the vertices and never shrinks the capacity.
    void setNumVertices(uint32 count) { setCount(count); }
    uint32 getNumVertices() const { return _Count; }
    void deleteAllVertices() { deleteAll(); }

    /// A `last` of 0 stands for the count. Only the outermost lock may have a range.
    void lock(CVertexBufferReadWrite &accessor, uint32 first = 0, uint32 last = 0);
    void lock(CVertexBufferRead &accessor, uint32 first = 0, uint32 last = 0) const;

    // Files. Bad data throws EStream.

    void serial(KVMISC::IStream &stream);
    /// Format and count. Reading leaves that many vertices of zeros.
    void serialHeader(KVMISC::IStream &stream);
    void serialSubset(KVMISC::IStream &stream, uint32 vertexStart, uint32 vertexEnd);

private:
    template <bool Writable>
    friend class CVertexAccessor;
    friend class CVertexBufferReadWrite;

    static const CKind Kind;

    static TType getDefaultType(uint32 value);

    void resetTypes();
    void setWeightCount(uint32 count);
    void serialFormat(KVMISC::IStream &stream, uint32 version);
    void allocateStoredVertices(KVMISC::IStream &stream, uint32 count);
    void serialVertices(KVMISC::IStream &stream, uint8 *vertices, uint32 count) const;
    void serialOldV1Minus(KVMISC::IStream &stream, uint32 version);

    uint16 _Flags = 0;
    std::array<TType, NumValue> _Type{};
    std::array<uint16, NumValue> _Offset{};
    TUVRouting _UVRouting{0, 1, 2, 3, 4, 5, 6, 7};
    TVertexColorFormat _VertexColorFormat = RGBA;
};

/// Holds one lock of a vertex buffer until it is unlocked, bound again or destroyed. Vertex numbers are not checked.
/// The pointers are null for a value that the format lacks, and only aligned if no `Short1` or `Short3` is in use.
/// An accessor that holds no lock reports each use, answers null and writes nothing.
template <bool Writable>
class CVertexAccessor
{
    template <class T>
    using TPointer = std::conditional_t<Writable, T *, const T *>;

public:
    CVertexAccessor() = default;
    CVertexAccessor(const CVertexAccessor &) = delete;
    CVertexAccessor &operator=(const CVertexAccessor &) = delete;
    ~CVertexAccessor() { unlock(); }

    void unlock()
    {
        if (_Parent)
            _Parent->unlock(_First, _Last);
        _Parent = nullptr;
        _First = _Last = 0;
    }

    const CVertexBuffer *getParent() const { return _Parent; }

    TPointer<KVMISC::CVector> getVertexCoordPointer(uint32 index = 0) const
    {
        return reinterpret_cast<TPointer<KVMISC::CVector>>(getAddress(index, 0));
    }
    TPointer<KVMISC::CVector> getNormalCoordPointer(uint32 index = 0) const
    {
        return getValuePointer<KVMISC::CVector>(CVertexBuffer::Normal, index);
    }
    TPointer<KVMISC::CUV> getTexCoordPointer(uint32 index = 0, uint32 stage = 0) const
    {
        if (stage >= CVertexBuffer::MaxStage)
            return nullptr;
        return getValuePointer<KVMISC::CUV>(CVertexBuffer::TValue(CVertexBuffer::TexCoord0 + stage), index);
    }
    /// The stored bytes: red and blue are exchanged in a `BGRA` buffer.
    TPointer<KVMISC::CRGBA> getColorPointer(uint32 index = 0) const
    {
        return getValuePointer<KVMISC::CRGBA>(CVertexBuffer::PrimaryColor, index);
    }
    TPointer<KVMISC::CRGBA> getSpecularPointer(uint32 index = 0) const
    {
        return getValuePointer<KVMISC::CRGBA>(CVertexBuffer::SecondaryColor, index);
    }
    TPointer<float> getWeightPointer(uint32 index = 0, uint32 wgt = 0) const
    {
        kvassertAs(wgt < CVertexBuffer::MaxWeight, "wgt<CVertexBuffer::MaxWeight");
        const auto weights = getValuePointer<float>(CVertexBuffer::Weight, index);
        return weights ? weights + wgt : nullptr;
    }
    TPointer<CPaletteSkin> getPaletteSkinPointer(uint32 index = 0) const
    {
        const auto palette = getValuePointer<CPaletteSkin>(CVertexBuffer::PaletteSkin, index);
        return palette && _Parent->hasValueEx(CVertexBuffer::Weight) ? palette : nullptr;
    }

    /// Any slot, seen as a `T`.
    template <class T>
    TPointer<T> getValuePointer(CVertexBuffer::TValue valueId, uint32 index = 0) const
    {
        if (!isBound() || !_Parent->hasValueEx(valueId))
            return nullptr;
        return reinterpret_cast<TPointer<T>>(getAddress(index, _Parent->_Offset[valueId]));
    }

protected:
    friend class CVertexBuffer;

    /// Reports an accessor that holds no lock, whose pointers are all null.
    bool isBound() const
    {
        kvassert(_Parent);
        return _Parent != nullptr;
    }

    /// Null while unbound, and for a buffer that has no vertices.
    uint8 *getAddress(uint32 index, uint32 offset) const
    {
        if (!isBound())
            return nullptr;
        kvassert(_Parent->checkLockedBuffer());
        uint8 *vertices = _Parent->_LockedBuffer;
        return vertices ? vertices + size_t{index} * _Parent->getVertexSize() + offset : nullptr;
    }

    const CVertexBuffer *_Parent = nullptr;
    uint32 _First = 0;
    uint32 _Last = 0;
};

class CVertexBufferRead : public CVertexAccessor<false>
{
public:
    CVertexBufferRead() = default;
    explicit CVertexBufferRead(const CVertexBuffer &buffer) { buffer.lock(*this); }
};

/// A setter whose value is absent or of another type reports that and writes nothing, as does one without a lock.
class CVertexBufferReadWrite : public CVertexAccessor<true>
{
public:
    CVertexBufferReadWrite() = default;
    explicit CVertexBufferReadWrite(CVertexBuffer &buffer) { buffer.lock(*this); }

    void touchVertices(uint32 first, uint32 last);

    void setVertexCoord(uint32 index, const KVMISC::CVector &position);
    void setVertexCoord(uint32 index, float x, float y, float z) { setVertexCoord(index, {x, y, z}); }
    void setNormalCoord(uint32 index, const KVMISC::CVector &normal);
    /// These two follow the buffer's colour format.
    void setColor(uint32 index, KVMISC::CRGBA color);
    void setSpecular(uint32 index, KVMISC::CRGBA color);
    void setTexCoord(uint32 index, uint32 stage, const KVMISC::CUV &uv);
    void setTexCoord(uint32 index, uint32 stage, float u, float v) { setTexCoord(index, stage, {u, v}); }
    void setWeight(uint32 index, uint32 wgt, float value);
    void setPaletteSkin(uint32 index, CPaletteSkin palette);
    /// Also for the first three floats of a `Float4`.
    void setValueFloat3Ex(CVertexBuffer::TValue valueId, uint32 index, const KVMISC::CVector &value);
    void setValueFloat3Ex(CVertexBuffer::TValue valueId, uint32 index, float x, float y, float z)
    {
        setValueFloat3Ex(valueId, index, {x, y, z});
    }

private:
    template <class T>
    void store(uint32 valueId, uint32 index, const T &value, uint32 offset = 0);
    KVMISC::CRGBA toStoredOrder(KVMISC::CRGBA color) const;
};

} // namespace KV3D
