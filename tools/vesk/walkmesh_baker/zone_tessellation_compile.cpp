// From elements to surfaces.

#include "vesk/walkmesh_baker/neighbour_following.h"
#include "vesk/walkmesh_baker/prim_checker.h"
#include "vesk/walkmesh_baker/zone_tessellation.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/polygon.h"
#include "wyx/vesk/boxes.h"
#include "wyx/vesk/compressed_point.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace KVVESK
{

namespace
{

constexpr int ReductionSweeps = 3;
/// An island or a hole below both of these is noise.
constexpr float SmallSurfaceArea = 30;
constexpr float SmallSurfaceHalfHeight = 1.5f;
/// Clear of every side code that a chain can have when it is added.
constexpr sint32 FirstExtSurfaceId = -1024;

bool isSmallAndFlat(const CComputableSurface &surface, const std::vector<CVector> &vertices)
{
    return surface.Area < SmallSurfaceArea && surface.computeBBox(vertices).getHalfSize().z < SmallSurfaceHalfHeight;
}

sint64 toFixed128(float value)
{
    return KVMISC::floorToInt(value * CCompressedPoint::UnitsPerMetre);
}

float fromFixed128(sint64 value)
{
    return float(value) / CCompressedPoint::UnitsPerMetre;
}

/// Snapping comes first, so that a vertex lands on the same point in the frame of every zone that has it. The
/// offset is in units already.
float snapAndMove(float coordinate, sint64 offset)
{
    return fromFixed128(toFixed128(coordinate) + offset);
}

} // namespace

void CZoneTessellation::compile()
{
    markSubmergedCells();
    // The reduction starts from the quantas, taken from each element while it is at hand.
    std::vector<CFollowedQuantas> quantas;
    computeElementQuantas(_Settings.ReduceSurfaces ? &quantas : nullptr);
    if (_Settings.ReduceSurfaces)
        reduceSurfaces(quantas);
    moveToLocalFrame();
    revertSmallSurfaces();
    keepWalkableElements();
    floodSurfaces();
    findVertexTips();
}

void CZoneTessellation::markSubmergedCells()
{
    // The marks of a zone baked before would make this zone's surfaces depend on the order of the run.
    _PrimChecker.clearSubmerged();
    // Without water in the grid no element can hang in it.
    if (_PrimChecker.isBlank())
        return;
    bool marked = false;
    for (const CSurfElement *element : ElementPtrs)
    {
        if (!element->hangsInWater(Vertices, _PrimChecker, _Settings.WaterThreshold))
            continue;
        _PrimChecker.renderPolygon(
            {element->getCorner(Vertices, 0), element->getCorner(Vertices, 1), element->getCorner(Vertices, 2)},
            CPrimChecker::Submerged);
        marked = true;
    }
    if (marked)
        kvwarning("zone '%s' has reversed landscape under water", getZoneFileName(CentreZoneId).c_str());
}

void CZoneTessellation::computeElementQuantas(std::vector<CFollowedQuantas> *quantas)
{
    if (_Settings.Verbose)
        kvinfo("compute elements quantas");
    // Until compile has kept the walkable ones, the list holds every element.
    kvassert(ElementPtrs.size() == SurfElements.size());
    if (quantas)
        quantas->resize(SurfElements.size());
    for (CSurfElement *element : ElementPtrs)
    {
        element->computeQuantas(Vertices, _PrimChecker);
        if (quantas)
        {
            (*quantas)[element - SurfElements.data()] = {element->WaterShape, element->ZoneId, element->QuantHeight,
                                                         element->IsValid, element->IsUnderWater};
        }
    }
}

void CZoneTessellation::reduceSurfaces(std::vector<CFollowedQuantas> &quantas)
{
    if (_Settings.Verbose)
        kvinfo("reduce surfaces");
    const auto positionOf = [this](const CSurfElement *element) { return uint32(element - SurfElements.data()); };

    // An element on the edge of its zone is left alone: the zone across that edge has to see the same there.
    // Following its neighbours changes neither what an element may follow nor where it lies.
    // Nearly every element follows, so the list is made at its full size at once rather than copied as it grows.
    std::vector<CFollower> followers;
    followers.reserve(ElementPtrs.size());
    for (const CSurfElement *element : ElementPtrs)
    {
        const auto [first, second, third] = element->EdgeLinks;
        if (element->ForceInvalid || !first || !second || !third)
            continue;
        const CFollower follower{positionOf(element), {positionOf(first), positionOf(second), positionOf(third)}};
        // Spelt out: GCC kept a loop over the three.
        const auto isInZone = [&](uint32 neighbour) { return quantas[neighbour].ZoneId == element->ZoneId; };
        const auto [firstPlace, secondPlace, thirdPlace] = follower.Neighbours;
        if (isInZone(firstPlace) && isInZone(secondPlace) && isInZone(thirdPlace))
            followers.push_back(follower);
    }

    followNeighbours(quantas, followers, ReductionSweeps);

    // Only the followers' quantas can have changed.
    for (const CFollower &follower : followers)
    {
        CSurfElement &element = SurfElements[follower.Element];
        const CFollowedQuantas &followed = quantas[follower.Element];
        element.WaterShape = followed.WaterShape;
        element.QuantHeight = followed.QuantHeight;
        element.IsValid = followed.IsValid;
        element.IsUnderWater = followed.IsUnderWater;
    }

    // Following takes the water from neighbours only, so that without water before there is none now.
    if (std::ranges::none_of(quantas, &CFollowedQuantas::IsUnderWater))
        return;
    for (const CSurfElement *element : ElementPtrs)
    {
        const CFollowedQuantas &followed = quantas[positionOf(element)];
        const bool isDrySpeck = followed.IsValid && !followed.IsUnderWater &&
                                std::ranges::all_of(element->EdgeLinks,
                                                    [&](const CSurfElement *neighbour)
                                                    {
                                                        if (!neighbour)
                                                            return false;
                                                        const CFollowedQuantas &across = quantas[positionOf(neighbour)];
                                                        return across.IsValid && across.IsUnderWater;
                                                    });
        if (isDrySpeck)
            kvwarning("isolated submerged element '%d' !", int(positionOf(element)));
    }
}

void CZoneTessellation::moveToLocalFrame()
{
    const sint64 offsetX = toFixed128(Translation.x);
    const sint64 offsetY = toFixed128(Translation.y);
    const sint64 offsetZ = toFixed128(Translation.z);
    for (CVector &vertex : Vertices)
        vertex = {snapAndMove(vertex.x, offsetX), snapAndMove(vertex.y, offsetY), snapAndMove(vertex.z, offsetZ)};
    if (CentreZoneBBoxValid)
        CentreZoneBBox = moveBox(CentreZoneBBox, Translation);
}

void CZoneTessellation::revertSmallSurfaces()
{
    if (_Settings.Verbose)
        kvinfo("build and flood fill surfaces -- pass 1");
    sint32 nextId = 0;
    // Every fill takes the lists of the one before, with their room.
    CComputableSurface::CFloodLists lists;
    CComputableSurface surface;
    for (CSurfElement *seed : ElementPtrs)
    {
        if (seed->SurfaceId != NoSurface)
            continue;
        std::vector<CSurfElement *> elements = std::move(surface.Elements);
        elements.clear();
        surface = CComputableSurface();
        surface.Elements = std::move(elements);
        surface.floodFill(*seed, nextId++, CComputableSurface::ECriterion::SameValidity, *this, lists);
        if (seed->ForceInvalid || !isSmallAndFlat(surface, Vertices))
            continue;

        for (CSurfElement *element : surface.Elements)
            element->IsValid = !element->IsValid;
        if (_Settings.Verbose)
        {
            kvinfo("Reverted surface %d (%d elements, water=%d)", surface.SurfaceId, int(surface.Elements.size()),
                   surface.IsUnderWater);
        }
    }
}

void CZoneTessellation::keepWalkableElements()
{
    // Their links to the others are cut as the surfaces are flooded, which reads every neighbour anyway.
    // In one pass, which at a fine level reads the elements from memory once rather than twice.
    auto kept = ElementPtrs.begin();
    for (CSurfElement *element : ElementPtrs)
    {
        if (!element->IsValid)
            continue;
        element->SurfaceId = NoSurface;
        *kept++ = element;
    }
    ElementPtrs.erase(kept, ElementPtrs.end());
}

void CZoneTessellation::floodSurfaces()
{
    if (_Settings.Verbose)
        kvinfo("build and flood fill surfaces");
    CComputableSurface::CFloodLists lists;
    for (CSurfElement *seed : ElementPtrs)
    {
        if (seed->SurfaceId != NoSurface)
            continue;
        const bool inCentre = seed->ZoneId == CentreZoneId;
        const sint32 id = inCentre ? sint32(Surfaces.size()) : FirstExtSurfaceId - sint32(ExtSurfaces.size());
        CComputableSurface &surface = (inCentre ? Surfaces : ExtSurfaces).emplace_back();
        surface.BorderKeeper = &Borders;
        surface.floodFill(*seed, id, CComputableSurface::ECriterion::SameQuantas, *this, lists);
    }
    if (_Settings.Verbose)
        reportSurfaces();
}

void CZoneTessellation::reportSurfaces() const
{
    kvinfo("%d surfaces generated", int(Surfaces.size() + ExtSurfaces.size()));
    for (const CComputableSurface &surface : Surfaces)
    {
        kvinfo("surf %d: %d elements", surface.SurfaceId, int(surface.Elements.size()));
        if (surface.Elements.size() == 1)
            kvinfo("elm: %d", int(surface.Elements.front() - SurfElements.data()));
    }
}

void CZoneTessellation::findVertexTips()
{
    VertexTips.assign(Vertices.size(), 0);
    for (const CSurfElement *element : ElementPtrs)
    {
        const std::array<sint32, 3> across{element->getSurfaceAcross(0), element->getSurfaceAcross(1),
                                           element->getSurfaceAcross(2)};
        // A corner lies between the two edges other than the one opposite it. Spelt out, since the compiler kept
        // the loop and its remainders for every element.
        const auto markTip = [&](uint32 corner, sint32 oneSide, sint32 otherSide)
        {
            if (oneSide != otherSide && oneSide != element->SurfaceId && otherSide != element->SurfaceId)
                VertexTips[element->Tri[corner]] = 1;
        };
        markTip(0, across[1], across[2]);
        markTip(1, across[2], across[0]);
        markTip(2, across[0], across[1]);
    }
}

} // namespace KVVESK
