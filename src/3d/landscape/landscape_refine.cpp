// Changing the landscape's tessellation.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/tessellation/landscape_globals.h"
#include "wyx/3d/vegetation/vegetable_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace KV3D
{
namespace
{

/// Splitting a face in two makes one vertex for two faces, on average, and the faces above the leaves are as many.
constexpr uint32 FacesPerVertex = 4;
/// Nearly a gigabyte: an estimate that asks for more is too wrong to follow.
constexpr uint64 MaxPreparedBlocks = 256;

/// Testing one face may take others out of the list, so it is never walked.
void testEach(CListNode &faces, void (CTessFace::*test)())
{
    while (!faces.isAlone())
    {
        CTessFaceRender *const render = static_cast<CTessFaceRender *>(faces.getFollowing());
        render->unlink();
        (render->Face->*test)();
    }
}

} // namespace

CLandscape::CUpdateScope::CUpdateScope(CLandscape &landscape, const CVector &refineCenter) : _Landscape(landscape)
{
    _Landscape.prepareGlobalsAndLock(refineCenter);
}

CLandscape::CUpdateScope::~CUpdateScope()
{
    _Landscape.unlockBuffers();
    _Landscape.flushTessBlockModifications();
}

void CLandscape::publishRefineSettings(const CVector &refineCenter) const
{
    CLandscapeGlobals::setRefinement(refineCenter, _RefineThreshold, _TileNearDistance);
    CLandscapeGlobals::FarFadeWidth = _FarFadeWidth;
    CLandscapeGlobals::TileMaxSubdivision = static_cast<sint32>(_TileMaxSubdivision);
    CLandscapeGlobals::UseVertexProgram = _VertexProgramOn;
    CLandscapeGlobals::PZBModelPosition = _PZBModelPosition;
}

void CLandscape::prepareGlobalsAndLock(const CVector &refineCenter)
{
    publishRefineSettings(refineCenter);
    lockBuffers();
}

void CLandscape::lockBuffers()
{
    if (_BufferLockCount++ > 0 || !_HasRenderData)
        return;

    for (CLandscapeVBAllocator &allocator : _VBAllocators)
    {
        if (_Driver)
            allocator.updateDriver(_Driver);
        allocator.lockBuffer();
    }
    if (!_Driver || !_VegetableDriverOk)
        return;
    _VegetableManager->updateDriver(_Driver);
    _VegetableManager->lockBuffers();
}

void CLandscape::unlockBuffers(bool force)
{
    _BufferLockCount = force || _BufferLockCount == 0 ? 0 : _BufferLockCount - 1;
    if (isLocked())
        return;
    std::ranges::for_each(_VBAllocators, &CLandscapeVBAllocator::unlockBuffer);
    _VegetableManager->unlockBuffers();
}

void CLandscape::flushTessBlockModifications()
{
    while (CTessBlock *block = _TessBlockModificationRoot.getNextToModify())
    {
        block->getPatch()->refreshTessBlockFaceVectors(*block);
        block->unqueue();
    }
}

void CLandscape::requireRenderData()
{
    if (std::exchange(_HasRenderData, true))
        return;
    const CUpdateScope update(*this, _LastRefineCenter);
    // All first, because a patch that shows its faces looks at the faces of its neighbours.
    forEachPatch(
        [this](CPatch &patch)
        {
            addRenderParts(*patch.Son0);
            addRenderParts(*patch.Son1);
        });
    forEachPatch(&CPatch::createRenderData);
}

void CLandscape::addRenderParts(CTessFace &face)
{
    if (!face.Render)
        addRenderPart(face);
    if (face.isLeaf())
        return;
    addRenderParts(*face.SonLeft);
    addRenderParts(*face.SonRight);
}

void CLandscape::deleteTessFace(CTessFace *face)
{
    if (!face)
        return;
    _TessFaceRenderAllocator.free(face->Render);
    _TessFaceAllocator.free(face);
}

sint32 CLandscape::countAllocatedElements() const
{
    return _TessFaceAllocator.getNumAllocated() + _TessFaceRenderAllocator.getNumAllocated() +
           _TessVertexAllocator.getNumAllocated() + _TessFarVertexAllocator.getNumAllocated() +
           _TessNearVertexAllocator.getNumAllocated() + _TileMaterialAllocator.getNumAllocated() +
           _TileFaceAllocator.getNumAllocated();
}

void CLandscape::refine(const CVector &refineCenter)
{
    kvassert(_RefinesStepwise);
    if (!_RefinesStepwise)
        return;
    CListNode toSplit;
    CListNode toMerge;
    const CVector move = refineCenter - std::exchange(_LastRefineCenter, refineCenter);
    // A move that is no number says nothing of how far the eye went in any direction, so every face is asked.
    const bool moveKnown = std::isfinite(move.x) && std::isfinite(move.y) && std::isfinite(move.z);
    if (std::exchange(_RefineAllNext, false) || !moveKnown)
    {
        _SplitPriorityList.shiftAll(toSplit);
        _MergePriorityList.shiftAll(toMerge);
    }
    else
    {
        _SplitPriorityList.shift(move, toSplit);
        _MergePriorityList.shift(move, toMerge);
    }

    const CUpdateScope update(*this, refineCenter);
    ++CLandscapeGlobals::RefineDate;
    testEach(toMerge, &CTessFace::updateRefineMerge);
    do
    {
        toSplit.appendList(_NewFaces);
        testEach(toSplit, &CTessFace::updateRefineSplit);
    } while (!_NewFaces.isAlone());
    updateVegetation(refineCenter);
}

void CLandscape::refineAll(const CVector &refineCenter)
{
    const CUpdateScope update(*this, refineCenter);
    ++CLandscapeGlobals::RefineDate;
    for (const auto &[zoneId, zone] : _Zones)
        zone->refineAll();
}

void CLandscape::excludePatchFromRefineAll(uint16 zoneId, uint32 patch, bool exclude)
{
    if (CZone *zone = findZone(zoneId))
        zone->excludePatchFromRefineAll(patch, exclude);
}

void CLandscape::computePositionsAhead(uint32 subdivision, const CZone::TForEach &forEach)
{
    std::vector<CPatch *> patches;
    const bool loadsNoise = isPatchNoiseEnabled() && TileBank.getDisplacementMapCount() > 1;
    for (const auto &[zoneId, zone] : _Zones)
        for (CPatch &patch : zone->Patchs)
        {
            // The noise near an edge reads the neighbours' tiles too, whether they are refined or not.
            for (uint32 tile = 0; loadsNoise && tile < patch.Tiles.size(); ++tile)
                TileBank.getTileNoiseMap(patch.Tiles[tile].Tile[0], patch.Tiles[tile].getTileSubNoise());
            if (!patch.ExcludeFromRefineAll)
                patches.push_back(&patch);
        }
    forEach(patches.size(),
            [&patches, subdivision](size_t patch) { patches[patch]->computePositionsAhead(subdivision); });
}

void CLandscape::dropPositionsAhead()
{
    for (const auto &[zoneId, zone] : _Zones)
        for (CPatch &patch : zone->Patchs)
            patch.dropPositionsAhead();
}

void CLandscape::averageTesselationVertices()
{
    averageZones(nullptr);
}

void CLandscape::averageTesselationVertices(std::vector<const CTessFace *> &leaves)
{
    leaves.clear();
    averageZones(&leaves);
}

void CLandscape::averageZones(std::vector<const CTessFace *> *leaves)
{
    const CUpdateScope update(*this);
    ++CLandscapeGlobals::RefineDate;
    const uint64 walk = ++_AveragingWalks;
    for (const auto &[zoneId, zone] : _Zones)
        zone->averageTesselationVertices(leaves, walk);
    requestRefill();
    kvassertAs(!_TessBlockModificationRoot.getNextToModify(), "_TessBlockModificationRoot.getNextToModify()==NULL");
}

uint32 CLandscape::countTessellationBlocks(uint64 faceCount) const
{
    const uint64 faceBlock = _TessFaceAllocator.getSlotsPerBlock();
    return static_cast<uint32>(std::min<uint64>((faceCount + faceBlock - 1) / faceBlock, MaxPreparedBlocks));
}

void CLandscape::prepareTessellationBlock(uint32 block)
{
    _TessFaceAllocator.prepareBlock();
    const uint32 facesByVertexBlock = FacesPerVertex * _TessVertexAllocator.getSlotsPerBlock();
    if (block % std::max(facesByVertexBlock / _TessFaceAllocator.getSlotsPerBlock(), 1u) == 0)
        _TessVertexAllocator.prepareBlock();
}

void CLandscape::collectTessellationLeaves(std::vector<const CTessFace *> &leaves) const
{
    leaves.clear();
    for (const auto &[zoneId, zone] : _Zones)
        for (const CPatch &patch : zone->Patchs)
            patch.appendTessellationLeaves(leaves);
}

} // namespace KV3D
