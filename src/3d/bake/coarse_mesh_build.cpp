/*
 * Packs the textures of several coarse meshes into shared images, one per texture set, and moves
 * the meshes' texture coordinates to match. Two steps are tied together by a map from texture key
 * to packed place: first the distinct textures are loaded, bordered, sorted and placed, then each
 * mesh's vertices are shifted to the place of their texture. Both steps compute the key anew, so
 * they need the same number of sets. One placement serves the images of all sets, so the pictures
 * of one texture must share one size. Coordinates are touched only once each texture has found
 * room.
 */
#include "wyx/3d/bake/coarse_mesh_build.h"

#include "wyx/3d/mesh/mesh_geom.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// 16384 texels a side.
constexpr uint32 MaxAreaExponent = 28;

/// Calls `visit` with each pass that has a texture, and with that texture.
template <class TVisitor>
void forEachTexturedPass(const CCoarseMeshBuild::CCoarseMeshDesc &mesh, TVisitor visit)
{
    mesh.MeshGeom->forEachPass(
        [&](const CMesh::CRdrPass &pass)
        {
            // A pass whose index is past the last material is skipped after the assertion, so the
            // lookup stays in range even if the program runs on.
            const bool hasMaterial = pass.MaterialIndex < mesh.MeshBase->getNbMaterial();
            kvassertAs(hasMaterial, "matId<meshBase->getNbMaterial()");
            if (ITexture *texture =
                    hasMaterial ? mesh.MeshBase->getMaterial(pass.MaterialIndex).getTexture(0) : nullptr)
                visit(pass, *texture);
        });
}

/// Selecting the picture in the texture itself would change what its shape stores.
CCountedPtr<ITexture> getPicture(ITexture &texture, uint32 set)
{
    return texture.buildNonSelectableVersion(set);
}

/// Equal for textures that show the same pictures.
std::string buildKey(ITexture &texture, uint32 setCount)
{
    // One line per set: shared names "A.tga" and "B.tga" give "a.tga\nb.tga\n". A picture that
    // cannot be shared is named by the address of the texture passed in. The picture itself is
    // held for one round only, so its own address might differ at the next call, and the key must
    // come out the same in remapCoordinates.
    std::string key;
    for (uint32 set = 0; set < setCount; ++set)
    {
        const CCountedPtr<ITexture> picture = getPicture(texture, set);
        key += picture->supportSharing() ? toLower(picture->getShareName())
                                         : toString("%p", static_cast<const void *>(&texture));
        key += '\n';
    }
    return key;
}

/// In RGBA, all of the size of the first.
std::vector<CBitmap> loadPictures(ITexture &texture, uint32 setCount)
{
    std::vector<CBitmap> pictures;
    for (uint32 set = 0; set < setCount; ++set)
    {
        const CCountedPtr<ITexture> source = getPicture(texture, set);
        // The pixels must be generated before the copy below takes them over.
        source->generate();
        CBitmap &picture = pictures.emplace_back(*source);
        picture.releaseMipMaps();
        if (!picture.convertToType(CBitmap::RGBA))
            throw Exception("The texture '%s' holds no colours", source->getShareName().c_str());

        // The reference is fetched anew in each round because emplace_back may move the vector's
        // elements. In round 0 it is the picture itself, so nothing is resampled. A second picture
        // of 128 x 128 after a first of 256 x 256 is brought to 256 x 256.
        const CBitmap &first = pictures.front();
        if (picture.getWidth() != first.getWidth() || picture.getHeight() != first.getHeight())
            picture.resample(static_cast<sint32>(first.getWidth()), static_cast<sint32>(first.getHeight()));
    }
    return pictures;
}

/// The height is the width, or twice it.
std::pair<uint32, uint32> chooseImageSize(uint64 area, float mulArea)
{
    // A factor below 1 has no effect, as the image is never chosen smaller than the area to pack.
    // An area of 70000 with a factor of 1.2 wants 84000 texels: 2^16 is too few, 2^17 is enough,
    // and exponent 17 splits into 256 x 512. An area of 0 gives 1 x 1.
    const double wanted = std::max<double>(static_cast<double>(area), std::trunc(static_cast<float>(area) * mulArea));
    uint32 exponent = 0;
    while (std::ldexp(1.0, static_cast<int>(exponent)) < wanted)
    {
        if (++exponent > MaxAreaExponent)
            throw Exception("The shared texture would have %.0f texels, which is too many", wanted);
    }
    return {1u << exponent / 2, 1u << (exponent + 1) / 2};
}

