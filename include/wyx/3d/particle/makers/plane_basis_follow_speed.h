#pragma once

#include "wyx/3d/particle/makers/plane_basis.h"
#include "wyx/3d/particle/makers/ps_attrib_maker.h"

namespace KV3D
{

/// The plane-basis scheme that turns each particle's face with its speed, read when the bases are made. It has no
/// input, cycles or clamping.
class CPSPlaneBasisFollowSpeed : public CPSAttribMaker<CPlaneBasis>
{
public:
    /// How `make` turns a speed s into a basis. The projected modes lay the basis in an axis plane, X along the
    /// projected speed and Y a quarter turn from it; a speed that projects to nothing gives the null basis.
    enum TProjectionPlane : sint32
    {
        /// The plane across the speed, as CPlaneBasis builds it from a normal.
        NoProjection,
        XYPlane,
        XZPlane,
        YZPlane
    };

    static constexpr const char *ClassName = "CPSPlaneBasisFollowSpeed";

    std::string getClassName() const override { return ClassName; }

    CPSPlaneBasisFollowSpeed() = default;

    std::unique_ptr<CPSAttribMaker<CPlaneBasis>> clone() const override;

    /// Version 2 and the projection plane; version 1 holds no plane and reads as NoProjection. A plane outside the
    /// enumeration is read as it is stored.
    void serial(KVMISC::IStream &stream) override;

    // Only `make` projects: the other operations give the plane across the full speed.

    /// Across the emitter's speed.
    CPlaneBasis get(const CPSEmitterSnapshot &emitter) const override;
    /// Across the speed of particle `index`; a particle that `loc` lacks is reported and gives the null basis.
    CPlaneBasis get(CPSLocated *loc, uint32 index) const override;

    /// Always fills `tab` and returns it. No particle, or a run that would read beyond the located's speeds, is
    /// reported and leaves `tab` as it was. A projection plane outside the enumeration reports a stop and gives the
    /// null basis.
    const void *make(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib, bool allowOwnTable,
                     uint32 srcStep, bool forceClamp) const override;
    void make4(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
               uint32 srcStep) const override;
    /// An `nbReplicate` of 1 is reported and writes each basis once; 0 writes nothing.
    void makeN(CPSLocated *loc, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib, uint32 nbReplicate,
               uint32 srcStep) const override;

private:
    TProjectionPlane _ProjectionPlane = NoProjection;
};

} // namespace KV3D
