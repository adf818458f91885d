#pragma once

#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/particle/makers/ps_value_traits.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/misc/stream/streamable.h"

#include <memory>
#include <string_view>

namespace KV3D
{

class CPSLocated;
struct CPSEmitterSnapshot;

/// The input that a maker reads from each particle. Stored as a sint32.
enum TInputKind : sint32
{
    inputAge,              ///< normalised age; grows past 1 in a located that lasts forever
    inputPosition,         ///< length of the position
    inputInvMass,          ///< inverse mass
    inputSpeed,            ///< length of the speed
    inputRandom,           ///< a uniform draw in [0, 1], both ends included
    inputUserParam,        ///< one user parameter of the owner system
    inputLOD,              ///< |d|, at most 1, d being the depth along the system's LOD vector
    inputSquareLOD,        ///< d × d, at most 1
    inputClampedLOD,       ///< d, at most 1; 1 behind the viewer
    inputClampedSquareLOD, ///< d × d, at most 1; 1 behind the viewer
};

/// A maker's choice of input.
struct CPSMakerInput
{
    TInputKind Kind = inputAge;
    /// Which of the system's four user parameters feeds `inputUserParam`; meaningless for the other kinds.
    uint32 UserParamIndex = 0;

    bool operator==(const CPSMakerInput &) const = default;
};

/// The untyped base of every attribute maker.
class CPSAttribMakerBase : public KVMISC::IStreamable
{
public:
    /// The name of the value type, as tools and stored data know it.
    virtual std::string_view getValueTypeName() const = 0;
};

/// Computes one attribute (a colour, a size, an angle, an index, a plane basis, a lifetime, a mass) for the particles
/// of a located. An owner holds its scheme as a std::unique_ptr and destroys it when it is replaced.
///
/// The batch operations write one whole T at `tab`, `tab` + `stride` and so on; `tab` need not be aligned, and the
/// caller provides every entry written. The source step is 16.16 fixed point: 0x10000 reads every particle, and value k
/// of a run comes from particle ((`startIndex` + k) × `srcStep`) >> 16.
///
/// Makers with memory (`hasMemory`) keep one value per particle: their owner reports each birth, death and change of
/// capacity, and only to them.
template <class T>
class CPSAttribMaker : public CPSAttribMakerBase
{
public:
    explicit CPSAttribMaker(float cycleCount = 1.f) : _CycleCount(cycleCount) {}

    /// A new maker of the same class and settings, with copies of the makers it holds.
    virtual std::unique_ptr<CPSAttribMaker<T>> clone() const = 0;

    /// Class version 1, then the cycle count.
    void serial(KVMISC::IStream &stream) override
    {
        stream.serialClassVersion(1);
        stream.serial(_CycleCount);
    }

    std::string_view getValueTypeName() const override { return CPSValueTraits<T>::TypeName; }

    // One particle

    /// The value at an input in [0, 1], without cycles. Makers that keep or combine values have none: this reports and
    /// gives T's default.
    virtual T get(float input) const
    {
        (void)input;
        kvassert(0);
        return T{};
    }
    /// The value of a particle being born. The snapshot's located must be set.
    virtual T get(const CPSEmitterSnapshot &emitter) const = 0;
    /// The value of particle `index` of `loc`, which may be the particle that `loc` is creating and does not count
    /// yet.
    virtual T get(CPSLocated *loc, uint32 index) const = 0;

    // Runs of particles

    /// `numAttrib` values, one at each stride. Returns where the caller reads them: `tab`, or, when `allowOwnTable`
    /// is set, possibly values the maker holds, packed at the size of T and valid until the maker next changes.
    /// `forceClamp` limits the cycled input to 1 whatever the maker's clamp setting.
    virtual const void *make(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
                             bool allowOwnTable, uint32 srcStep, bool forceClamp) const = 0;
    /// Each value at four consecutive strides.
    virtual void make4(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
                       uint32 srcStep) const = 0;
    /// Each value at `nbReplicate` consecutive strides; `nbReplicate` is above 1.
    virtual void makeN(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
                       uint32 nbReplicate, uint32 srcStep) const = 0;

    // Bounds of the values the maker can produce; T's default where a maker does not know them.

    virtual T getMinValue() const { return T{}; }
    virtual T getMaxValue() const { return T{}; }

    // Input and clamping, for makers that read an input

    virtual bool hasSelectableInput() const { return false; }
    virtual void setInput(const CPSMakerInput &input) { (void)input; }
    virtual CPSMakerInput getInput() const { return {}; }
    virtual bool supportsClamping() const { return false; }
    virtual void setClamping(bool clamp) { (void)clamp; }
    virtual bool getClamping() const { return false; }

    // Per-particle bookkeeping, called only when `hasMemory` is true

    bool hasMemory() const { return _HasMemory; }
    /// Whether the values kept for each particle are `count`, the owner's particles, in tables that take the
    /// `capacity` particles the owner has room for, down to the makers it holds; always for a maker without memory.
    /// Read checks ask it, since a file may give any table.
    virtual bool holdsValuesFor(uint32 count, uint32 capacity = 0) const
    {
        (void)count;
        (void)capacity;
        return true;
    }
    virtual void deleteElement(uint32 index)
    {
        (void)index;
        kvassert(false);
    }
    virtual void newElement(const CPSEmitterSnapshot &emitter)
    {
        (void)emitter;
        kvassert(false);
    }
    /// `size` is the owner's particle count, at most `capacity`, which is below 65536.
    virtual void resize(uint32 capacity, uint32 size)
    {
        (void)capacity;
        (void)size;
        kvassert(false);
    }

    /// The byte order of the colours the maker produces; makers that hold others pass it on.
    virtual void setColorFormat(CVertexBuffer::TVertexColorFormat format) { (void)format; }

protected:
    CPSAttribMaker(const CPSAttribMaker &) = default;
    CPSAttribMaker &operator=(const CPSAttribMaker &) = default;

    /// How many times the input range 0 to 1 runs through the maker's function.
    float _CycleCount;
    /// Set by the constructors of the makers that keep or combine per-particle values.
    bool _HasMemory = false;
};

extern template class CPSAttribMaker<float>;
extern template class CPSAttribMaker<sint32>;
extern template class CPSAttribMaker<uint32>;
extern template class CPSAttribMaker<CRGBA>;
extern template class CPSAttribMaker<CPlaneBasis>;

/// The record of a value that a scheme may replace: a bool telling whether `scheme` is set, then the scheme as a
/// polymorphic pointer, or `value`. Reading deletes the scheme held before, also when the record holds the value.
template <class T>
void serialSchemeOrValue(KVMISC::IStream &stream, std::unique_ptr<CPSAttribMaker<T>> &scheme, T &value)
{
    bool hasScheme = scheme != nullptr;
    stream.serial(hasScheme);
    // A scheme kept over a record of the value would go on giving the values instead of it.
    if (stream.isReading())
        scheme.reset();
    if (hasScheme)
        stream.serialPolymorphicPtr(scheme);
    else
        stream.serial(value);
}

} // namespace KV3D