/// Gives each rectangle the first free place, row by row. The last column and the last row stay empty.
class CRectanglePlacer
{
public:
    struct CRect
    {
        sint32 X;
        sint32 Y;
        sint32 Width;
        sint32 Height;
    };

    CRectanglePlacer(uint32 width, uint32 height) : _Width(sint32(width)), _Height(sint32(height)) {}

    // The strict comparisons keep the last row and column empty: an image 256 wide takes
    // rectangles up to 255 wide. Larger ones skip the loops and get nullopt, as do those that find
    // no gap.
    std::optional<CRect> place(sint32 width, sint32 height)
    {
        for (CRect rect{0, 0, width, height}; rect.Y < _Height - height; ++rect.Y)
        {
            for (rect.X = 0; rect.X < _Width - width;)
            {
                const CRect *obstacle = findOverlap(rect);
                if (!obstacle)
                {
                    _Tallest = std::max(_Tallest, height);
                    return _PlacedByRow.emplace(rect.Y, rect)->second;
                }
                // Any position before the obstacle's right edge would still overlap it, so the
                // scan jumps there without missing a free place. The overlap test guarantees that
                // this moves to the right, so the loop ends.
                rect.X = obstacle->X + obstacle->Width;
            }
        }
        return std::nullopt;
    }

private:
    const CRect *findOverlap(const CRect &rect) const
    {
        // A rectangle that starts _Tallest or more above this one cannot reach down to it. With a
        // tallest of 66, a rectangle at Y 100 and 34 high needs a look at the rows 34 to 133 only.
        // The loop's end condition covers the lower edge, which the test inside therefore leaves
        // out.
        for (auto entry = _PlacedByRow.lower_bound(rect.Y - _Tallest);
             entry != _PlacedByRow.end() && entry->first < rect.Y + rect.Height; ++entry)
        {
            const CRect &other = entry->second;
            if (rect.Y < other.Y + other.Height && rect.X < other.X + other.Width && other.X < rect.X + rect.Width)
                return &other;
        }
        return nullptr;
    }

    sint32 _Width;
    sint32 _Height;
    // Greatest height placed so far. It must grow with each placement, or findOverlap would start
    // its search too low and miss a tall rectangle.
    sint32 _Tallest = 0;
    // Keyed by the top row, which several rectangles may share.
    std::multimap<sint32, CRect> _PlacedByRow;
};

} // namespace

bool CCoarseMeshBuild::build(std::span<const CCoarseMeshDesc> meshes, std::vector<CBitmap> &bitmaps, float mulArea,
                             float &coveredShare)
{
    // Without sets each key would be empty, all textures would count as one, and there would be no
    // first picture to measure.
    if (bitmaps.empty())
        throw Exception("There is no output texture to pack into");

    TDescs desc;
    // On failure the bitmaps have already been resized and may hold some of the pictures, while
    // coveredShare and the meshes are unchanged.
    if (!buildBitmap(meshes, bitmaps, coveredShare, desc, mulArea))
        return false;
    for (const CCoarseMeshDesc &mesh : meshes)
        remapCoordinates(mesh, desc, static_cast<uint32>(bitmaps.size()));
    return true;
}

// Repeats the outermost texels in a frame one texel wide, so that filtering at the edge of a
// packed picture meets its own colours and not its neighbour's. For a width of 2, the columns 0 to
// 3 read the source columns 0, 0, 1, 1.
void CCoarseMeshBuild::expandBorder(CBitmap &bitmap)
{
    const uint32 width = bitmap.getWidth();
    const uint32 height = bitmap.getHeight();
    // An empty picture has no texel to repeat, and std::clamp needs a lower bound that is not
    // above the upper one.
    if (width == 0 || height == 0)
        return;

    const CBitmap inner = bitmap;
    bitmap.resize(width + 2, height + 2);
    const std::span<const CRGBA> source = inner.getColors();
    auto dest = bitmap.getColors().begin();
    for (uint32 y = 0; y < height + 2; ++y)
    {
        for (uint32 x = 0; x < width + 2; ++x)
            *dest++ = source[(std::clamp(y, 1u, height) - 1) * width + std::clamp(x, 1u, width) - 1];
    }
}

