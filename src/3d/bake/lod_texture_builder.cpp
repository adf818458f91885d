#include "wyx/3d/bake/lod_texture_builder.h"

#include "surface_sampler.h"
#include "wyx/3d/mrm/mesh_mrm.h"
#include "wyx/3d/mrm/mesh_mrm_skinned.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <tuple>

namespace KV3D
{
namespace
{

using CPixelInfo = CLodCharacterShapeBuild::CPixelInfo;

/// Counts once where the normals agree, and three times where they are opposed.
float sampleDistance(const CPixelInfo &a, const CSurfaceSample &b)
{
    return (2 - b.Normal.dot(a.Normal)) * (b.Pos - a.Pos).norm();
}

/// A tree of boxes over the samples, each box split across its longest side, so that a texel is compared only with
/// the samples of the boxes that could hold one nearer than the nearest found so far.
class CNearestSampleFinder
{
public:
    struct CMatch
    {
        float Distance = std::numeric_limits<float>::max();
        uint32 Sample = 0;
    };

    explicit CNearestSampleFinder(const std::vector<CSurfaceSample> &samples) : _Samples(samples)
    {
        // A sample off the finite space is never nearer than another.
        for (uint32 index = 0; index < samples.size(); ++index)
            if (isFinite(samples[index].Pos))
                _Order.push_back(index);
        if (!_Order.empty())
            split(0, uint32(_Order.size()));
    }

    /// Of equally near samples, the first; sample 0 when none is nearer than the largest float.
    CMatch find(const CPixelInfo &texel) const
    {
        CMatch best;
        // A little below the least weight that a normal can give, to leave room for rounding. A texel normal of
        // length 2 or more leaves no bound, since its distances can be 0 or less, and every sample is compared.
        const float leastWeight = 1.999f - texel.Normal.norm();
        if (!_Nodes.empty())
            search(0, texel, leastWeight > 0 ? std::optional(leastWeight) : std::nullopt, best);
        return best;
    }

private:
    static constexpr uint32 LeafSize = 8;

    /// The corners are kept as they are, not as a centre and a half size, so that a sample on the side of a box is at
    /// the same distance from a texel as the box.
    struct CBox
    {
        CVector Min;
        CVector Max;
    };

    struct CNode
    {
        CBox Box;
        uint32 Begin = 0;
        uint32 End = 0;
        /// The second child; the first follows its parent. 0 in a leaf.
        uint32 Second = 0;
    };

    static bool isFinite(const CVector &position)
    {
        return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
    }

    uint32 split(uint32 begin, uint32 end)
    {
        const uint32 node = uint32(_Nodes.size());
        _Nodes.push_back({boxOf(begin, end), begin, end});
        if (end - begin <= LeafSize)
            return node;

        const CVector size = _Nodes[node].Box.Max - _Nodes[node].Box.Min;
        const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
        const uint32 middle = begin + (end - begin) / 2;
        std::nth_element(_Order.begin() + begin, _Order.begin() + middle, _Order.begin() + end,
                         [&](uint32 a, uint32 b)
                         { return coordinate(_Samples[a].Pos, axis) < coordinate(_Samples[b].Pos, axis); });
        split(begin, middle);
        const uint32 second = split(middle, end);
        _Nodes[node].Second = second;
        return node;
    }

    static float coordinate(const CVector &position, int axis)
    {
        return axis == 0 ? position.x : axis == 1 ? position.y : position.z;
    }

    CBox boxOf(uint32 begin, uint32 end) const
    {
        CBox box{_Samples[_Order[begin]].Pos, _Samples[_Order[begin]].Pos};
        for (uint32 entry = begin + 1; entry < end; ++entry)
        {
            const CVector &position = _Samples[_Order[entry]].Pos;
            box.Min = {std::min(box.Min.x, position.x), std::min(box.Min.y, position.y),
                       std::min(box.Min.z, position.z)};
            box.Max = {std::max(box.Max.x, position.x), std::max(box.Max.y, position.y),
                       std::max(box.Max.z, position.z)};
        }
        return box;
    }

    /// Never more than the distance to a sample in the box as `CVector::norm` works it out, rounding included: each
    /// gap is at most the difference on its axis, and they are summed in the same order.
    static float distanceToBox(const CVector &position, const CBox &box)
    {
        const auto gap = [](float low, float value, float high) { return std::max({low - value, value - high, 0.f}); };
        const CVector gaps(gap(box.Min.x, position.x, box.Max.x), gap(box.Min.y, position.y, box.Max.y),
                           gap(box.Min.z, position.z, box.Max.z));
        return gaps.norm();
    }

    void search(uint32 node, const CPixelInfo &texel, std::optional<float> leastWeight, CMatch &best) const
    {
        const CNode &entry = _Nodes[node];
        if (leastWeight && distanceToBox(texel.Pos, entry.Box) * *leastWeight > best.Distance)
            return;
        if (entry.Second == 0)
        {
            for (uint32 index = entry.Begin; index < entry.End; ++index)
            {
                const uint32 sample = _Order[index];
                const float distance = sampleDistance(texel, _Samples[sample]);
                if (std::tie(distance, sample) < std::tie(best.Distance, best.Sample))
                    best = {distance, sample};
            }
            return;
        }
        const uint32 first = node + 1;
        const bool firstIsNearer =
            distanceToBox(texel.Pos, _Nodes[first].Box) <= distanceToBox(texel.Pos, _Nodes[entry.Second].Box);
        search(firstIsNearer ? first : entry.Second, texel, leastWeight, best);
        search(firstIsNearer ? entry.Second : first, texel, leastWeight, best);
    }

