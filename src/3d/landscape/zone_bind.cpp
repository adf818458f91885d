// Compiling a zone into a landscape, and joining it to its neighbours.

#include "wyx/3d/landscape/bad_bind.h"
#include "wyx/3d/landscape/zone.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{
namespace
{

using TStoredBind = CPatchInfo::CBindInfo;

// Gives null for a zone that is not loaded, an ordinary case in which the callers leave out the
// bind or the shared vertex.
CZone *findIn(const TZoneMap &zones, uint16 zoneId)
{
    const auto found = zones.find(zoneId);
    return found == zones.end() ? nullptr : found->second;
}

void checkKind(const TStoredBind &bind)
{
    kvassertAs(bind.hasValidKind(), "pcBind.NPatchs==0 || pcBind.NPatchs==1 || pcBind.NPatchs==2 || "
                                    "pcBind.NPatchs==4 || pcBind.NPatchs==5");
}

// Has to come before isBindReturned, which uses the same patch and edge numbers as indices without
// testing them.
bool namesExistingEdges(const TStoredBind &bind, const CZone &target)
{
    for (uint32 i = 0; i < bind.countNeighbors(); ++i)
        if (bind.Next[i] >= target.getNumPatchs() || bind.Edge[i] > 3)
            return false;
    return true;
}

uint32 countMentions(const TStoredBind &bind, uint32 patch, uint32 edge)
{
    uint32 mentions = 0;
    for (uint32 i = 0; i < bind.countNeighbors(); ++i)
        mentions += bind.Next[i] == patch && bind.Edge[i] == edge;
    return mentions;
}

bool namesPatch(const TStoredBind &bind, uint32 patch)
{
    return std::count(bind.Next, bind.Next + bind.countNeighbors(), patch) > 0;
}

// Says which kinds may meet across an edge: 1 faces 1, while 2 and 4 face PartOfLargerEdge, and
// the reverse. So kindsFace(4, PartOfLargerEdge) holds and kindsFace(2, 1) does not.
bool kindsFace(uint8 kind, uint8 other)
{
    if (kind == TStoredBind::PartOfLargerEdge)
        return other == 2 || other == 4;
    return other == (kind == 1 ? 1 : TStoredBind::PartOfLargerEdge);
}

} // namespace

// Follows each neighbour that the edge names and looks back from there. The facing edge has to
// name this zone, be of a matching kind and mention this patch and edge exactly once. If edge 0 of
// patch 3 is split between patches 7 and 8, both must point back to patch 3, edge 0, as parts of a
// larger edge. An edge with no neighbours counts as returned.
bool CZone::isBindReturned(uint32 patchId, uint32 edge, const CZone &neighborZone) const
{
    const TStoredBind &bind = PatchConnects[patchId].BindEdges[edge];
    for (uint32 i = 0; i < bind.countNeighbors(); ++i)
    {
        const TStoredBind &back = neighborZone.PatchConnects[bind.Next[i]].BindEdges[bind.Edge[i]];
        if (back.ZoneId != ZoneId || !kindsFace(bind.NPatchs, back.NPatchs) ||
            countMentions(back, patchId, edge) != 1 || countMentions(bind, bind.Next[i], bind.Edge[i]) != 1)
            return false;
    }
    return true;
}

// Throws without having changed a zone or the map. findFault goes first because the link checks
// index by counts that it has compared.
void CZone::checkBindsAgainst(const TZoneMap &loadedZones) const
{
    if (const char *fault = findFault())
        throw Exception("Zone %u is invalid: %s", ZoneId, fault);

    checkLinksTo(*this);
    for (const uint16 zoneId : listReferredZones())
        if (const CZone *neighbor = findIn(loadedZones, zoneId))
            checkLinksTo(*neighbor);
    // The other direction is needed too: a loaded zone may name this one without being named in
    // return.
    for (const auto &[zoneId, loaded] : loadedZones)
        if (loaded->refersTo(ZoneId))
            loaded->checkLinksTo(*this);
}

