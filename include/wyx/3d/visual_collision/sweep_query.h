#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/axis_box.h"

#include <array>
#include <limits>
#include <span>

namespace KV3D
{

/// How far a point, a cylinder or a cone gets from one position towards another before it touches a triangle.
/// The cylinder and the cone have a square section.
///
///     float best = CSweepQuery::NoHit;
///     for (...) query.minDistToTriangle(a, b, c, best);
///     return query.getFreeFraction(best);
class CSweepQuery
{
public:
    static constexpr float NoHit = std::numeric_limits<float>::max();

    void initSegment(const CVector &start, const CVector &end);
    /// A cone has its apex at `start`. It is solid out to `radius` at the end and softens out to four times that.
    void initVolume(const CVector &start, const CVector &end, float radius, bool cone);
    /// `other` in another space. A scale that is not uniform is averaged for the radius.
    void initTransformed(const CSweepQuery &other, const CMatrix &matrix);

    const KVMISC::CAxisBox &getBBox() const { return BBox; }
    float getLength() const { return Length; }
    bool isSimpleRay() const { return SimpleRay; }

    /// Lowers `best`, a squared distance from the start, when the triangle is met sooner. A query of no length meets
    /// nothing.
    void minDistToTriangle(const CVector &p0, const CVector &p1, const CVector &p2, float &best) const;
    /// From 0 to 1.
    float getFreeFraction(float best) const;

private:
    void setEnds(const CVector &start, const CVector &end, float margin);
    void buildPlanes();
    void lowerBySegment(const CVector &p0, const CVector &p1, const CVector &p2, float &best) const;
    void lowerByCone(std::span<const CVector> polygon, float &best) const;
    uint32 countConeSteps(std::span<const CVector> polygon) const;
    CVector getRadialOffset(const CVector &point) const;

    CVector Start;
    CVector End;
    float Radius = 0;
    bool Cone = false;
    bool SimpleRay = true;
    KVMISC::CAxisBox BBox;
    /// Relative to Start.
    std::array<CPlane, 6> Planes;
    uint32 NumPlanes = 0;
    float OuterRadius = 0;
    /// The two radii for each unit of length.
    float MinRatio = 0;
    float MaxRatio = 0;
    float InvRatioRange = 0;
    float Length = 0;
    CVector Direction;
};

} // namespace KV3D
