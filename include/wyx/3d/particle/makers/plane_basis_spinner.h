#pragma once

#include "wyx/3d/particle/makers/functor_values.h"
#include "wyx/3d/particle/makers/plane_basis.h"

#include <span>
#include <vector>

namespace KV3D
{

/// The value functor of the spinner: a reference basis turned about `_Axis` by the ratio, one full positive turn
/// from 0 to 1, read from `_NbSamples` + 1 bases built when the axis or the count is set.
///
/// The reference basis is the one that CPlaneBasis builds from the axis, so that X × Y is the axis direction. A null
/// axis gives a table of null bases.
class CSpinnerFunctor
{
public:
    /// The sample at or below the ratio, clamped into the table: ratio 1 alone gives the full turn, and a functor that
    /// has no count gives the null basis.
    CPlaneBasis operator()(float ratio) const
    {
        return lookupSample(std::span<const CPlaneBasis>(_Samples), _NbSamples, ratio);
    }

    /// Kept as given, not normalised; rebuilds the table.
    void setAxis(const CVector &axis);
    const CVector &getAxis() const { return _Axis; }

    /// Rebuilds the table. 0, and more than MaxSamples, are reported and change nothing.
    void setNumSamples(uint32 nbSamples);
    uint32 getNumSamples() const { return _NbSamples; }

    /// The bases that the ratios look up, from the reference basis to the full turn.
    std::span<const CPlaneBasis> getSamples() const { return _Samples; }

    /// Version 1, the axis and the count; reading rebuilds the table, which it charges to what the stream lets its
    /// records unfold to. A count above MaxSamples throws EInvalidDataStream, and one whose table the stream does not
    /// grant EStreamOverflow; either leaves the functor as it was. 0 is taken and leaves no table: every ratio then
    /// gives the null basis.
    void serial(IStream &stream);

    /// The most samples a spinner takes: its table of MaxSamples + 1 bases is the largest sample table of bases.
    static constexpr uint32 MaxSamples = MaxTableIndexOf<CPlaneBasis>;

private:
    void updateSamples();

    std::vector<CPlaneBasis> _Samples;
    uint32 _NbSamples = 0;
    CVector _Axis = CVector::K;
};

} // namespace KV3D
