#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/math/vec2.h"

#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace KV3D
{

/// The waves of a pool, as an application sees them. Positions are in the world.
class UWaterHeightMap
{
public:
    virtual ~UWaterHeightMap() = default;

    /// The side of a cell, in metres.
    virtual float getUnitSize() const = 0;
    /// Starts a ring-shaped wave. The radius is in cells. A strength that is not a finite number does nothing.
    virtual void perturbate(const KVMISC::CVec2 &position, float strength, float radius) = 0;
    /// A value that is not a finite number does nothing.
    virtual void setPointHeight(const KVMISC::CVec2 &position, float value) = 0;
    /// 0 outside the part that is simulated.
    virtual float sampleHeight(const KVMISC::CVec2 &position) const = 0;
};

/// Simulates a square window of an endless grid of heights. The buffers are twice as wide as the window, so that
/// cells are moved only when its corner crosses a multiple of its size.
///
/// A step takes one propagation period: its first half computes the next state row by row, and its second half
/// smooths it. Disturbances are written to that next state, so one in a row that is still to be computed is lost.
class CWaterHeightMap : public UWaterHeightMap, public CRefCount
{
public:
    /// The largest size that a file may ask for.
    static constexpr uint32 MaxStoredSize = 2048;

    void setName(std::string name) { _Name = std::move(name); }
    const std::string &getName() const { return _Name; }
    /// Cells a side, above 4. Calms the water. Throws std::length_error or std::bad_alloc where the grids cannot be
    /// held, and then leaves the pool as it was.
    void setSize(uint32 size);
    uint32 getSize() const { return _Size; }
    void setUnitSize(float size) { _UnitSize = size; }
    float getUnitSize() const override { return _UnitSize; }
    /// What is left of a wave after a step, from 0 up to 1.
    void setDamping(float damping);
    float getDamping() const { return _Damping; }
    /// Of a cell against each of its four neighbours.
    void setFilterWeight(float weight) { _FilterWeight = weight; }
    float getFilterWeight() const { return _FilterWeight; }
    /// In seconds. Calms the water.
    void setPropagationPeriod(float period);
    float getPropagationPeriod() const { return _PropagationTime; }

    /// Random waves: one each `period` seconds, or at each `advance` for 0; with `border`, from the window's edges.
    void setWaveParams(float intensity, float period, uint32 radius, bool border);
    void setWavesEnabled(bool on) { _WavesEnabled = on; }
    bool getWavesEnabled() const { return _WavesEnabled; }

    /// The cell of the window's corner. It moves there at the end of the step.
    void requestUserPos(sint32 x, sint32 y) { _NewUserPos = {x, y}; }
    void getAppliedUserPos(sint32 &x, sint32 &y) const;

    /// At most one step, however long the time.
    void advance(float seconds);

    void perturbate(sint32 x, sint32 y, sint32 radius, float intensity) { perturbateCell({x, y}, radius, intensity); }
    void perturbate(const KVMISC::CVec2 &position, float strength, float radius) override;
    void setPointHeight(sint32 x, sint32 y, float value);
    void setPointHeight(const KVMISC::CVec2 &position, float value) override;
    float sampleHeight(const KVMISC::CVec2 &position) const override;

    /// The settings only.
    void serial(IStream &stream);

private:
    /// Wide enough for sums and differences of any two positions.
    struct CCell
    {
        sint64 X = 0;
        sint64 Y = 0;

        CCell operator-(const CCell &other) const { return {X - other.X, Y - other.Y}; }
        bool operator==(const CCell &) const = default;
    };

    using TBuffer = std::vector<float>;

    TBuffer &getNext() { return _Maps[(_CurrMap + 1) % 3]; }
    const TBuffer &getPrevious() const { return _Maps[(_CurrMap + 2) % 3]; }
    sint64 getStride() const { return 2 * sint64{_Size}; }
    /// The grid cell at the start of the buffers, for a window with that corner.
    CCell getOrigin(const CCell &corner) const;
    /// Of a grid cell that lies in the buffers.
    size_t getIndex(const CCell &cell) const;
    bool checkSize() const;

    void propagateSlice(float start, float end);
    void propagate(sint32 firstRow, sint32 endRow);
    void filter(sint32 firstRow, sint32 endRow);
    void rotateBuffers();
    void emitWaves(float seconds);
    sint32 countDueWaves(float seconds);
    void perturbateCell(const CCell &center, sint64 radius, float intensity);
    /// In turn, as perturbateCell for each.
    void perturbateCells(std::span<const CCell> centres, sint64 radius, float intensity);

    // These take positions in the buffers.
    void updateUserPos();
    void clearWindowBorder(TBuffer &buffer) const;
    void clearArea(TBuffer &buffer, const CCell &corner, sint64 width, sint64 height) const;
    void clearRectInAllBuffers(const CCell &corner, sint64 width, sint64 height);
    void makeCpy(TBuffer &buffer, const CCell &to, const CCell &from, sint64 width, sint64 height) const;

    std::string _Name;
    bool _WavesEnabled = false;
    float _Damping = 0.97f;
    float _FilterWeight = 4;
    float _UnitSize = 0.6f;
    float _WaveIntensity = 0;
    float _WavePeriod = 0;
    uint32 _WaveImpulsionRadius = 3;
    bool _BorderWaves = true;
    float _EmitTime = 0;
    /// Within the present step.
    float _ElapsedTime = 0;
    float _PropagationTime = 0.1f;
    CCell _UserPos;
    CCell _NewUserPos;
    std::array<TBuffer, 3> _Maps;
    /// The latest whole state.
    uint8 _CurrMap = 0;
    uint32 _Size = 0;
};

} // namespace KV3D
