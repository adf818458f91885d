#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/vector.h"

#include <array>
#include <span>
#include <vector>

namespace KV3D
{

/// Where the corners of a trail were at regular dates, interpolated from where they were seen in each frame.
/// Row 0 is the present, row 1 the last multiple of the slice time, and each further row one slice earlier.
class CTrailHistory
{
public:
    /// Keeps the history when the sizes are the same.
    void resize(uint32 numSlices, uint32 numCorners);
    uint32 getNumSlices() const { return _NumSlices; }
    uint32 getNumCorners() const { return _NumCorners; }

    /// The next sample fills every row.
    void restart() { _RestartPending = true; }
    /// `corners` are in world space, one for each of the history's.
    void sample(double date, float sliceTime, std::span<const CVector> corners);

    /// `row` is at most the number of slices.
    std::span<const CVector> getRow(uint32 row) const { return {&_Positions[row * _NumCorners], _NumCorners}; }
    /// How much of the current slice has passed, from 0 to 1.
    float getSliceFraction() const { return _SliceFraction; }

private:
    struct CSample
    {
        double Date = 0;
        std::vector<CVector> Corners;
    };

    std::span<CVector> editRow(uint32 row) { return {&_Positions[row * _NumCorners], _NumCorners}; }
    void age(double slices);
    void fillRecentRows(double slice, float sliceTime);
    void interpolateLinear(std::span<CVector> row, double date) const;
    void interpolateCubic(std::span<CVector> row, double date) const;

    uint32 _NumSlices = 0;
    uint32 _NumCorners = 0;
    /// The last frames of the three slices before this one, then the present frame.
    std::array<CSample, 4> _Samples;
    std::vector<CVector> _Positions;
    /// A whole number.
    double _LastSlice = 0;
    float _SliceFraction = 0;
    bool _RestartPending = true;
};

} // namespace KV3D
