// From zone files to elements.

#include "vesk/walkmesh_baker/zone_names.h"
#include "vesk/walkmesh_baker/zone_tessellation.h"
#include "wyx/3d/landscape/landscape.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/vesk/boxes.h"

#include <algorithm>
#include <iterator>
#include <memory>

using namespace KVMISC;
using KV3D::CLandscape;
using KV3D::CTessFace;
using KV3D::CTessVertex;
using KV3D::CZone;

namespace KVVESK
{

namespace
{

/// How near a neighbour's patch must come to the centre zone to be tessellated.
constexpr CVector SelectionMargin(8, 8, 1000);

std::unique_ptr<CLandscape> makeLandscape()
{
    auto landscape = std::make_unique<CLandscape>();
    landscape->init();
    landscape->enablePatchNoise(false);
    return landscape;
}

void addZoneFile(CLandscape &landscape, const std::string &fileName, uint16 expectedId, bool verbose)
{
    CZone zone;
    readRecord(CPath::lookup(fileName), zone);
    if (verbose)
        kvinfo("use zone %s %d", fileName.c_str(), zone.ZoneId);
    if (zone.ZoneId != expectedId)
    {
        kvwarning("Zone %s ID is wrong. Abort.", fileName.c_str());
        throw Exception("%s holds the zone %s", fileName.c_str(), getZoneNameById(zone.ZoneId).c_str());
    }
    landscape.addZone(std::move(zone));
}

/// In line: it runs for every element.
[[gnu::always_inline]] inline CVector computeNormal(const CVector &base, const CVector &left, const CVector &right)
{
    return (left - base).cross(right - base).normalized();
}

CVector computeLeafNormal(const CTessFace *leaf)
{
    return computeNormal(leaf->VBase->EndPos, leaf->VLeft->EndPos, leaf->VRight->EndPos);
}

/// The leaves lie all over the face pool, so that each would be a miss: numbering them asks for the faces this many
/// leaves ahead, and for their corners and neighbours half as far ahead, when the faces have arrived.
constexpr size_t PrefetchDistance = 16;

[[gnu::always_inline]] inline void prefetchLeaf(const std::vector<const CTessFace *> &leaves, size_t index)
{
    if (index < leaves.size())
    {
        __builtin_prefetch(&leaves[index]->Patch);
        __builtin_prefetch(&leaves[index]->FRight);
    }
    index -= PrefetchDistance / 2;
    if (index < leaves.size())
    {
        const CTessFace &leaf = *leaves[index];
        __builtin_prefetch(&leaf.VBase->EndPos);
        __builtin_prefetch(&leaf.VLeft->EndPos);
        __builtin_prefetch(&leaf.VRight->EndPos);
        // Spelt out: over a list, the compiler kept a loop with the list in memory.
        const auto prefetchNumber = [](const CTessFace *neighbor)
        {
            if (neighbor)
                __builtin_prefetch(&neighbor->LeafNumber);
        };
        prefetchNumber(leaf.FBase);
        prefetchNumber(leaf.FRight);
        prefetchNumber(leaf.FLeft);
    }
}

/// The vertex's number in `numbered`, where its position in `positions` has the same number; a vertex that is not
/// there yet is added to both. A number that a vertex holds is ours only where `numbered` has the vertex under it.
/// Forced in line: it runs three times for every leaf, and the compiler left it a call.
[[gnu::always_inline]] inline uint32 numberVertex(CTessVertex &vertex, std::vector<const CTessVertex *> &numbered,
                                                  std::vector<CVector> &positions)
{
    if (vertex.ListNumber < numbered.size() && numbered[vertex.ListNumber] == &vertex)
        return vertex.ListNumber;
    vertex.ListNumber = uint32(numbered.size());
    numbered.push_back(&vertex);
    positions.push_back(vertex.EndPos);
    return vertex.ListNumber;
}

void checkSameLeafCount(size_t withoutHeightmap, size_t withHeightmap)
{
    if (withoutHeightmap == withHeightmap)
        return;
    kvwarning("ERROR : The heightmaped landscape has not the same number of polygon than the nonheightmaped "
              "landscape: %d/%d.",
              int(withoutHeightmap), int(withHeightmap));
    throw Exception("The zones with and without the height map have different tessellations");
}

} // namespace

void CZoneTessellation::build()
{
    // The landscape is gone before the elements are made from the numbers of its leaves, so that the two never take
    // memory together.
    std::vector<CVector> normals;
    const std::vector<CLeafNumbers> leaves = tessellateZones(normals);
    makeElements(leaves, normals);
    listAllElements();
}

std::vector<CZoneTessellation::CLeafNumbers> CZoneTessellation::tessellateZones(std::vector<CVector> &normals)
{
    const auto hasTwin = [this](uint16 zoneId) { return !findZoneFile(getTwinFileName(zoneId)).empty(); };
    const bool useNoHeightmap = std::ranges::all_of(ZoneIds, hasTwin);
    const std::unique_ptr<CLandscape> landscape = makeLandscape();
    std::unique_ptr<CLandscape> landscapeNoHeightmap = useNoHeightmap ? makeLandscape() : nullptr;

    loadLandscapes(*landscape, landscapeNoHeightmap.get());
    measureCentreZone(*landscape->findZone(CentreZoneId));
    selectPatches(*landscape, landscapeNoHeightmap.get());

    if (_Settings.Verbose)
    {
        kvinfo("Compute landscape tessellation");
        kvinfo("   - tessellate landscape");
    }
    if (useNoHeightmap)
    {
        checkSameLandscapeHmBinds(*landscape, *landscapeNoHeightmap);
        std::ranges::transform(tessellate(*landscapeNoHeightmap), std::back_inserter(normals), computeLeafNormal);
        landscapeNoHeightmap.reset();
    }

    const TLeaves leaves = tessellate(*landscape);
    if (_Settings.Verbose)
    {
        if (useNoHeightmap)
            kvinfo("      - used no height map zones");
        kvinfo("      - generated %d leaves", int(leaves.size()));
    }
    if (useNoHeightmap)
        checkSameLeafCount(normals.size(), leaves.size());
    return numberLeaves(leaves);
}

void CZoneTessellation::loadLandscapes(CLandscape &landscape, CLandscape *landscapeNoHeightmap) const
{
    for (const uint16 zoneId : ZoneIds)
    {
        addZoneFile(landscape, getZoneFileName(zoneId), zoneId, _Settings.Verbose);
        if (landscapeNoHeightmap)
            addZoneFile(*landscapeNoHeightmap, getTwinFileName(zoneId), zoneId, false);
    }

    landscape.verifyBinds();
    if (landscapeNoHeightmap)
        landscapeNoHeightmap->verifyBinds();
}

void CZoneTessellation::measureCentreZone(const CZone &zone)
{
    CentreZoneBBoxValid = !zone.Patchs.empty();
    CentreZoneBBox = CentreZoneBBoxValid ? CAxisBox(zone.ZoneBB) : CAxisBox();
}

void CZoneTessellation::selectPatches(CLandscape &landscape, CLandscape *landscapeNoHeightmap) const
{
    const CAxisBox selection = makeBox(CentreZoneBBox.getCenter(), CentreZoneBBox.getHalfSize() + SelectionMargin);
    for (const auto &[zoneId, zone] : landscape.getZones())
    {
        // A twin with other patches is reported later, in so many words.
        CZone *const twin = landscapeNoHeightmap ? landscapeNoHeightmap->findZone(zoneId) : nullptr;
        sint32 selectedCount = 0;
        for (sint32 patch = 0; patch < zone->getNumPatchs(); ++patch)
        {
            const bool selected = zoneId == CentreZoneId || selection.intersect(zone->Patchs[patch].getBoundingBox());
            selectedCount += selected;
            zone->excludePatchFromRefineAll(patch, !selected);
            if (twin && patch < twin->getNumPatchs())
                twin->excludePatchFromRefineAll(patch, !selected);
        }
        if (_Settings.Verbose)
            kvinfo(" - selected %d/%d patches for zone %d", selectedCount, zone->getNumPatchs(), zoneId);
    }
}

CZoneTessellation::TLeaves CZoneTessellation::tessellate(CLandscape &landscape) const
{
    landscape.setTessellationThreshold(0);
    landscape.setTileMaxSubdivision(_Settings.TessellateLevel);
    landscape.refineAll(CVector::Null);
    TLeaves leaves;
    landscape.averageTesselationVertices(leaves);
    return leaves;
}

std::vector<CZoneTessellation::CLeafNumbers> CZoneTessellation::numberLeaves(const TLeaves &leaves)
{
    if (_Settings.Verbose)
        kvinfo("   - make and remap surface elements");

    std::vector<const CTessVertex *> numbered;

    Vertices.clear();
    // A mesh of triangles has about half as many vertices, and a few more along its rim.
    const size_t expectedVertices = leaves.size() / 2 + leaves.size() / 8;
    Vertices.reserve(expectedVertices);
    numbered.reserve(expectedVertices);
    std::vector<CLeafNumbers> numbers;
    numbers.reserve(leaves.size());
    for (size_t i = 0; i < leaves.size(); ++i)
    {
        prefetchLeaf(leaves, i + PrefetchDistance);
        const CTessFace &leaf = *leaves[i];
        numbers.push_back(
            {.Tri = {numberVertex(*leaf.VBase, numbered, Vertices), numberVertex(*leaf.VLeft, numbered, Vertices),
                     numberVertex(*leaf.VRight, numbered, Vertices)},
             .Links = {CTessFace::findLeafNumber(leaf.FBase, leaves), CTessFace::findLeafNumber(leaf.FRight, leaves),
                       CTessFace::findLeafNumber(leaf.FLeft, leaves)},
             .ZoneId = leaf.Patch->Zone->ZoneId});
    }
    return numbers;
}

void CZoneTessellation::makeElements(const std::vector<CLeafNumbers> &leaves, const std::vector<CVector> &normals)
{
    // Each element is written once, whole. Its links name places that reserve has made already and that stay put,
    // since the array never grows beyond them.
    SurfElements.clear();
    SurfElements.reserve(leaves.size());
    CSurfElement *const first = SurfElements.data();
    const auto findElement = [first](uint32 number)
    { return number == CTessFace::NoLeafNumber ? nullptr : first + number; };
    for (size_t i = 0; i < leaves.size(); ++i)
    {
        const CLeafNumbers &leaf = leaves[i];
        SurfElements.push_back({
            .EdgeLinks = {findElement(leaf.Links[0]), findElement(leaf.Links[1]), findElement(leaf.Links[2])},
            .Tri = leaf.Tri,
            // The vertices are the corners' own positions, so that this is the leaf's normal.
            .Normal = normals.empty()
                          ? computeNormal(Vertices[leaf.Tri[0]], Vertices[leaf.Tri[1]], Vertices[leaf.Tri[2]])
                          : normals[i],
            .ZoneId = leaf.ZoneId,
        });
    }
}

} // namespace KVVESK