// A one-to-one bind that is not returned passes: it harms nothing, and verifyBinds is there to report it.
void CZone::checkLinksTo(const CZone &target) const
{
    // A zone may not share a vertex with itself, because createBaseVertices would then look for it
    // in the array that it is still filling.
    for (const CZoneBorderVertex &vertex : BorderVertices)
        if (vertex.NeighborZoneId == target.ZoneId && (&target == this || vertex.NeighborVertex >= target.NumVertices))
            throw Exception("Zone %u is invalid: its vertex %u cannot be shared with vertex %u of zone %u", ZoneId,
                            vertex.CurrentVertex, vertex.NeighborVertex, target.ZoneId);

    const auto isSound = [&](uint32 patch, uint32 edge)
    {
        const TStoredBind &bind = PatchConnects[patch].BindEdges[edge];
        if (!bind.hasValidKind())
            return false;
        if (bind.ZoneId != target.ZoneId)
            return true;
        // The order of the tests matters: the indices are checked before isBindReturned uses them.
        // Within one zone, a patch may not be bound to itself.
        return namesExistingEdges(bind, target) && !(&target == this && namesPatch(bind, patch)) &&
               (bind.NPatchs == 1 || isBindReturned(patch, edge, target));
    };

    // Errors are gathered over the whole zone before throwing. A patch with two unsound edges
    // appears twice.
    std::vector<CPatchIdent> errors;
    for (uint32 patch = 0; patch < PatchConnects.size(); ++patch)
        for (uint32 edge = 0; edge < 4; ++edge)
            if (!isSound(patch, edge))
                errors.push_back({ZoneId, static_cast<uint16>(patch)});
    if (!errors.empty())
        throw EBadBind(std::move(errors));
}

// The result is sorted and free of duplicates, and refersTo depends on that order for its binary
// search. Binds of kind 0 are skipped, as they lead to no zone.
std::vector<uint16> CZone::listReferredZones() const
{
    std::vector<uint16> zoneIds;
    for (const CZoneBorderVertex &vertex : BorderVertices)
        zoneIds.push_back(vertex.NeighborZoneId);
    for (const CPatchLink &link : PatchConnects)
        for (const TStoredBind &bind : link.BindEdges)
            if (bind.NPatchs != 0 && bind.ZoneId != ZoneId)
                zoneIds.push_back(bind.ZoneId);
    std::ranges::sort(zoneIds);
    zoneIds.erase(std::unique(zoneIds.begin(), zoneIds.end()), zoneIds.end());
    return zoneIds;
}

bool CZone::refersTo(uint16 zoneId) const
{
    return std::ranges::binary_search(_ReferredZones, zoneId);
}

// Enters the zone in loadedZones first, so that binds between its own patches find it there, then
// builds vertices, patches and binds in that order. If the zone is already compiled or its
// identifier is taken, nothing is built and the map keeps its earlier entry.
void CZone::compile(CLandscape *landscape, TZoneMap &loadedZones)
{
    kvassert(!Compiled);
    kvassertAs(!loadedZones.contains(ZoneId), "loadedZones.find(ZoneId)==loadedZones.end()");
    if (Compiled || !loadedZones.emplace(ZoneId, this).second)
        return;
    Landscape = landscape;
    _ReferredZones = listReferredZones();
    createBaseVertices(loadedZones);

    _PatchBSpheres.clear();
    for (uint32 patchId = 0; patchId < Patchs.size(); ++patchId)
    {
        CPatch &patch = Patchs[patchId];
        const CPatchLink &link = PatchConnects[patchId];
        CTessVertex *corners[4];
        for (uint32 corner = 0; corner < 4; ++corner)
            corners[corner] = &_BaseVertices[link.BaseVertices[corner]]->Vertex;
        patch.compile(this, patchId, patch.OrderS, patch.OrderT, corners, link.ErrorSize);

        const CAxisBox box = patch.buildBBox();
        _PatchBSpheres.emplace_back(box.getCenter(), box.getRadius());
    }

    // Binding waits for a second loop because a patch can be bound to a later one of the same
    // zone, which the first loop would not have compiled yet.
    for (uint32 patchId = 0; patchId < Patchs.size(); ++patchId)
        bindPatch(loadedZones, Patchs[patchId], PatchConnects[patchId], false);
    // Neighbours compiled earlier left out their binds to this zone while it was absent; now they
    // can make them.
    rebindNeighbors(loadedZones);
    Compiled = true;
}

