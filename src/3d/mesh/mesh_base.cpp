/*
 * Holds what a mesh shares among its instances: materials, light maps, default tracks, blend shape
 * descriptions and options. The data arrives through buildMeshBase, assignment or serialMeshBase,
 * and instanciateMeshBase copies it into an instance or links the instance to it. The links point
 * into this object, so blend shapes and animated materials must stay in place while instances use
 * them. The lightable, opaque and transparent flags are derived from the materials. The collision
 * mesh also needs the geometry, so the derived mesh has to ask for it.
 */
#include "wyx/3d/mesh/mesh_base.h"

#include "wyx/3d/mesh/mesh_base_instance.h"
#include "wyx/3d/mesh/mesh_geom.h"
#include "wyx/3d/visual_collision/visual_collision_mesh.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <utility>

namespace KV3D
{

void CLightMapStage::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(MaterialIndex, StageIndex);
}

void CLightMapInfo::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(GroupId, AnimatedLightName, Stages);
}

CMeshBase::CMeshBase() = default;
CMeshBase::~CMeshBase() = default;

// Leaves the copying to operator=, so a new member has to be added there alone.
CMeshBase::CMeshBase(const CMeshBase &other) : IShape()
{
    *this = other;
}

CMeshBase &CMeshBase::operator=(const CMeshBase &other)
{
    IShape::operator=(other);
    _SystemGeometry = other._SystemGeometry;
    _Materials = other._Materials;
    _LightMapInfos = other._LightMapInfos;
    _AnimatedMaterialBases = other._AnimatedMaterialBases;
    _PosDefault = other._PosDefault;
    _PivotDefault = other._PivotDefault;
    _RotEulerDefault = other._RotEulerDefault;
    _RotQuatDefault = other._RotQuatDefault;
    _ScaleDefault = other._ScaleDefault;
    _MorphDescs = other._MorphDescs;
    _Lightable = other._Lightable;
    _LocalAttenuation = other._LocalAttenuation;
    _AutoAnimated = other._AutoAnimated;
    _HasOpaqueMaterial = other._HasOpaqueMaterial;
    _HasTransparentMaterial = other._HasTransparentMaterial;
    _CollisionMeshMode = other._CollisionMeshMode;
    // It is built from geometry that this class does not hold, so it is dropped here, and the
    // derived mesh must call compileVisualCollisionMesh after the assignment.
    _VisualCollisionMesh.release();
    // Owned by one mesh alone, so the information is duplicated and not shared.
    if (other._LodCharacterTexture)
        setupLodCharacterTexture(*other._LodCharacterTexture);
    else
        resetLodCharacterTexture();
    return *this;
}

void CMeshBase::buildMeshBase(const CMeshBaseBuildData &build)
{
    _LightMapInfos = build.LightMapInfos;
    _Materials = build.Materials;
    // The entries are keyed by material index and would not match a new list. setAnimatedMaterial
    // therefore has to be called after the build.
    _AnimatedMaterialBases.clear();

    _PosDefault.setDefault(build.DefaultPos);
    _PivotDefault.setDefault(build.DefaultPivot);
    _RotEulerDefault.setDefault(build.DefaultRotEuler);
    _RotQuatDefault.setDefault(build.DefaultRotQuat);
    _ScaleDefault.setDefault(build.DefaultScale);

    _MorphDescs.resize(build.DefaultBSFactors.size());
    for (size_t shape = 0; shape < _MorphDescs.size(); ++shape)
    {
        _MorphDescs[shape].DefaultFactor.setDefault(build.DefaultBSFactors[shape]);
        // Throws when there are fewer names than factors; surplus names are ignored.
        _MorphDescs[shape].Name = build.BSNames.at(shape);
    }

    _LocalAttenuation = build.LocalAttenuation;
    _CollisionMeshMode = build.CollisionMeshMode;
    computeIsLightable();
    computeIsOpaqueTransparent();
}

// One material with a shader other than LightMap is enough. A mesh without materials is not
// lightable.
void CMeshBase::computeIsLightable()
{
    _Lightable = std::ranges::any_of(_Materials, [](const CMaterial &material)
                                     { return material.getShader() != CMaterial::LightMap; });
}

