#include "wyx/3d/particle/behaviour/ps_zone_kinds.h"

#include <cmath>
#include <limits>

namespace KV3D
{

namespace
{

/// Moves the particle off the obstacle, to the side it came from.
constexpr float OffsetFromObstacle = 0.01f;
/// A start up to this far behind a plane still counts as in front.
constexpr float PlaneTolerance = 0.005f;

CVector reflect(const CVector &speed, const CVector &normal)
{
    return speed - 2 * speed.dot(normal) * normal;
}

/// The share of the move S to E that reaches the plane where d changes from d1 to d2; 0 for a move along it.
float crossingRatio(float d1, float d2)
{
    return std::fabs(d1 - d2) > std::numeric_limits<float>::min() ? d1 / (d1 - d2) : 0.f;
}

/// Whether the move from `before` to `after` starts in front of the plane of points x with normal.dot(x) == offset
/// and ends behind it; `moved` is then the way from `before` to where the move meets the plane. Inlined, as it runs for
/// every particle and zone and a call would cost as much as its work.
[[gnu::always_inline]] inline bool crossesPlane(const CVector &normal, float offset, const CVector &before,
                                                const CVector &after, CVector &moved)
{
    const float d1 = normal.dot(before) - offset;
    const float d2 = normal.dot(after) - offset;
    if (d1 < -PlaneTolerance || d2 > PlaneTolerance)
        return false;
    // A move that keeps within the tolerance of the plane without crossing it reaches the plane, along its line,
    // outside the move, and far outside when it runs nearly along the plane: it stops on the plane under its start, or
    // under its end when it ends by the plane, and not some steps away.
    const float ratio = crossingRatio(d1, d2);
    if (ratio < 0)
        moved = -d1 * normal;
    else if (ratio > 1)
        moved = after - before - d2 * normal;
    else
        moved = ratio * (after - before);
    return true;
}

/// The unit normal, in the basis that `conversion` takes the zone's points to, of the plane whose normal is `normal` in
/// the zone's basis. A normal goes through the inverse transpose of the conversion, which points along the conversion
/// itself only while that keeps angles: a system stretched along one axis tilts its planes otherwise.
CVector convertNormal(const CMatrix &conversion, const CVector &normal)
{
    if (!conversion.hasScalePart() || conversion.hasScaleUniform())
        return conversion.mulVector(normal).normalized();
    const CMatrix inverse = conversion.inverted();
    return CVector(inverse.getI().dot(normal), inverse.getJ().dot(normal), inverse.getK().dot(normal)).normalized();
}

/// Whether a converted normal, unit where it has a direction, names a plane at all: with a null normal, or the product
/// of a rectangle's parallel axes, every point lies on the plane, and every particle would be stopped where it stands.
bool isPlane(const CVector &normal)
{
    return normal.squaredNorm() > 0.5f;
}

void record(uint32 particle, float distance, const CVector &newPosition, const CVector &newSpeed, const CPSZone *zone)
{
    CPSCollisionRecord hit;
    hit.Distance = distance;
    hit.NewPosition = newPosition;
    hit.NewSpeed = newSpeed;
    hit.Zone = zone;
    CPSLocated::_Collisions[particle].update(hit);
}

} // namespace

void CPSZonePlane::computeCollisions(CPSLocated &target, uint32 firstInstanceIndex, const CVector *posBefore,
                                     const CVector *posAfter)
{
    const CMatrix &m = CPSLocated::getConversionMatrix(&target, _Owner);
    const CVector *speed = target.getSpeed().data();
    for (uint32 k = 0; k < _Normal.getSize(); ++k)
    {
        const CVector normal = convertNormal(m, _Normal[k]);
        if (!isPlane(normal))
            continue;
        const float offset = normal.dot(m.mulPoint(_Owner->getPos()[k]));
        for (uint32 p = firstInstanceIndex; p < target.getSize(); ++p)
        {
            CVector moved;
            if (!crossesPlane(normal, offset, posBefore[p], posAfter[p], moved))
                continue;
            record(p, moved.norm(), posBefore[p] + moved + OffsetFromObstacle * normal,
                   _BounceFactor * reflect(speed[p], normal), this);
        }
    }
}

void CPSZoneDisc::computeCollisions(CPSLocated &target, uint32 firstInstanceIndex, const CVector *posBefore,
                                    const CVector *posAfter)
{
    const CMatrix &m = CPSLocated::getConversionMatrix(&target, _Owner);
    // The radius is a length of the owner's basis, where the hit is measured.
    const CMatrix toOwner = m.inverted();
    const CVector *speed = target.getSpeed().data();
    for (uint32 k = 0; k < _Normal.getSize(); ++k)
    {
        const CVector normal = convertNormal(m, _Normal[k]);
        if (!isPlane(normal))
            continue;
        const CVector &centre = _Owner->getPos()[k];
        const float offset = normal.dot(m.mulPoint(centre));
        const float squaredRadius = _Radius[k].R2;
        for (uint32 p = firstInstanceIndex; p < target.getSize(); ++p)
        {
            CVector moved;
            if (!crossesPlane(normal, offset, posBefore[p], posAfter[p], moved))
                continue;
            const CVector newPosition = posBefore[p] + moved + OffsetFromObstacle * normal;
            if ((toOwner.mulPoint(newPosition) - centre).squaredNorm() < squaredRadius)
                record(p, moved.norm(), newPosition, _BounceFactor * reflect(speed[p], normal), this);
        }
    }
}

void CPSZoneRectangle::computeCollisions(CPSLocated &target, uint32 firstInstanceIndex, const CVector *posBefore,
                                         const CVector *posAfter)
{
    const CMatrix &m = CPSLocated::getConversionMatrix(&target, _Owner);
    // The extents are lengths of the owner's basis, where the hit is measured along the axes as they are, normalised
    // or not.
    const CMatrix toOwner = m.inverted();
    const CVector *speed = target.getSpeed().data();
    for (uint32 k = 0; k < _Basis.getSize(); ++k)
    {
        const CVector &axisX = _Basis[k].X;
        const CVector &axisY = _Basis[k].Y;
        // Its normal turns as the plane's: the product of the converted axes points the other way in a mirrored system.
        const CVector normal = convertNormal(m, axisX.cross(axisY));
        if (!isPlane(normal))
            continue;
        const CVector &centre = _Owner->getPos()[k];
        const float offset = normal.dot(m.mulPoint(centre));
        for (uint32 p = firstInstanceIndex; p < target.getSize(); ++p)
        {
            CVector moved;
            if (!crossesPlane(normal, offset, posBefore[p], posAfter[p], moved))
                continue;
            const CVector hit = posBefore[p] + moved;
            const CVector fromCentre = toOwner.mulPoint(hit) - centre;
            // A tool may scale the extents below zero, which shows the same rectangle.
            if (std::fabs(fromCentre.dot(axisX)) < std::fabs(_Width[k]) &&
                std::fabs(fromCentre.dot(axisY)) < std::fabs(_Height[k]))
                record(p, moved.norm(), hit + OffsetFromObstacle * normal, _BounceFactor * reflect(speed[p], normal),
                       this);
        }
    }
}

void CPSZoneSphere::computeCollisions(CPSLocated &target, uint32 firstInstanceIndex, const CVector *posBefore,
                                      const CVector *posAfter)
{
    const CMatrix &m = CPSLocated::getConversionMatrix(&target, _Owner);
    // The radius is a length of the owner's basis, where the entry is found: the share of the move that reaches it is
    // the same in either basis.
    const CMatrix toOwner = m.inverted();
    const CVector *speed = target.getSpeed().data();
    for (uint32 k = 0; k < _Radius.getSize(); ++k)
    {
        const CVector &centre = _Owner->getPos()[k];
        const float squaredRadius = _Radius[k].R2;
        for (uint32 p = firstInstanceIndex; p < target.getSize(); ++p)
        {
            // Measured from the centre: far from the origin of the basis, the squares of the positions would leave
            // no digit of the radius.
            const CVector start = toOwner.mulPoint(posBefore[p]) - centre;
            const CVector end = toOwner.mulPoint(posAfter[p]) - centre;
            if (!(start.squaredNorm() > squaredRadius) || end.squaredNorm() > squaredRadius)
                continue;
            const CVector move = end - start;
            const float a = move.dot(move);
            const float b = 2 * move.dot(start);
            const float q = start.dot(start) - squaredRadius;
            const float discriminant = b * b - 4 * a * q;
            if (!(discriminant > 0))
                continue;
            const float t = (-b - std::sqrt(discriminant)) / (2 * a);
            // Outwards whatever the sign of the radius, which a tool may turn below zero as it scales.
            const CVector normal = convertNormal(m, start + t * move);
            const CVector moved = t * (posAfter[p] - posBefore[p]);
            record(p, moved.norm(), posBefore[p] + moved + OffsetFromObstacle * normal,
                   _BounceFactor * reflect(speed[p], normal), this);
        }
    }
}

namespace
{

/// The cylinder of one instance, in the owner's basis.
struct CCylinderFrame
{
    CVector Centre, I, J, K;
    float RadiusX, RadiusY, HalfHeight;

