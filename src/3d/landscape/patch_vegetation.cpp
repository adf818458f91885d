// What grows on the tiles of a patch.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/landscape_vegetable_block.h"
#include "wyx/3d/landscape/patch.h"
#include "wyx/3d/landscape/patch_dlm_context.h"
#include "wyx/3d/vegetation/vegetable_manager.h"

#include <algorithm>
#include <cmath>

using namespace KVMISC;

namespace KV3D
{
namespace
{

/// In square metres.
constexpr float TileArea = 4;
/// A clip block serves 2 x 2 tess blocks.
constexpr uint32 ClipBlockTiles = 4;

// Rounds up, so an order of 2 still gets one clip block.
uint32 countClipBlocks(uint32 order)
{
    return (order + ClipBlockTiles - 1) / ClipBlockTiles;
}

/// Nothing grows through a layer of a ground that has no plants of its own.
bool isCoveredByBareGround(const CTileElement &element, const CLandscape &landscape)
{
    for (uint32 layer = 1; layer < CTileElement::NumLayers && element.Tile[layer] != CTileElement::NoTile; ++layer)
        if (landscape.getTileVegetableDesc(element.Tile[layer]).isEmpty())
            return true;
    return false;
}

// Both orders put Z first, which keeps the normal as the up axis. The second axis is the one of X
// and Y that the normal leans on less, because an axis parallel to the normal would give no
// perpendicular.
CMatrix frameAround(const CVector &normal)
{
    CMatrix frame;
    frame.setRot(CVector::I, CVector::J, normal);
    frame.normalize(std::abs(normal.x) < std::abs(normal.y) ? CMatrix::ZXY : CMatrix::ZYX);
    return frame;
}

/// Lumels of 128 and more leave a plant as it is.
CColorF shadeOf(const uint8 lumels[LumelsPerBlock], const CUV &point)
{
    constexpr sint32 Side = KV_LUMEL_BY_TILE;
    // The clamp keeps a point at exactly 1 in the last lumel.
    const auto lumelAt = [](float fraction) { return std::clamp(floorToInt(fraction * Side), 0, Side - 1); };
    // A lumel of 64 gives 128 / 255, about half brightness.
    const float shade = std::min(2 * lumels[lumelAt(point.u) + lumelAt(point.v) * Side], 255) / 255.0f;
    return {shade, shade, shade};
}

void chooseStrongestLights(const CPatch &patch, const CUV &uv, const CVector &position, CVegetablePointLights &chosen)
{
    std::vector<CPointLightInfluence> lights;
    patch.appendTileLightInfluences(uv, lights);
    // Influence has to include the falloff at this position before the sort, or a strong but
    // distant light could take the place of a near one.
    for (CPointLightInfluence &light : lights)
        light.Influence *= light.PointLight->computeAttenuationAt(position);
    std::stable_sort(lights.begin(), lights.end());

    chosen.NumLights = std::min(static_cast<uint32>(lights.size()), CVegetablePointLights::MaxNumLight);
    for (uint32 index = 0; index < chosen.NumLights; ++index)
    {
        // They are the zone's lights.
        chosen.PointLight[index] = static_cast<const CPointLightNamed *>(lights[index].PointLight);
        // The factor is a fixed point number in which 256 stands for 1, so an influence of 0.5 is
        // stored as 128.
        chosen.PointLightFactor[index] = truncateToInt(lights[index].Influence * 256);
        chosen.Direction[index] = (position - lights[index].PointLight->getPosition()).normalized();
    }
    chosen.computeCurrentColors();
}

CVegetableUV8 findDLMTexel(const CPatchDLMContext &context, const CUV &point)
{
    // Rounds to the nearest byte, then clamps to the context's own limits so that rounding cannot
    // step out of its range.
    const CUV uv = context.mapUV(point);
    return {std::clamp(floorToByte(255 * uv.u + 0.5f), context.MinU8, context.MaxU8),
            std::clamp(floorToByte(255 * uv.v + 0.5f), context.MinV8, context.MaxV8)};
}

} // namespace

// Has to run before createVegetableBlock, which indexes this array without a check. The old
// pointers are overwritten, so existing clip blocks must go through deleteVegetableClipBlocks
// first.
void CPatch::createVegetableClipBlocks()
{
    VegetableClipBlocks.resize(countClipBlocks(OrderS) * countClipBlocks(OrderT));
    for (CVegetableClipBlock *&clipBlock : VegetableClipBlocks)
        clipBlock = _Landscape->getVegetableManager().createClipBlock();
}

void CPatch::deleteVegetableClipBlocks()
{
    // The vegetable blocks go first because each was given a pointer to one of the clip blocks
    // deleted below.
    deleteAllVegetableBlocks();
    for (CVegetableClipBlock *clipBlock : VegetableClipBlocks)
        _Landscape->getVegetableManager().deleteClipBlock(clipBlock);
    VegetableClipBlocks.clear();
}

void CPatch::createVegetableBlock(uint32 ts, uint32 tt)
{
    CTessBlock &block = getTessBlockOfTile(ts, tt);
    // Repeated calls are harmless: a block that already has its vegetation is left alone, which is
    // what lets createMissingVegetableBlocks visit all of them.
    if (block.Vegetation || block.TileMaterialCount == 0 || !_Landscape->isVegetableActive())
        return;
    // With OrderS 16 there are 4 clip blocks in a row, so tile (6, 9) uses number 1 + 2 * 4 = 9.
    CVegetableClipBlock *const clipBlock =
        VegetableClipBlocks[ts / ClipBlockTiles + tt / ClipBlockTiles * countClipBlocks(OrderS)];
    // Clearing the lowest bit gives the first tile of the 2 x 2 tess block, so tile 7 becomes 6.
    block.Vegetation = std::make_unique<CLandscapeVegetableBlock>(
        *this, ts & ~1u, tt & ~1u, _Landscape->getVegetableManager(), clipBlock, _Landscape->getVegetableBlocks());
}

void CPatch::createMissingVegetableBlocks()
{
    for (uint32 tt = 0; tt < OrderT && !TessBlocks.empty(); tt += 2)
        for (uint32 ts = 0; ts < OrderS; ts += 2)
            createVegetableBlock(ts, tt);
}

void CPatch::deleteAllVegetableBlocks()
{
    std::ranges::for_each(TessBlocks, &CTessBlock::releaseVegetableBlock);
}

// Works in two passes: the first picks the places of each kind and counts them, the second creates
// the instances. The group must be reserved in between, when all the counts are known. Layer 0
// alone decides which plants grow.
void CPatch::generateTileVegetable(CVegetableInstanceGroup *ig, uint32 distType, uint32 ts, uint32 tt,
                                   CLandscapeVegetableBlockCreateContext &context) const
{
    const CTileElement &element = Tiles[ts + tt * OrderS];
    const CTileVegetableDesc &desc = _Landscape->getTileVegetableDesc(element.Tile[0]);
    const std::vector<CVegetable> &kinds = desc.getVegetableList(distType);
    if (element.getVegetableState() == CTileElement::VegetableDisabled || kinds.empty() ||
        isCoveredByBareGround(element, *_Landscape))
        return;
    const auto waterState = static_cast<TVegetableWater>(element.getVegetableState());

    const CUV center = fromTileSpace({ts + 0.5f, tt + 0.5f});
    const CVector tilePos = _Bezier.eval(center.u, center.v);
    const CVector tileNormal = _Bezier.evalNormal(center.u, center.v);
    const CVector edgePos[] = {evalAtTilePoint(ts, tt + 0.5f), evalAtTilePoint(ts + 1, tt + 0.5f),
                               evalAtTilePoint(ts + 0.5f, tt), evalAtTilePoint(ts + 0.5f, tt + 1)};
    chooseStrongestLights(*this, center, tilePos, ig->PointLights);

    // Kept for their storage.
    static std::vector<std::vector<CUV>> places;
    // The list only grows. Both passes stop at kinds.size(), so entries left by a tile with more
    // kinds are not used.
    places.resize(std::max(places.size(), kinds.size()));
    CVegetableInstanceGroupReserve reserve;
    // The kinds share the tile's room in their order, so that many kinds cost no more than one could.
    uint32 room = CVegetable::MostTileElements;
    for (uint32 kind = 0; kind < kinds.size(); ++kind)
    {
        // Adding the kind's number gives each kind its own seed, so that two kinds do not start
        // from the same one.
        const uint32 seed = desc.getVegetableSeed(distType) + kind;
        kinds[kind].generateGroupOverTile(tilePos, edgePos, tileNormal, TileArea, seed, places[kind]);
        // A kind whose instances have no elements takes no room, and the test also avoids a
        // division by zero.
        if (const uint32 elements = kinds[kind].getInstanceElements(); elements != 0)
        {
            // With room for 100 elements and 30 in an instance, at most 3 places stay and 10
            // elements are left for the next kinds. The cut also keeps the unsigned subtraction
            // from going below zero.
            places[kind].resize(std::min<size_t>(places[kind].size(), room / elements));
            room -= static_cast<uint32>(places[kind].size()) * elements;
        }
        kinds[kind].reserveIgAddInstances(reserve, waterState, static_cast<uint32>(places[kind].size()));
    }
    _Landscape->getVegetableManager().reserveIgCompile(ig, reserve);

    uint8 lumels[LumelsPerBlock];
    copyTileLumels(ts, tt, lumels, KV_LUMEL_BY_TILE);
    kvassert(_DLMContext);
    const CVegetableUV8 dlmUV = findDLMTexel(*_DLMContext, center);
    // Each distance type reaches one step further than the one before; type 0 ends after a single
    // step.
    const float blendDistMax = (distType + 1) * VegetableDistanceStep;
    CMatrix frame = frameAround(tileNormal);
    for (uint32 kind = 0; kind < kinds.size(); ++kind)
        for (const CUV &point : places[kind])
        {
            // All plants of a tile share the orientation taken from its centre, and only the
            // position is set for each.
            frame.setPos(context.eval(ts, tt, point));
            kinds[kind].generateInstance(ig, frame, {1, 1, 1}, shadeOf(lumels, point), blendDistMax, waterState, dlmUV);
        }
}

} // namespace KV3D