// Opaque means that at least one material does not blend, transparent that at least one does. A
// mix sets both flags, and an empty list sets neither.
void CMeshBase::computeIsOpaqueTransparent()
{
    _HasOpaqueMaterial = !std::ranges::all_of(_Materials, &CMaterial::getBlend);
    _HasTransparentMaterial = std::ranges::any_of(_Materials, &CMaterial::getBlend);
}

void CMeshBase::flushTextures(IDriver &driver, uint32 textureSet)
{
    for (CMaterial &material : _Materials)
        material.flushTextures(driver, textureSet);
}

// An id past the last material is ignored. The entry takes its start values from the material as
// it is now, so later changes to the material do not reach it; a second call for the same id sets
// name and values anew.
void CMeshBase::setAnimatedMaterial(uint32 id, const std::string &matName)
{
    kvassert(!matName.empty());
    if (id >= _Materials.size())
        return;
    CMaterialAnimBase &base = _AnimatedMaterialBases[id];
    base.Name = matName;
    base.initFromMaterial(_Materials[id]);
}

CMaterialAnimBase *CMeshBase::getAnimatedMaterial(uint32 id)
{
    const auto found = _AnimatedMaterialBases.find(id);
    return found != _AnimatedMaterialBases.end() ? &found->second : nullptr;
}

void CMeshBase::setupLodCharacterTexture(const CLodCharacterTexInfo &texInfo)
{
    _LodCharacterTexture = std::make_unique<CLodCharacterTexInfo>(texInfo);
}

// The instance's Shape must be set before the call, because selectTextureSet works through it.
void CMeshBase::instanciateMeshBase(CMeshBaseInstance *mi, CScene *)
{
    mi->_MorphAnimators.reserve(_MorphDescs.size());
    // An animator gets the address of the description in this shape, not a copy.
    for (CMorphDesc &desc : _MorphDescs)
        mi->_MorphAnimators.emplace_back(&desc);

    mi->Materials = _Materials;
    mi->selectTextureSet(0);
    mi->_AsyncTextureSlots.assign(_Materials.size(), {});

    // Reserved up front, so that adding an animator does not move those already attached.
    mi->_MaterialAnimators.reserve(_AnimatedMaterialBases.size());
    for (auto &[id, base] : _AnimatedMaterialBases)
    {
        kvassertAs(id < mi->Materials.size(), "it->first < mi->Materials.size()");
        if (id >= mi->Materials.size())
            continue;
        CAnimatedMaterial &animator = mi->_MaterialAnimators.emplace_back(&base);
        // Points into the instance's own material list, which was filled above and must not be
        // resized from here on.
        animator.setMaterial(&mi->Materials[id]);
        animator.attachToFather(mi, CMeshBaseInstance::MaterialsTouchBit);
    }

    mi->setPos(_PosDefault.getDefault());
    mi->setRotQuat(_RotQuatDefault.getDefault());
    mi->setScale(_ScaleDefault.getDefault());
    mi->setPivot(_PivotDefault.getDefault());

    mi->setOpacity(_HasOpaqueMaterial);
    mi->setTransparency(_HasTransparentMaterial);
    mi->setIsLightable(_Lightable);
    mi->setIsBigLightable(useLocalAttenuation());
    mi->_CanFastIntersect = hasSystemGeometry();
}

void CMeshBase::applyMaterialUsageOptim(const std::vector<bool> &materialUsed, std::vector<sint32> &remap)
{
    kvassertAs(_Materials.size() == materialUsed.size(), "_Materials.size()==materialUsed.size()");
    resetLodCharacterTexture();
    // Keyed by the old indices, which the renumbering below makes meaningless.
    _AnimatedMaterialBases.clear();

    std::vector<CMaterial> kept;
    remap.assign(_Materials.size(), -1);
    for (size_t index = 0; index < _Materials.size(); ++index)
    {
        // Flags {true, false, true} give the remap {0, -1, 1}. A material past the end of the
        // flags is kept.
        if (index < materialUsed.size() && !materialUsed[index])
            continue;
        remap[index] = static_cast<sint32>(kept.size());
        kept.push_back(_Materials[index]);
    }
    _Materials = std::move(kept);

    for (CLightMapInfo &info : _LightMapInfos)
    {
        // Must come before the renumbering, where -1 would turn into 255. An info that loses all
        // its stages stays in the list, so the indices of the light maps do not shift.
        std::erase_if(info.Stages, [&](const CLightMapStage &stage) { return remap.at(stage.MaterialIndex) < 0; });
        for (CLightMapStage &stage : info.Stages)
            stage.MaterialIndex = static_cast<uint8>(remap[stage.MaterialIndex]);
    }
}