// Takes over the vertices that loaded neighbours already have, so that both zones use the same
// objects along their seam, and creates the others. If several loaded neighbours list the same
// vertex, the last entry decides.
void CZone::createBaseVertices(const TZoneMap &loadedZones)
{
    _BaseVertices.assign(NumVertices, nullptr);
    for (const CZoneBorderVertex &vertex : BorderVertices)
    {
        const CZone *zone = findIn(loadedZones, vertex.NeighborZoneId);
        kvassertAs(vertex.CurrentVertex < NumVertices, "cur<NumVertices");
        kvassertAs(zone != this, "zone!=this");
        if (zone && vertex.CurrentVertex < NumVertices)
            _BaseVertices[vertex.CurrentVertex] = zone->getBaseVertex(vertex.NeighborVertex);
    }
    for (CCountedPtr<CTessBaseVertex> &vertex : _BaseVertices)
        if (!vertex)
            vertex = new CTessBaseVertex;
}

// The zone leaves the map first, so that the neighbours no longer find it when they rebind, and
// drop their pointers to its patches. Only then are the patches released, and after them the base
// vertices, because the patches were compiled with addresses inside those. On a zone that is not
// compiled this does nothing.
void CZone::release(TZoneMap &loadedZones)
{
    if (!Compiled)
        return;
    kvassertAs(loadedZones.contains(ZoneId), "loadedZones.find(ZoneId)!=loadedZones.end()");
    loadedZones.erase(ZoneId);

    for (CPatch &patch : Patchs)
        patch.unbind();
    rebindNeighbors(loadedZones);
    for (CPatch &patch : Patchs)
        patch.release();

    _BaseVertices.clear();
    resetClipState();
    Compiled = false;
    Landscape = nullptr;
    ClipResult = ClipOut;
}

// Asking the neighbours, rather than trusting this zone's own list, leaves no pointer behind where the two disagree.
void CZone::rebindNeighbors(const TZoneMap &loadedZones) const
{
    for (const auto &[zoneId, zone] : loadedZones)
        if (zone != this && zone->refersTo(ZoneId))
            zone->rebindBorder(loadedZones);
}

bool CZone::patchOnBorder(const CPatchLink &link) const
{
    return std::ranges::any_of(link.BindEdges,
                               [this](const TStoredBind &bind) { return bind.NPatchs != 0 && bind.ZoneId != ZoneId; });
}

// Redoes all four edges of each border patch, as bindPatch replaces a patch's binds as a whole.
void CZone::rebindBorder(const TZoneMap &loadedZones)
{
    for (size_t patch = 0; patch < Patchs.size(); ++patch)
        if (patchOnBorder(PatchConnects[patch]))
            bindPatch(loadedZones, Patchs[patch], PatchConnects[patch], true);
}

CPatch *CZone::getZonePatch(const TZoneMap &loadedZones, uint16 zoneId, sint32 patch)
{
    CZone *zone = findIn(loadedZones, zoneId);
    return zone ? zone->getPatch(patch) : nullptr;
}