    bool contains(const CVector &fromCentre) const
    {
        const float height = fromCentre.dot(K);
        return height < HalfHeight && height > -HalfHeight && squaredAcross(fromCentre) < 1;
    }

    /// 1 on the side, less inside it.
    float squaredAcross(const CVector &fromCentre) const
    {
        const CVector across = (fromCentre.dot(I) / RadiusX) * I + (fromCentre.dot(J) / RadiusY) * J;
        return across.dot(across);
    }

    /// Whether a point of a cap's plane lies on the cap, and a point of the side on the side, give or take rounding:
    /// the plane of a cap and the side reach past the cylinder, and a move can cross one there before it enters.
    bool onCap(const CVector &fromCentre) const { return squaredAcross(fromCentre) <= 1 + FaceTolerance; }
    bool onSide(const CVector &fromCentre) const
    {
        return std::fabs(fromCentre.dot(K)) <= HalfHeight * (1 + FaceTolerance);
    }

    static constexpr float FaceTolerance = 1e-4f;

    /// When the move along the axis crosses a cap: its time, else 1.
    float capTime(float startHeight, float axialMove, float capHeight) const
    {
        // A short move along the axis is taken for none, unless it does cross the cap's plane: a slow particle would
        // otherwise land on a cap through its side, and fall on through the cylinder.
        const bool crosses = axialMove != 0 && (startHeight - capHeight) * (startHeight + axialMove - capHeight) <= 0;
        if (std::fabs(axialMove) < 0.01f && !crosses)
            return 1;
        const float t = (capHeight - startHeight) / axialMove;
        return t < 0 ? 1.f : t;
    }