void CMeshBase::compileVisualCollisionMesh(CMeshGeom *geometry)
{
    _VisualCollisionMesh.release();
    // The automatic mode asks for a collision mesh when the mesh has light maps; the forced mode
    // asks for one in any case.
    const bool wanted = _CollisionMeshMode == CollisionMeshForce ||
                        (_CollisionMeshMode == CollisionMeshAuto && !_LightMapInfos.empty());
    CSystemGeometry copy;
    // The tests run from left to right, so the geometry is copied out just when a collision mesh
    // is wanted.
    if (!wanted || !geometry || !geometry->retrieveGeometry(copy))
        return;

    _VisualCollisionMesh = new CVisualCollisionMesh;
    // A failed build leaves no collision mesh instead of a partial one.
    if (!_VisualCollisionMesh->build(copy.Vertices, copy.Triangles, geometry->getVertexBuffer()))
        _VisualCollisionMesh.release();
}

void CMeshBase::serialMeshBase(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(9);
    if (version < 1)
        throw KVMISC::EStream(stream, "Mesh in Stream is too old (MeshBase version < 1)");

    if (version >= 2)
        stream.serial(_MorphDescs);
    stream.serial(_PosDefault, _PivotDefault, _RotEulerDefault, _RotQuatDefault, _ScaleDefault);
    // The materials must be read before serialOptions, which derives _Lightable from them for
    // versions below 3.
    stream.serial(_Materials, _AnimatedMaterialBases);
    if (version >= 8)
        stream.serial(_LightMapInfos);
    else
        skipNamedLightMaps(stream);
    serialOptions(stream, version);

    if (stream.isReading())
    {
        checkStoredIndices(stream);
        // These two flags are not in the stream, so they are derived again from the materials.
        computeIsOpaqueTransparent();
    }
}

// Reads the old entries to bring the stream up to the options that follow; their contents are
// dropped.
void CMeshBase::skipNamedLightMaps(IStream &stream)
{
    stream.read<std::map<std::string, std::vector<std::array<uint8, 2>>>>();
}

void CMeshBase::serialOptions(IStream &stream, uint32 version)
{
    if (version >= 3)
        stream.serial(_Lightable);
    else
        computeIsLightable();
    if (version >= 4)
        stream.serial(_LocalAttenuation);
    else
        _LocalAttenuation = false;
    if (version >= 5)
        stream.serial(_AutoAnimated);
    if (version >= 6)
        stream.serial(_DistMax);
    if (version >= 7)
        stream.serialPlainPtr(_LodCharacterTexture);
    if (version >= 9)
        stream.serialEnumValue(_CollisionMeshMode);
    else
        _CollisionMeshMode = CollisionMeshAuto;
}

// Covers the indices held by the base part, with which instances later pick their materials. Those
// of the render passes have to wait for checkMaterialIndices, once the geometry is read.
void CMeshBase::checkStoredIndices(const IStream &stream) const
{
    for (const auto &[id, base] : _AnimatedMaterialBases)
        stream.checkData(id < _Materials.size(), "an animated material does not exist");
    for (const CLightMapInfo &info : _LightMapInfos)
    {
        for (const CLightMapStage &stage : info.Stages)
            stream.checkData(stage.MaterialIndex < _Materials.size(), "the material of a light map does not exist");
    }
}

void CMeshBase::checkMaterialIndices(const IStream &stream, const IMeshGeom &geometry) const
{
    stream.checkData(geometry.hasMaterialsBelow(getNbMaterial()), "the material of a render pass does not exist");
}

} // namespace KV3D
