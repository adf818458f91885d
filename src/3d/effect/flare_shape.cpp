/*
 * Holds what flares have in common, such as the textures, sizes and positions of their quads and
 * the rules for fading, and creates models that refer to it. Quads live in a fixed number of
 * slots, and a slot accessor ignores a bad index on writing and gives null or 0 on reading. The
 * occlusion mesh is kept as a name and loaded through a shape bank when it is first asked for.
 * serial() runs one list of fields for both reading and writing, so the order of its calls is the
 * file format.
 */
#include "wyx/3d/effect/flare_shape.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/effect/flare_model.h"
#include "wyx/3d/mesh/mesh.h"
#include "wyx/3d/scene/shape_bank.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>

namespace KV3D
{

namespace
{

bool checkIndex(uint32 index)
{
    kvassert(index < MaxFlareNum);
    return index < MaxFlareNum;
}

CMesh *loadMesh(CShapeBank &bank, const std::string &name)
{
    if (bank.getPresentState(name) != CShapeBank::Present)
        bank.load(name);
    if (bank.getPresentState(name) != CShapeBank::Present)
        return nullptr;

    IShape *shape = bank.addRef(name);
    auto *mesh = dynamic_cast<CMesh *>(shape);
    if (!mesh)
    {
        kvwarning("%s is not a mesh. Mesh required for occlusion testing", name.c_str());
        // The reference taken by addRef() goes back here, as the caller gets null and cannot
        // return it.
        bank.release(shape);
    }
    return mesh;
}

} // namespace

CFlareShape::CFlareShape()
{
    _FlareSize.fill(1);
    for (uint32 i = 0; i < MaxFlareNum; ++i)
        _FlarePos[i] = static_cast<float>(i) * 0.1f;
    setDistMax(1000);
}

void CFlareShape::setTexture(uint32 index, ITexture *texture)
{
    if (checkIndex(index))
        _FlareTex[index] = texture;
}

ITexture *CFlareShape::getTexture(uint32 index) const
{
    return checkIndex(index) ? _FlareTex[index].get() : nullptr;
}

void CFlareShape::setSize(uint32 index, float size)
{
    if (checkIndex(index))
        _FlareSize[index] = size;
}

float CFlareShape::getSize(uint32 index) const
{
    return checkIndex(index) ? _FlareSize[index] : 0;
}

void CFlareShape::setRelativePos(uint32 index, float position)
{
    if (checkIndex(index))
        _FlarePos[index] = position;
}

float CFlareShape::getRelativePos(uint32 index) const
{
    return checkIndex(index) ? _FlarePos[index] : 0;
}

void CFlareShape::setOcclusionMeshName(const std::string &name)
{
    // serial() passes the name through here when writing too, and the loaded mesh must then
    // survive.
    if (name == _OcclusionMeshName)
        return;
    _OcclusionMeshName = name;
    _OcclusionMesh = nullptr;
}

CMesh *CFlareShape::getOcclusionTestMesh(CShapeBank &bank)
{
    if (!_OcclusionMesh && !_OcclusionMeshUnusable && !_OcclusionMeshName.empty())
    {
        // Set first, so that a damaged file throws once and not in every frame.
        _OcclusionMeshUnusable = true;
        _OcclusionMesh = loadMesh(bank, _OcclusionMeshName);
        _OcclusionMeshUnusable = !_OcclusionMesh;
    }
    return static_cast<CMesh *>(_OcclusionMesh.get());
}

void CFlareShape::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(5);
    stream.serial(_FlareColor, _FadeDuration, _FlareSpacing, _ScreenAttenuation);
    // A field that depends on a flag is in the record only when the flag is set. On reading, the
    // flag has just come from the stream, so both directions take the same branch; a field left
    // out keeps its earlier value.
    if (_ScreenAttenuation)
        stream.serial(_ScreenAttenuationRange);
    stream.serial(_FirstFlareDepthScaled);
    // Older records hold the flag as well, so it has to be read to reach the next field, but its
    // value is dropped.
    if (version <= 4)
        _FirstFlareDepthScaled = false;

    for (uint32 i = 0; i < MaxFlareNum; ++i)
        stream.serial(_FlareTex[i], _FlareSize[i], _FlarePos[i]);

    stream.serial(_NoViewDistLimit);
    if (!_NoViewDistLimit)
        stream.serial(_MaxViewDist, _FadeStartRatio);
    stream.serial(_DazzleOn);
    if (_DazzleOn)
        stream.serial(_DazzleColor, _DazzleRange);
    // The record holds this flag twice, and the second counts.
    stream.serial(_NoViewDistLimit);

    if (version >= 2)
        stream.serial(_DistMax);
    if (version >= 4)
    {
        std::string meshName = _OcclusionMeshName;
        stream.serial(meshName, _ShrinkOnFade, _FadedSize, _FadeRotation, _OcclusionMeshFollowsModel,
                      _FirstFlareFacesViewer);
        setOcclusionMeshName(meshName);
    }
}

CTransformShape *CFlareShape::createInstance(CScene &scene)
{
    auto *flare = scene.createModel<CFlareModel>(FlareModelId);
    if (!flare)
        return nullptr;
    flare->Shape = this;
    flare->setPos(_DefaultPos.getDefault());
    return flare;
}

bool CFlareShape::clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix)
{
    // The sphere reaches as far as the first quad's size; the later quads play no part.
    const KVMISC::CBoundSphere sphere(worldMatrix.getPos(), _FlareSize[0]);
    return std::ranges::all_of(pyramid, [&](const CPlane &plane) { return sphere.clipBack(plane); });
}

void CFlareShape::flushTextures(IDriver &driver, uint32 selectedTexture)
{
    for (ITexture *texture : _FlareTex)
        if (texture)
        {
            texture->selectTexture(selectedTexture);
            driver.prepareTexture(*texture);
        }
}

void CFlareShape::getAxisBox(KVMISC::CAxisBox &box) const
{
    box = {};
}

float CFlareShape::getNumTriangles(float /*distance*/)
{
    // Two triangles for each slot with a texture, since the painter skips the others: three
    // textures give 6.
    return 2 * static_cast<float>(std::ranges::count_if(_FlareTex, [](const ITexture *texture) { return texture; }));
}

} // namespace KV3D
