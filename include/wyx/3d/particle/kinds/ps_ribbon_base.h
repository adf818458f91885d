#pragma once

#include "wyx/3d/particle/kinds/ps_particle.h"
#include "wyx/misc/math/vector.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace KV3D
{

class CIndexBuffer;
class CVertexBuffer;
class IDriver;

/// What the trail kinds offer beyond a particle kind.
struct CPSTailParticle
{
    virtual ~CPSTailParticle() = default;

    /// Kinds without fading ignore it.
    virtual void enableColorFading(bool enabled) = 0;
    virtual bool isColorFadingEnabled() const = 0;
    /// At least 1; a count that the kind cannot draw is refused. Rebuilds the trails of the current particles from
    /// their positions.
    virtual void setTailNbSeg(uint32 nbSegs) = 0;
    virtual uint32 getTailNbSeg() const = 0;
};

/// The base of the trail kinds. It keeps, for every particle, a ring of its last `_NbSegs` + 2 positions, taken
/// `_SegDuration` seconds apart, and one table of the dates of those samples for all particles; when drawing it
/// turns a ring into a polyline of points spaced evenly in time or in length. A located in closed-form motion keeps
/// no ring: the kinds ask it for past positions instead.
class CPSRibbonBase : public CPSParticle, public CPSTailParticle
{
public:
    /// A vertex and an index buffer shared by every trail of one vertex count and format.
    struct CVBnPB
    {
        std::unique_ptr<CVertexBuffer> VB;
        std::unique_ptr<CIndexBuffer> PB;
    };
    /// The buffers of one format, by vertex count of a trail, kept for the next draws of that count. A trail drawn at
    /// a level of detail that changes with the distance asks for one pair for each count it meets, so a cache keeps
    /// at most `MaxVertices` vertices: a pair that would take it beyond drops those kept before.
    class CVBCache
    {
    public:
        /// The largest pair that a trail within 16-bit indexes asks for.
        static constexpr uint32 MaxVertices = 1 << 16;

        /// The pair of `key`, or null.
        CVBnPB *find(uint32 key);
        /// A new pair for `key`, whose buffers the caller fills with `vertices` vertices.
        CVBnPB &add(uint32 key, uint32 vertices);

    private:
        std::map<uint32, CVBnPB> _Entries;
        uint32 _Vertices = 0;
    };

    /// The vertices that the caches of every trail kind keep, in all.
    static uint64 getNumCachedVertices() { return _CachedVertices; }

    /// The numbers are stored in files.
    enum TRibbonMode : sint32
    {
        VariableLength = 0,
        FixedLength = 1,
        RibbonModeLast = 2
    };
    enum TInterpolationMode : sint32
    {
        Linear = 0,
        Hermitte = 1,
        InterpModeLast = 2
    };

    /// The most segments a trail may have: the two vertices of each of its points stay within one 16-bit index
    /// buffer. Files hold no more.
    static constexpr uint32 MaxNbSegs = 32767;
    /// The most samples that the rings of one trail hold, room times ring size: as much memory as any stream lets its
    /// records unfold to. The segment count refuses what its located's room leaves no room for, and the located a room
    /// that its trails' counts leave none for.
    static constexpr uint64 MaxRingSamples = (16 << 20) / 12;
    /// Whether the rings of `nbSegs` segments for `room` particles stay within MaxRingSamples.
    static bool fitsRings(uint32 room, uint32 nbSegs) { return uint64{room} * (uint64{nbSegs} + 2) <= MaxRingSamples; }

    CPSRibbonBase();

    /// The particle's record, then version 3: modes, segments, sample interval, the length (before version 3 in
    /// fixed-length mode only), the far ratio (version 1) and the sample matrix mode (version 2). An unknown
    /// interpolation is kept: its trails take no point and draw nothing. Throws EInvalidDataStream for a count or
    /// another mode out of range or a count whose rings its owner's room leaves no room for (fitsRings), and
    /// EStreamOverflow when the rings of the owner's particles would take more memory than the stream grants.
    void serial(IStream &stream) override;

    /// In the located's units; greater than 0.
    void setRibbonLength(float length);
    float getRibbonLength() const { return _RibbonLength; }
    void setRibbonMode(TRibbonMode mode);
    TRibbonMode getRibbonMode() const { return _RibbonMode; }
    void setInterpolationMode(TInterpolationMode mode);
    TInterpolationMode getInterpolationMode() const { return _InterpolationMode; }
    /// Seconds between two stored samples.
    void setSegDuration(float duration) { _SegDuration = duration; }
    float getSegDuration() const { return _SegDuration; }
    /// The basis in which samples are kept; `PSMatrixModeCount` follows the owner's. Other values are refused.
    void setSampleMatrixMode(sint32 mode);
    sint32 getSampleMatrixMode() const { return _SampleMatrixMode; }
    /// The share of the segments drawn at the far end of the LOD range.
    void setSegsRatioAtFar(float ratio) { _FarSegRatio = ratio; }
    float getSegsRatioAtFar() const { return _FarSegRatio; }

    void setTailNbSeg(uint32 nbSegs) override;
    uint32 getTailNbSeg() const override { return _NbSegs; }

    /// Samples in the simulation pass; draws in the pass that the material asks for.
    void step(PSPass pass) override;
    void draw(bool opaque) override;

    void newElement(const CPSEmitterSnapshot &emitter) override;
    using CPSLocatedBindable::deleteElement;
    void deleteElement(uint32 index) override;
    void resize(uint32 size) override;
    uint32 getMaxOwnerSize() const override { return uint32(std::min<uint64>(0xffff, MaxRingSamples / (_NbSegs + 2))); }
    /// A located in closed-form motion says so once it has bound the trail, which otherwise keeps samples.
    void setOwner(CPSLocated *located) override;
    void motionTypeChanged(bool parametric) override;
    void systemDateChanged() override;
    void ownerSystemChanged() override;
    /// Samples kept in the user basis need the system's user matrix.
    bool usesUserMatrix() const override { return _SampleMatrixMode == PSUserBasis; }
    /// Throws EInvalidDataStream when the rings do not match the owner's particles.
    void checkRead(const IStream &stream) const override;

    /// Takes this step's sample of every particle; the simulation pass calls it. The sample is dated by the system's
    /// date, which its step has already advanced, or outside a step by the date plus the step's elapsed time.
    void updateGlobals();
    /// The drawn segment count, duration and length for the system's distance; before any `computeRibbon`.
    void updateLOD();
    /// Writes the `_LODNbSegs` + 1 points of the trail of particle `index`, newest first, `stride` bytes apart. An
    /// interpolation that no walk knows reports and writes nothing.
    void computeRibbon(uint32 index, CVector *dest, uint32 stride);
    /// Whether the trails of the owner's particles take their points: not under a stored interpolation that no walk
    /// knows, nor from rings that do not hold every particle. The kinds draw nothing of a trail that takes none, so
    /// that nothing left in the buffers and tables that all trails share is shown.
    bool takesPoints() const;

    /// The matrix that takes stored samples to the world.
    const CMatrix &getSampleToWorldMatrix() const;

    uint32 getLODNbSegs() const { return _LODNbSegs; }
    float getLODSegDuration() const { return _LODSegDuration; }
    bool isParametric() const { return _Parametric; }
    const std::vector<float> &getSampleDates() const { return _SampleDates; }

protected:
    void computeLinearRibbon(uint32 index, CVector *dest, uint32 stride);
    void computeHermitteRibbon(uint32 index, CVector *dest, uint32 stride);
    void computeLinearCstSizeRibbon(uint32 index, CVector *dest, uint32 stride);
    void computeHermitteCstSizeRibbon(uint32 index, CVector *dest, uint32 stride);

    /// Draws `count` trails, one particle in `srcStep` (16.16) of the owner's.
    virtual void displayRibbons(uint32 count, uint32 srcStep) = 0;
    /// What every trail draw starts with: the samples' frame becomes the driver's model matrix, and `count`
    /// particles are counted as drawn. Returns the driver.
    IDriver &beginTrailDraw(uint32 count);

    /// What the colour set-up of the trail kinds depends on, as three bits from bit 0: the system's global colour
    /// is in use (an attenuation scheme, or a user colour that is not white), the kind asks for the lit colour,
    /// the system forces it.
    uint8 getColorStateBits() const;

    /// The particle part of the oldest trail records: its version, the whole bindable record, then the automatic
    /// level-of-detail flag from version 2; these records hold no lit global colour.
    void readOldParticleHeader(IStream &stream);
    /// The segment count of an old record, without touching the rings.
    void setOldSegmentCount(uint32 nbSegs);

    /// Charges the rings that `_NbSegs` gives the owner's capacity to what `stream` may unfold to, before they are
    /// built. Where the stream's other records have taken that, a capacity whose rings any record may unfold to is
    /// charged only for the particles read, the others' rings coming with them.
    void claimRings(IStream &stream) const;

    void resetSingleRibbon(uint32 index, const CVector &pos);
    void resetFromOwner();
    /// Lays the rings out anew for the owner's particles and starts each one's at its position. Needs the owner.
    void rebuildRings();
    void dupRibbon(uint32 dest, uint32 src);
    void resetSampleDates();

    /// The positions of particle `index` of a located in closed-form motion at the dates that the trail spans up to
    /// `date`, newest first like `computeRibbon`, written `stride` bytes apart.
    void computeParametricRibbon(uint32 index, float date, CVector *dest, uint32 stride) const;
    /// The mode in which samples are kept, and the matrix from the owner's basis to it (null when the same).
    PSMatrixMode getSampleMode() const;
    const CMatrix *getOwnerToSampleMatrix() const;

    /// The points of the trail that a draw at `date` shows: from the located's motion where it is closed-form, else
    /// from the samples.
    void computeTrailPoints(uint32 index, float date, CVector *dest, uint32 stride)
    {
        if (_Parametric)
            computeParametricRibbon(index, date, dest, stride);
        else
            computeRibbon(index, dest, stride);
    }

    uint32 _NbSegs = 8;
    float _SegDuration = 0.02f;
    bool _Parametric = false;
    uint32 _LODNbSegs = 0;
    float _LODSegDuration = 0.02f;
    float _LODSegLength = 0.125f;

private:
    template <bool Hermite>
    void computeTimeRibbon(uint32 index, CVector *dest, uint32 stride);
    template <bool Hermite>
    void computeLengthRibbon(uint32 index, CVector *dest, uint32 stride);
    /// Tells the owner's system that this trail has started or stopped using its user matrix.
    void countUserMatrixUse(bool usedBefore);
    /// Makes room in the rings for `count` particles at least, keeping those there.
    void growRings(uint32 count);
    /// Whether the rings have room for particle `index`, in as many slots as `_NbSegs` asks.
    bool holdsRing(uint32 index) const
    {
        return index < _RingCapacity && size_t{_RingCapacity} * (_NbSegs + 2) <= _SamplePositions.size();
    }

    static uint64 _CachedVertices;

    std::vector<float> _SampleDates;
    uint32 _HeadIndex = 0;
    sint32 _SampleMatrixMode = PSMatrixModeCount;
    /// Sample slot by slot: slot k of particle n is at k * _RingCapacity + n. The sampling writes one slot of every
    /// ring, which then lie side by side, and the drawing walks each slot's row in the order of the particles.
    std::vector<CVector> _SamplePositions;
    /// The particles that the rings have room for, and the owner's room, up to which they grow as its particles come.
    uint32 _RingCapacity = 0;
    uint32 _MaxRings = 0;
    float _LastSampleDate = 0;
    TRibbonMode _RibbonMode = VariableLength;
    TInterpolationMode _InterpolationMode = Hermitte;
    float _RibbonLength = 1;
    float _SegLength = 0.125f;
    float _FarSegRatio = 1;
};

} // namespace KV3D