std::vector<CCoarseMeshBuild::CPackedTextureDesc *> CCoarseMeshBuild::collectTextures(
    std::span<const CCoarseMeshDesc> meshes, TDescs &desc, uint32 setCount)
{
    // Points into desc, so desc must outlive the list and keep its entries in place as it grows.
    std::vector<CPackedTextureDesc *> order;
    const auto collect = [&](const CMesh::CRdrPass &, ITexture &texture)
    {
        const auto [entry, isNew] = desc.try_emplace(buildKey(texture, setCount));
        if (!isNew)
            return;
        CPackedTextureDesc &packed = *order.emplace_back(&entry->second);
        packed.Bitmaps = loadPictures(texture, setCount);
        // Measured before the border is added, because coordinates from 0 to 1 span the picture
        // without its frame.
        packed.Width = static_cast<float>(packed.Bitmaps[0].getWidth());
        packed.Height = static_cast<float>(packed.Bitmaps[0].getHeight());
        std::ranges::for_each(packed.Bitmaps, expandBorder);
    };
    for (const CCoarseMeshDesc &mesh : meshes)
        forEachTexturedPass(mesh, collect);

    // Largest first, and of equal ones the last met.
    std::ranges::stable_sort(order, {}, [](const CPackedTextureDesc *packed) { return packed->Bitmaps[0].getSize(); });
    std::ranges::reverse(order);
    return order;
}

bool CCoarseMeshBuild::buildBitmap(std::span<const CCoarseMeshDesc> meshes, std::vector<CBitmap> &bitmaps,
                                   float &coveredShare, TDescs &desc, float mulArea)
{
    const std::vector<CPackedTextureDesc *> order = collectTextures(meshes, desc, static_cast<uint32>(bitmaps.size()));
    // Borders count here, as the pictures already carry them. The first set stands for the others,
    // which have the same size.
    uint64 area = 0;
    for (const CPackedTextureDesc *packed : order)
        area += packed->Bitmaps[0].getSize();

    const auto [width, height] = chooseImageSize(area, mulArea);
    for (CBitmap &bitmap : bitmaps)
        bitmap.resize(width, height, CBitmap::RGBA);

    CRectanglePlacer placer(width, height);
    for (CPackedTextureDesc *packed : order)
    {
        const auto rect = placer.place(sint32(packed->Bitmaps[0].getWidth()), sint32(packed->Bitmaps[0].getHeight()));
        if (!rect)
            return false;
        for (size_t set = 0; set < bitmaps.size(); ++set)
            bitmaps[set].blit(&packed->Bitmaps[set], rect->X, rect->Y);
        // The added 1 steps over the border. A picture 64 wide at X 0 in an image 256 wide gets U
        // = 1/256 and Width = 0.25, so a coordinate of 1 ends at 65/256. From here on Width and
        // Height are shares of the image, no longer texels.
        packed->U = float(rect->X + 1) / float(width);
        packed->V = float(rect->Y + 1) / float(height);
        packed->Width /= float(width);
        packed->Height /= float(height);
    }
    coveredShare = area != 0 ? float(area) / float(width * height) : 1;
    return true;
}

void CCoarseMeshBuild::remapCoordinates(const CCoarseMeshDesc &mesh, const TDescs &desc, uint32 setCount)
{
    CVertexBuffer &buffer = mesh.MeshGeom->getVertexBuffer();
    if (!buffer.hasValueEx(CVertexBuffer::TexCoord0))
        return;

    const CVertexBufferReadWrite vertices(buffer);
    // Null marks a vertex that has not been moved. Triangles and passes name the same vertex
    // repeatedly, and a second move would scale it twice. The record lasts for one call, so a
    // geometry must not come up twice among the meshes.
    std::vector<const CPackedTextureDesc *> textureOfVertex(buffer.getNumVertices());
    bool hasConflict = false;
    forEachTexturedPass(mesh,
                        [&](const CMesh::CRdrPass &pass, ITexture &texture)
                        {
                            const CPackedTextureDesc &packed = desc.at(buildKey(texture, setCount));
                            for (const uint32 vertex : pass.PBlock.getIndexes())
                            {
                                if (!textureOfVertex[vertex])
                                {
                                    CUV &uv = *vertices.getTexCoordPointer(vertex);
                                    uv = {uv.u * packed.Width + packed.U, uv.v * packed.Height + packed.V};
                                    textureOfVertex[vertex] = &packed;
                                }
                                // Passes with the same texture find the same entry, so sharing
                                // vertices between them is no conflict.
                                hasConflict = hasConflict || textureOfVertex[vertex] != &packed;
                            }
                        });
    if (hasConflict)
        kvwarning("WARNING a coarse mesh shares vertices between textures; they follow the first texture.");
}

} // namespace KV3D