    const std::vector<CSurfaceSample> &_Samples;
    std::vector<uint32> _Order;
    std::vector<CNode> _Nodes;
};

/// The geomorphs of a level are its first vertices, which hold nothing until the mesh is drawn.
void settleGeomorphs(CVertexBuffer &vertices, const std::vector<CMRMGeomorph> &geomorphs)
{
    const CVertexBufferReadWrite access(vertices);
    for (uint32 index = 0; index < geomorphs.size(); ++index)
    {
        const uint32 source = geomorphs[index].To;
        *access.getVertexCoordPointer(index) = *access.getVertexCoordPointer(source);
        if (CVector *normal = access.getNormalCoordPointer(index))
            *normal = *access.getNormalCoordPointer(source);
        if (CUV *uv = access.getTexCoordPointer(index))
            *uv = *access.getTexCoordPointer(source);
    }
}

CSurfaceSampler sampleFinestLod(const CProgressiveGeom &geometry, CVertexBuffer &vertices)
{
    if (geometry.getNumLods() == 0)
        return CSurfaceSampler(vertices);

    const uint32 lod = geometry.getNumLods() - 1;
    settleGeomorphs(vertices, geometry.getGeomorphs(lod));
    CSurfaceSampler sampler(vertices);
    for (uint32 pass = 0; pass < geometry.getRdrPassCount(lod); ++pass)
        sampler.addSampleTris(geometry.getRdrPassPrimitiveBlock(lod, pass), geometry.getRdrPassMaterial(lod, pass));
    return sampler;
}

uint8 toTexelCoordinate(float coordinate)
{
    return static_cast<uint8>(KVMISC::truncateToInt(coordinate * 256));
}

} // namespace

void CLodTextureBuilder::setLod(const CLodCharacterShapeBuild &lod)
{
    // A vertex off the finite space would make every distance nothing against the scale of the qualities.
    std::vector<CVector> finite;
    std::ranges::copy_if(lod.Vertices, std::back_inserter(finite),
                         [](const CVector &vertex)
                         { return std::isfinite(vertex.x) && std::isfinite(vertex.y) && std::isfinite(vertex.z); });
    if (finite.empty())
        throw KVMISC::Exception("The character LOD has no vertex");
    _CLod = lod;

    KVMISC::CAxisBox box;
    box.setCenter(finite.front());
    for (const CVector &vertex : finite)
        box.extend(vertex);
    _MaxDistance = sampleDistance({box.getMin(), CVector::I}, {box.getMax(), -CVector::I}) * 0.05f;
}

bool CLodTextureBuilder::computeTexture(const CMesh &mesh, CLodCharacterTexInfo &texInfo) const
{
    CSurfaceSampler sampler(mesh.getVertexBuffer());
    for (uint32 block = 0; block < mesh.getNbMatrixBlock(); ++block)
        for (uint32 pass = 0; pass < mesh.getNumRenderPasses(block); ++pass)
            sampler.addSampleTris(mesh.getRenderPassIndexBuffer(block, pass), mesh.getRenderPassMaterial(block, pass));
    return computeTextureFromSamples(sampler, texInfo);
}

bool CLodTextureBuilder::computeTexture(CMeshMRM &mesh, CLodCharacterTexInfo &texInfo) const
{
    return computeTextureFromSamples(sampleFinestLod(mesh.getMeshGeom(), mesh.getMeshGeom().getVertexBuffer()),
                                     texInfo);
}

bool CLodTextureBuilder::computeTexture(const CMeshMRMSkinned &mesh, CLodCharacterTexInfo &texInfo) const
{
    CVertexBuffer unpacked;
    mesh.getMeshGeom().getVertexBuffer(unpacked);
    return computeTextureFromSamples(sampleFinestLod(mesh.getMeshGeom(), unpacked), texInfo);
}

bool CLodTextureBuilder::computeTextureFromSamples(const CSurfaceSampler &sampler, CLodCharacterTexInfo &texInfo) const
{
    constexpr uint32 side = CLodCharacterTexInfo::Side;
    if (_CLod.getTextureInfoWidth() != side || _CLod.getTextureInfoHeight() != side)
    {
        kvwarning("ERROR: the _CLod must have a textureInfo size of %d/%d", side, side);
        return false;
    }
    const std::vector<CSurfaceSample> samples = sampler.sample();
    if (samples.empty())
    {
        kvwarning("ERROR: the mesh has no triangle");
        return false;
    }

    const CNearestSampleFinder finder(samples);
    texInfo.Texture.assign(side * side, {});
    for (size_t index = 0; index < texInfo.Texture.size(); ++index)
    {
        const CPixelInfo &texel = _CLod.getTextureInfoPtr()[index];
        if (texel == CLodCharacterShapeBuild::EmptyPixel)
            continue;
        const auto [distance, sampleIndex] = finder.find(texel);
        const CSurfaceSample &sample = samples[sampleIndex];
        const auto quality =
            static_cast<uint8>(std::clamp(KVMISC::truncateToInt(distance * 255 / _MaxDistance), 0, 255));
        texInfo.Texture[index] = {sample.MaterialId, toTexelCoordinate(sample.UV.u), toTexelCoordinate(sample.UV.v),
                                  quality};
    }
    return true;
}

} // namespace KV3D