    /// When the move reaches the side, else 1.
    float sideTime(const CVector &start, const CVector &move) const
    {
        const float rx2 = RadiusX * RadiusX, ry2 = RadiusY * RadiusY;
        const float di = move.dot(I), dj = move.dot(J), fi = start.dot(I), fj = start.dot(J);
        const float a = di * di / rx2 + dj * dj / ry2;
        const float b = 2 * (fi * di / rx2 + fj * dj / ry2);
        const float c = fi * fi / rx2 + fj * fj / ry2 - 1;
        const float discriminant = b * b - 4 * a * c;
        // A small discriminant is taken for a move along the axis, unless the move does enter through the side
        // (outside it at the start, inside at the end): a short move into a wide cylinder has one too.
        const bool enters = c > 0 && a + b + c <= 0;
        if (discriminant < 0.01f && !(enters && discriminant > 0))
            return 1;
        const float root = std::sqrt(discriminant);
        const float r1 = (-b + root) / (2 * a);
        const float r2 = (-b - root) / (2 * a);
        const float t = r1 < 0 ? r2 : r2 < 0 ? r1 : std::min(r1, r2);
        return t < 0 ? 1.f : t;
    }
};

/// Sets aside the faces whose crossing lies off the cylinder: the move crosses the plane of a cap beside the cylinder,
/// or its side above or below it, before it enters through another face. When every face is off, the times stay as
/// they are.
void passOverFacesMissed(const CCylinderFrame &cylinder, const CVector &start, const CVector &move, float &top,
                         float &bottom, float &side)
{
    const auto at = [&](float time) { return start + time * move; };
    const bool topOn = cylinder.onCap(at(top));
    const bool bottomOn = cylinder.onCap(at(bottom));
    const bool sideOn = cylinder.onSide(at(side));
    if (!topOn && !bottomOn && !sideOn)
        return;
    constexpr float never = std::numeric_limits<float>::infinity();
    if (!topOn)
        top = never;
    if (!bottomOn)
        bottom = never;
    if (!sideOn)
        side = never;
}

} // namespace

void CPSZoneCylinder::computeCollisions(CPSLocated &target, uint32 firstInstanceIndex, const CVector *posBefore,
                                        const CVector *posAfter)
{
    const CMatrix &m = CPSLocated::getConversionMatrix(&target, _Owner);
    // The radii and the height are lengths of the owner's basis, where the entry is found: the share of the move that
    // reaches it is the same in either basis.
    const CMatrix toOwner = m.inverted();
    const CVector *speed = target.getSpeed().data();
    for (uint32 k = 0; k < _Basis.getSize(); ++k)
    {
        const CPlaneBasis &basis = _Basis[k];
        // A tool may scale the dimensions below zero, which shows the same cylinder.
        const CVector &dimensions = _Dimensions[k];
        const CCylinderFrame cylinder{_Owner->getPos()[k],
                                      basis.X,
                                      basis.Y,
                                      basis.X.cross(basis.Y),
                                      std::fabs(dimensions.x),
                                      std::fabs(dimensions.y),
                                      std::fabs(dimensions.z)};
        // Made unit, as the caps reflect on it: a frame whose axes a tool left longer than 1 would otherwise throw a
        // particle off a cap faster than it came.
        const CVector axis = convertNormal(m, cylinder.K);
        for (uint32 p = firstInstanceIndex; p < target.getSize(); ++p)
        {
            const CVector start = toOwner.mulPoint(posBefore[p]) - cylinder.Centre;
            const CVector end = toOwner.mulPoint(posAfter[p]) - cylinder.Centre;
            if (cylinder.contains(start) || !cylinder.contains(end))
                continue;
            const CVector move = end - start;
            const CVector targetMove = posAfter[p] - posBefore[p];
            const float startHeight = start.dot(cylinder.K);
            const float axialMove = move.dot(cylinder.K);
            float top = cylinder.capTime(startHeight, axialMove, cylinder.HalfHeight);
            float bottom = cylinder.capTime(startHeight, axialMove, -cylinder.HalfHeight);
            float side = cylinder.sideTime(start, move);
            passOverFacesMissed(cylinder, start, move, top, bottom, side);
            // The cylinder reflects with factor 1.
            if (top < bottom && top < side)
            {
                const CVector moved = top * targetMove;
                record(p, moved.norm(), posBefore[p] + moved + OffsetFromObstacle * axis, reflect(speed[p], axis),
                       this);
            }
            else if (bottom < side)
            {
                const CVector moved = bottom * targetMove;
                record(p, moved.norm(), posBefore[p] + moved - OffsetFromObstacle * axis, reflect(speed[p], axis),
                       this);
            }
            else
            {
                const CVector moved = side * targetMove;
                const float u = side * move.dot(cylinder.I) + start.dot(cylinder.I);
                const float v = side * move.dot(cylinder.J) + start.dot(cylinder.J);
                const CVector normal = convertNormal(m, (u / (cylinder.RadiusX * cylinder.RadiusX)) * cylinder.I +
                                                            (v / (cylinder.RadiusY * cylinder.RadiusY)) * cylinder.J);
                record(p, moved.norm(), posBefore[p] + moved + OffsetFromObstacle * normal, reflect(speed[p], normal),
                       this);
            }
        }
    }
}

} // namespace KV3D
