#include "wyx/3d/bake/lod_texture_builder.h"

#include "surface_sampler.h"
#include "wyx/3d/mrm/mesh_mrm.h"
#include "wyx/3d/mrm/mesh_mrm_skinned.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

/// Searches outwards from a texel's height, the long axis of a character.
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
        for (uint32 index = 0; index < samples.size(); ++index)
            if (!std::isnan(samples[index].Pos.z))
                _ByHeight.emplace_back(samples[index].Pos.z, index);
        std::ranges::sort(_ByHeight);
    }

    /// Of equally near samples, the first.
    CMatch find(const CPixelInfo &texel) const
    {
        const auto level = std::ranges::lower_bound(_ByHeight, std::pair(texel.Pos.z, 0u));
        CMatch best;
        search(level, _ByHeight.end(), texel, best);
        search(std::reverse_iterator(level), _ByHeight.rend(), texel, best);
        return best;
    }

private:
    template <class Iterator>
    void search(Iterator entry, Iterator end, const CPixelInfo &texel, CMatch &best) const
    {
        // A little below the least weight that a normal can give, to leave room for rounding.
        const float leastWeight = 1.999f - texel.Normal.norm();
        for (; entry != end; ++entry)
        {
            const auto &[height, sample] = *entry;
            if (leastWeight > 0 && std::abs(height - texel.Pos.z) * leastWeight > best.Distance)
                return;
            const float distance = sampleDistance(texel, _Samples[sample]);
            if (std::tie(distance, sample) < std::tie(best.Distance, best.Sample))
                best = {distance, sample};
        }
    }

    const std::vector<CSurfaceSample> &_Samples;
    std::vector<std::pair<float, uint32>> _ByHeight;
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
    if (lod.Vertices.empty())
        throw KVMISC::Exception("The character LOD has no vertex");
    _CLod = lod;

    KVMISC::CAxisBox box;
    box.setCenter(lod.Vertices.front());
    for (const CVector &vertex : lod.Vertices)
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
    if (sampler.getSamples().empty())
    {
        kvwarning("ERROR: the mesh has no triangle");
        return false;
    }

    const CNearestSampleFinder finder(sampler.getSamples());
    texInfo.Texture.assign(side * side, {});
    for (size_t index = 0; index < texInfo.Texture.size(); ++index)
    {
        const CPixelInfo &texel = _CLod.getTextureInfoPtr()[index];
        if (texel == CLodCharacterShapeBuild::EmptyPixel)
            continue;
        const auto [distance, sampleIndex] = finder.find(texel);
        const CSurfaceSample &sample = sampler.getSamples()[sampleIndex];
        const auto quality =
            static_cast<uint8>(std::clamp(KVMISC::truncateToInt(distance * 255 / _MaxDistance), 0, 255));
        texInfo.Texture[index] = {sample.MaterialId, toTexelCoordinate(sample.UV.u), toTexelCoordinate(sample.UV.v),
                                  quality};
    }
    return true;
}

} // namespace KV3D
