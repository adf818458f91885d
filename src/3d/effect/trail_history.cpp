/*
 * Keeps the rows of corner positions that a trail is drawn from, with row 0 at the present and the
 * others at slice boundaries, ever older. sample() shifts the rows when a boundary has been
 * crossed, stores the corners as the newest of four samples, and recomputes the rows between the
 * recent ones. After restart(), the next sample sets every row to the present corners, so the
 * trail begins with no length.
 */
#include "wyx/3d/effect/trail_history.h"

#include <algorithm>
#include <cmath>

namespace KV3D
{

namespace
{

float getRatio(double part, double whole)
{
    return whole != 0 ? static_cast<float>(part / whole) : 0;
}

} // namespace

void CTrailHistory::resize(uint32 numSlices, uint32 numCorners)
{
    // Called for every sample, so equal sizes must not restart the trail.
    if (numSlices == _NumSlices && numCorners == _NumCorners)
        return;
    _NumSlices = numSlices;
    _NumCorners = numCorners;
    _Positions.resize((size_t{numSlices} + 1) * numCorners);
    for (CSample &sample : _Samples)
        sample.Corners.resize(numCorners);
    restart();
}

void CTrailHistory::sample(double date, float sliceTime, std::span<const CVector> corners)
{
    const double slice = std::floor(date / sliceTime);
    // Date 5.3 and slice time 0.5 give slice 10 and fraction 0.6; the clamp takes off rounding
    // errors.
    _SliceFraction = std::clamp(getRatio(date - slice * sliceTime, sliceTime), 0.f, 1.f);
    if (!_RestartPending && slice != _LastSlice)
        age(slice - _LastSlice);
    _LastSlice = slice;

    CSample &newest = _Samples.back();
    newest.Date = date;
    newest.Corners.assign(corners.begin(), corners.end());

    const uint32 rowsAtPresent = _RestartPending ? _NumSlices + 1 : 1;
    for (uint32 row = 0; row < rowsAtPresent; ++row)
        std::ranges::copy(corners, editRow(row).begin());

    if (_RestartPending)
        std::fill(_Samples.begin(), _Samples.end() - 1, newest);
    else
        fillRecentRows(slice, sliceTime);
    _RestartPending = false;
}

void CTrailHistory::age(double slices)
{
    // After a jump of 3 with 8 slices, rows 0 to 5 become rows 3 to 8. If time ran backwards or
    // leapt past the trail's length, row 0 becomes the last row.
    const uint32 rows = slices > 0 && slices < _NumSlices ? static_cast<uint32>(slices) : _NumSlices;
    std::shift_right(_Positions.begin(), _Positions.end(), rows * _NumCorners);
    // The oldest sample comes to the end, where sample() overwrites it. Within one slice nothing
    // rotates, and the newest sample is just replaced.
    std::ranges::rotate(_Samples, _Samples.begin() + 1);
}

/// A row is first drawn straight between two samples, and rounded off once there is a sample beyond them.
void CTrailHistory::fillRecentRows(double slice, float sliceTime)
{
    for (uint32 row = 1; row <= _NumSlices; ++row)
    {
        // With slice 10 and slice time 0.5, row 1 dates from 5 and row 2 from 4.5. Rows older than
        // sample 1 are final, hence the break.
        const double date = (slice - (row - 1)) * sliceTime;
        if (date > _Samples[2].Date)
            interpolateLinear(editRow(row), date);
        else if (date >= _Samples[1].Date)
            interpolateCubic(editRow(row), date);
        else
            break;
    }
}

void CTrailHistory::interpolateLinear(std::span<CVector> row, double date) const
{
    const CSample &from = _Samples[2];
    const CSample &to = _Samples[3];
    const float factor = getRatio(date - from.Date, to.Date - from.Date);
    for (size_t corner = 0; corner < row.size(); ++corner)
        row[corner] = blendVector(from.Corners[corner], to.Corners[corner], factor);
}

void CTrailHistory::interpolateCubic(std::span<CVector> row, double date) const
{
    const auto &[before, from, to, after] = _Samples;
    const double span = to.Date - from.Date;
    const float u = span != 0 ? getRatio(date - from.Date, span) : 1;
    const float u2 = u * u;
    const float u3 = u2 * u;
    // Hermite weights for the chords across the neighbouring samples, scaled to the time between
    // the middle two: evenly spaced samples give a ratio of 1/2.
    const float fromTangentWeight = (u3 - 2 * u2 + u) * getRatio(span, to.Date - before.Date);
    const float toTangentWeight = (u3 - u2) * getRatio(span, after.Date - from.Date);

    for (size_t corner = 0; corner < row.size(); ++corner)
        row[corner] = blendVector(from.Corners[corner], to.Corners[corner], 3 * u2 - 2 * u3) +
                      (to.Corners[corner] - before.Corners[corner]) * fromTangentWeight +
                      (after.Corners[corner] - from.Corners[corner]) * toTangentWeight;
}

} // namespace KV3D