// Turns the stored numbers of the four edges into pointers. An edge without neighbours, or whose
// zone is not loaded, keeps an empty CPatchBindInfo; rebindNeighbors has it filled in once that
// zone is compiled.
void CZone::bindPatch(const TZoneMap &loadedZones, CPatch &patch, const CPatchLink &link, bool rebind)
{
    CPatchBindInfo edges[4];
    for (uint32 edge = 0; edge < 4; ++edge)
    {
        const TStoredBind &stored = link.BindEdges[edge];
        checkKind(stored);
        CZone *const zone = stored.countNeighbors() > 0 ? findIn(loadedZones, stored.ZoneId) : nullptr;
        if (!zone)
            continue;

        CPatchBindInfo &bind = edges[edge];
        bind.Zone = zone;
        // Links between faces must be mutual, or removing one side would leave the other pointing at nothing.
        bind.NPatchs = isBindReturned(patch.PatchId, edge, *zone) ? stored.NPatchs : 0;
        for (uint32 i = 0; i < stored.countNeighbors(); ++i)
        {
            bind.Next[i] = getZonePatch(loadedZones, stored.ZoneId, stored.Next[i]);
            bind.Edge[i] = stored.Edge[i];
        }
    }
    patch.unbind();
    patch.bind(edges, rebind);
}

void CZone::buildBindInfo(uint32 patchId, uint32 edge, CZone *neighborZone, CPatchBindInfo &bindInfo) const
{
    bindInfo = {};
    kvassert(patchId < Patchs.size());
    kvassert(neighborZone);
    if (patchId >= Patchs.size() || !neighborZone)
        return;

    const TStoredBind &stored = PatchConnects[patchId].BindEdges[edge];
    checkKind(stored);
    bindInfo.Zone = neighborZone;
    bindInfo.NPatchs = stored.countNeighbors();
    for (uint32 i = 0; i < bindInfo.NPatchs; ++i)
    {
        bindInfo.Next[i] = neighborZone->getPatch(stored.Next[i]);
        bindInfo.Edge[i] = stored.Edge[i];
    }
    if (stored.NPatchs != TStoredBind::PartOfLargerEdge)
        return;

    // For a part of a larger edge, the neighbour's bind tells how many parts there are and which
    // of them this patch is. If it lists patches 7, 3, 9 and 4 and patchId is 9, MultipleBindCount
    // becomes 4 and MultipleBindId 2.
    const TStoredBind &pcBindNeighbor = neighborZone->PatchConnects[stored.Next[0]].BindEdges[stored.Edge[0]];
    kvassert(pcBindNeighbor.NPatchs == 2 || pcBindNeighbor.NPatchs == 4);
    constexpr uint8 notFound = 255;
    bindInfo.MultipleBindCount = pcBindNeighbor.NPatchs;
    bindInfo.MultipleBindId = notFound;
    for (uint8 i = 0; i < pcBindNeighbor.countNeighbors(); ++i)
        if (pcBindNeighbor.Next[i] == patchId)
            bindInfo.MultipleBindId = i;
    kvassertAs(bindInfo.MultipleBindId != notFound, "paBind.MultipleBindId!= 255");
}

// Prints the stored links rather than the compiled binds, so it also works on a zone that has not
// been compiled.
void CZone::debugBinds(std::FILE *file) const
{
    std::fprintf(file, "*****************************\n");
    std::fprintf(file, "ZoneId: %d. NPatchs:%u\n", ZoneId, static_cast<uint32>(PatchConnects.size()));
    for (sint32 patch = 0; patch < std::ssize(PatchConnects); ++patch)
    {
        std::fprintf(file, "patch%d:\n", patch);
        for (sint32 edge = 0; edge < 4; ++edge)
        {
            const TStoredBind &bind = PatchConnects[patch].BindEdges[edge];
            std::fprintf(file, "    edge%d: Zone:%u. NPatchs:%u. ", edge, bind.ZoneId, bind.NPatchs);
            for (uint32 i = 0; i < bind.countNeighbors(); ++i)
                std::fprintf(file, "p%ue%u - ", bind.Next[i], bind.Edge[i]);
            std::fprintf(file, "\n");
        }
    }

    std::fprintf(file, "Vertices :\n");
    for (const CZoneBorderVertex &vertex : BorderVertices)
        std::fprintf(file, "current : %u -> (zone %u) vertex %u\n", vertex.CurrentVertex, vertex.NeighborZoneId,
                     vertex.NeighborVertex);
}

} // namespace KV3D
