/*
 * Lights one patch at its tile corners and writes the result to a rectangle of a shared texture.
 * The constructor reserves the rectangle, evaluates a position and normal for each corner, builds
 * a tree of bounding spheres over them and blends the far tile colours. After that a round of
 * lighting is clearLighting(), addPointLightInfluence() for each light, then compileLighting().
 * The light map, vertices and far colours share one row-major index with OrderS + 1 corners to a
 * row. Two flags remember whether the light map and the texture are black, which saves fills and
 * uploads.
 */
#include "wyx/3d/landscape/patch_dlm_context.h"

#include "far_tile_view.h"
#include "light_arithmetic.h"
#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/texture_dlm.h"

#include <algorithm>
#include <array>
#include <utility>

using namespace KVMISC;

namespace KV3D
{
namespace
{

constexpr size_t MaxClusterLevels = 3;

/// The far order at which a tile has 2 x 2 pixels: one for each of its corners.
constexpr uint32 CornerOrder = 1;
using TTileQuarters = std::array<CRGBA, 4>;

TTileQuarters blendFarLayers(const CTileElement &element, const CFarTileBank &bank)
{
    TTileQuarters quarters;
    for (uint32 layer = 0; layer < CTileElement::NumLayers; ++layer)
    {
        const uint16 number = element.Tile[layer];
        // The first layer without usable pixels ends the stack, so layers above a gap are not
        // drawn either.
        if (number == CTileElement::NoTile || number >= bank.getTileCount() ||
            !bank.getTile(number).hasPixels(CTile::diffuse))
            break;
        const CFarTileView view(bank.getTile(number), CTile::diffuse, CornerOrder, element, layer);
        for (sint32 quarter = 0; view && quarter < 4; ++quarter)
        {
            const CRGBA color = view.at(quarter % 2, quarter / 2);
            // Layer 0 is opaque and gets the full weight of 256, while later layers cover what is
            // below them by their own alpha.
            quarters[quarter].blendRGBOnly(quarters[quarter], color, layer == 0 ? 256 : color.A);
        }
    }
    return quarters;
}

// Rounds the start up and the end down, so that byte coordinates stay within the rectangle. A bias
// of 0.01 and a scale of 0.1 give 2.55 and 28.05, hence 3 and 28. If nothing is left between them,
// both are `min`.
void roundInward(float bias, float scale, uint8 &min, uint8 &max)
{
    min = static_cast<uint8>(std::clamp(ceilToInt(bias * 255), 0, 255));
    max = std::max(min, floorToByte((scale + bias) * 255));
}

} // namespace

// The light map takes its size from `_Rect`, so `_Rect` has to be declared before it in the class.
CPatchDLMContext::CPatchDLMContext(CPatch &patch, CTextureDLM &textureDLM, CTessList<CPatchDLMContext> &ctxList)
    : _Patch(patch), _DLMContextList(ctxList), _Rect(0, 0, patch.OrderS + 1, patch.OrderT + 1),
      _LightMap(_Rect.Width * _Rect.Height)
{
    placeInTexture(textureDLM);
    // The clusters are built from the vertices, so this has to come before buildClusters().
    computeVertices();
    buildClusters();
    computeFarTileColors();
    _DLMContextList.append(this);
}

CPatchDLMContext::~CPatchDLMContext()
{
    // There is a rectangle to give back only if placeInTexture() obtained one.
    if (_DLMTexture)
        _DLMTexture->releaseLightMap(_Rect.X, _Rect.Y);
    _DLMContextList.remove(this);
}

void CPatchDLMContext::placeInTexture(CTextureDLM &textureDLM)
{
    if (uint32 x = 0, y = 0; textureDLM.createLightMap(_Rect.Width, _Rect.Height, x, y))
    {
        _DLMTexture = &textureDLM;
        _Rect.X = static_cast<sint32>(x);
        _Rect.Y = static_cast<sint32>(y);
        DLMUScale = float(_Patch.OrderS) / textureDLM.getWidth();
        DLMVScale = float(_Patch.OrderT) / textureDLM.getHeight();
        // Half a texel puts the corners on texel centres, which is why the scale uses OrderS and
        // not the width of the rectangle. For x = 10, 8 tiles and a texture width of 256, U runs
        // from 10.5 / 256 to 18.5 / 256, the centres of the first and ninth texels.
        DLMUBias = (x + 0.5f) / textureDLM.getWidth();
        DLMVBias = (y + 0.5f) / textureDLM.getHeight();
    }
    roundInward(DLMUBias, DLMUScale, MinU8, MaxU8);
    roundInward(DLMVBias, DLMVScale, MinV8, MaxV8);
}

void CPatchDLMContext::computeVertices()
{
    const CBezierControlNet &net = *_Patch.getCachedBezier();
    _Vertices.reserve(_LightMap.size());
    for (uint32 y = 0; y < _Rect.Height; ++y)
        for (uint32 x = 0; x < _Rect.Width; ++x)
        {
            const CUV point = _Patch.fromTileSpace({float(x), float(y)});
            _Vertices.push_back({net.eval(point.u, point.v), net.evalNormal(point.u, point.v)});
        }
}

void CPatchDLMContext::buildClusters()
{
    // Leaves cover 2 x 2 tiles, and each further level halves both sides. A patch of 16 x 16 tiles
    // has levels of 8 x 8, 4 x 4 and 2 x 2. A level of a single cluster is not added, so one of 4
    // x 2 keeps its two leaves as roots.
    std::vector<CGridSize> levels = {{_Patch.OrderS / 2u, _Patch.OrderT / 2u}};
    while (levels.size() < MaxClusterLevels)
    {
        const CGridSize upper{std::max(levels.back().Width / 2, 1u), std::max(levels.back().Height / 2, 1u)};
        if (upper.Width * upper.Height < 2)
            break;
        levels.push_back(upper);
    }

    for (uint32 y = 0; y < levels.back().Height; ++y)
        for (uint32 x = 0; x < levels.back().Width; ++x)
            appendCluster(levels, x, y);
}

// The cluster is of the last of `levels`, which start with the leaves.
CAxisBox CPatchDLMContext::appendCluster(std::span<const CGridSize> levels, uint32 x, uint32 y)
{
    // The slot is taken before the children are appended, so that all descendants directly follow
    // their parent. It is kept as an index because the vector may reallocate while they are added.
    const size_t index = _Clusters.size();
    _Clusters.emplace_back();

    CAxisBox box;
    if (levels.size() == 1)
    {
        // A leaf spans 3 x 3 corners, and neighbouring leaves share the corners between them.
        const CVertex *first = &_Vertices[2 * (x + y * _Rect.Width)];
        box.setCenter(first->Pos);
        for (uint32 vertex = 1; vertex < 9; ++vertex)
            box.extend(first[vertex % 3 + vertex / 3 * _Rect.Width].Pos);
    }
    else
    {
        const std::span<const CGridSize> below = levels.first(levels.size() - 1);
        // This is usually 2, but 1 along a side that was already down to one cluster.
        const uint32 columns = below.back().Width / levels.back().Width;
        const uint32 rows = below.back().Height / levels.back().Height;
        box = appendCluster(below, x * columns, y * rows);
        for (uint32 child = 1; child < columns * rows; ++child)
            box = CAxisBox::computeAxisBoxUnion(
                box, appendCluster(below, x * columns + child % columns, y * rows + child / columns));
    }

    // NSkips is the number of descendants: 0 for a leaf, 4 for a parent of four leaves.
    _Clusters[index] = {{box.getCenter(), box.getRadius()}, uint32(_Clusters.size() - index - 1), uint16(x), uint16(y)};
    return box;
}

void CPatchDLMContext::computeFarTileColors()
{
    std::vector<TTileQuarters> tiles;
    for (const CTileElement &element : _Patch.Tiles)
        tiles.push_back(blendFarLayers(element, _Patch.getLandscape()->FarTileBank));

    // Beyond the patch, its last quarters are repeated.
    const auto quarterAt = [&](sint32 x, sint32 y)
    {
        x = std::clamp(x, 0, 2 * _Patch.OrderS - 1);
        y = std::clamp(y, 0, 2 * _Patch.OrderT - 1);
        return tiles[x / 2 + y / 2 * _Patch.OrderS][x % 2 + y % 2 * 2];
    };

    _FarTileColors.resize(_LightMap.size());
    for (uint32 corner = 0; corner < _FarTileColors.size(); ++corner)
    {
        // A corner lies between quarter columns x - 1 and x. Corner 1 of a row has x = 2 and so
        // takes quarter 1, the right half of tile 0, and quarter 2, the left half of tile 1.
        const sint32 x = 2 * (corner % _Rect.Width);
        const sint32 y = 2 * (corner / _Rect.Width);
        CRGBA &color = _FarTileColors[corner];
        color.average4RGB(quarterAt(x - 1, y - 1), quarterAt(x, y - 1), quarterAt(x - 1, y), quarterAt(x, y));
        modulateRGB565(color, color, _Patch.TileColors[corner]);
    }
}

uint32 CPatchDLMContext::getMemorySize() const
{
    constexpr size_t FixedPart = 100;
    return static_cast<uint32>(FixedPart + sizeof(CVertex) * _Vertices.size() + sizeof(CCluster) * _Clusters.size() +
                               sizeof(CRGBA) * (_LightMap.size() + _FarTileColors.size()));
}

void CPatchDLMContext::clearLighting()
{
    // The flag is set in either case, and the fill is skipped if the map was already black.
    if (!std::exchange(_LightMapIsBlack, true))
        std::ranges::fill(_LightMap, CRGBA());
}

void CPatchDLMContext::addPointLightInfluence(const CPatchDLMPointLight &light)
{
    // The vertices under the leaves that the light touches, ends included.
    uint32 minX = _Rect.Width;
    // The minima start past the end and the maxima at 0, so the loops below do nothing when the
    // light touches no leaf.
    uint32 minY = _Rect.Height;
    uint32 maxX = 0;
    uint32 maxY = 0;
    for (size_t index = 0; index < _Clusters.size(); ++index)
    {
        const CCluster &cluster = _Clusters[index];
        // Together with the loop's own increment this steps over the whole subtree: a miss at
        // index 0 with 4 descendants goes on at 5. An inner cluster that is hit needs no work, as
        // its first child comes next.
        if (!cluster.BSphere.intersect(light.BSphere))
            index += cluster.NSkips;
        else if (cluster.NSkips == 0)
        {
            minX = std::min(minX, 2u * cluster.X);
            minY = std::min(minY, 2u * cluster.Y);
            maxX = std::max(maxX, 2u * cluster.X + 2);
            maxY = std::max(maxY, 2u * cluster.Y + 2);
        }
    }

    // The rectangle may include corners under leaves that were missed. computeFactor() gives 0
    // beyond the light's range, so these gain nothing.
    for (uint32 y = minY; y <= maxY; ++y)
        for (uint32 x = minX; x <= maxX; ++x)
        {
            const uint32 index = x + y * _Rect.Width;
            const float factor = light.computeFactor(_Vertices[index].Pos, _Vertices[index].Normal);
            const CRGBA color(floorToByte(light.R * factor), floorToByte(light.G * factor),
                              floorToByte(light.B * factor));
            _LightMap[index].addRGBClamped(_LightMap[index], color);
            // This means only that the map may hold light, since the colour added can be 0.
            _LightMapIsBlack = false;
        }
}

void CPatchDLMContext::compileLighting(TCompileType mode, CRGBA constant)
{
    // The texture is about to match the light map, so its flag follows. Only black over black can
    // be skipped: a map that has just gone dark still needs one fill to remove the old light.
    const bool wasBlack = std::exchange(_TextureIsBlack, _LightMapIsBlack);
    if (!_DLMTexture || (wasBlack && _LightMapIsBlack))
        return;

    if (_LightMapIsBlack)
        _DLMTexture->fillRect(_Rect, 0);
    else if (mode == ModulateTileColors)
        _DLMTexture->modulateAndfillRect565(_Rect, _LightMap.data(), _Patch.TileColors.data());
    else if (mode == ModulateFarColors)
        _DLMTexture->modulateAndfillRect8888(_Rect, _LightMap.data(), _FarTileColors.data());
    else if (mode == ModulateConstant)
        _DLMTexture->modulateConstantAndfillRect(_Rect, _LightMap.data(), constant);
    else
        _DLMTexture->copyRect(_Rect, _LightMap.data());
}

} // namespace KV3D
