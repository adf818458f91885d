#pragma once

#include "wyx/3d/animation/animated_material.h"
#include "wyx/3d/animation/animated_morph.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/mesh/system_geometry.h"
#include "wyx/3d/scene/shape.h"
#include "wyx/3d/texture/lod_character_tex_info.h"
#include "wyx/misc/math/quat.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KV3D
{

class CMeshBaseInstance;
class CMeshGeom;
class CVisualCollisionMesh;
class IMeshGeom;

struct CLightMapStage
{
    uint8 MaterialIndex = 0;
    /// Among the light maps of that material.
    uint8 StageIndex = 0;

    bool operator==(const CLightMapStage &) const = default;
    void serial(IStream &stream);
};

/// Ties the light maps of one light to the colour that the scene gives it.
struct CLightMapInfo
{
    uint32 GroupId = 0;
    /// Where the scene has an animated light of this name, it drives the colour.
    std::string AnimatedLightName;
    std::vector<CLightMapStage> Stages;

    void serial(IStream &stream);
};

/// All of a mesh shape that does not depend on its geometry.
class CMeshBase : public IShape
{
public:
    enum TCollisionMeshMode : sint32
    {
        CollisionMeshAuto, ///< Only for a shape with light maps.
        CollisionMeshNever,
        CollisionMeshForce
    };

    struct CMeshBaseBuildData
    {
        bool LocalAttenuation = false;
        CVector DefaultPos;
        CVector DefaultPivot;
        CVector DefaultRotEuler;
        CQuat DefaultRotQuat;
        CVector DefaultScale{1, 1, 1};
        std::vector<CMaterial> Materials;
        std::vector<CLightMapInfo> LightMapInfos;
        /// One entry in each for every blend shape.
        std::vector<float> DefaultBSFactors;
        std::vector<std::string> BSNames;
        TCollisionMeshMode CollisionMeshMode = CollisionMeshAuto;
    };

    ~CMeshBase() override;

    void flushTextures(IDriver &driver, uint32 textureSet) override;
    bool useLocalAttenuation() const override { return _LocalAttenuation; }

    uint32 getNbMaterial() const { return static_cast<uint32>(_Materials.size()); }
    CMaterial &getMaterial(uint32 index) { return _Materials.at(index); }
    const CMaterial &getMaterial(uint32 index) const { return _Materials.at(index); }
    const std::vector<CLightMapInfo> &getLightMapInfos() const { return _LightMapInfos; }

    /// Lets animations drive that material under `matName`. An index beyond the materials is ignored.
    void setAnimatedMaterial(uint32 id, const std::string &matName);
    /// Null for a material that is not animated.
    CMaterialAnimBase *getAnimatedMaterial(uint32 id);

    /// Whether any material is lit by the scene's lights rather than by light maps.
    bool isLightable() const { return _Lightable; }
    void computeIsLightable();
    void computeIsOpaqueTransparent();

    /// New instances then play the animation named after the shape, from the scene's automatic set.
    void setAutoAnimated(bool on) { _AutoAnimated = on; }
    bool isAutoAnimated() const { return _AutoAnimated; }

    CTrackDefaultVector &getDefaultPos() { return _PosDefault; }
    CTrackDefaultVector &getDefaultPivot() { return _PivotDefault; }
    CTrackDefaultVector &getDefaultRotEuler() { return _RotEulerDefault; }
    CTrackDefaultQuat &getDefaultRotQuat() { return _RotQuatDefault; }
    CTrackDefaultVector &getDefaultScale() { return _ScaleDefault; }

    void setupLodCharacterTexture(const CLodCharacterTexInfo &texInfo);
    void resetLodCharacterTexture() { _LodCharacterTexture.reset(); }
    /// May be null.
    const CLodCharacterTexInfo *getLodCharacterTexture() const { return _LodCharacterTexture.get(); }

    /// May be null.
    CVisualCollisionMesh *getVisualCollisionMesh() const { return _VisualCollisionMesh.get(); }

    /// Empty until `buildGeometryCopy`.
    const CSystemGeometry &getSystemGeometry() const { return _SystemGeometry; }
    bool hasSystemGeometry() const { return !_SystemGeometry.isEmpty(); }

protected:
    CMeshBase();
    /// A copy has no visual collision mesh, which belongs with a geometry, until it is compiled.
    CMeshBase(const CMeshBase &other);
    CMeshBase &operator=(const CMeshBase &other);

    void buildMeshBase(const CMeshBaseBuildData &build);
    void serialMeshBase(IStream &stream);
    /// For a geometry that was just read. Throws EInvalidDataStream when it names a material that the shape lacks.
    void checkMaterialIndices(const IStream &stream, const IMeshGeom &geometry) const;

    /// Gives a new instance, which already holds this shape, its materials, animators, transform and flags.
    void instanciateMeshBase(CMeshBaseInstance *mi, CScene *scene);

    /// Drops the unused materials. `remap` gets the new index of each former one, or -1.
    void applyMaterialUsageOptim(const std::vector<bool> &materialUsed, std::vector<sint32> &remap);

    /// Replaces the visual collision mesh, where the mode asks for one. `geometry` may be null.
    void compileVisualCollisionMesh(CMeshGeom *geometry);

    CSystemGeometry _SystemGeometry;

private:
    static void skipNamedLightMaps(IStream &stream);
    void serialOptions(IStream &stream, uint32 version);
    void checkStoredIndices(const IStream &stream) const;

    std::vector<CMaterial> _Materials;
    std::vector<CLightMapInfo> _LightMapInfos;
    std::map<uint32, CMaterialAnimBase> _AnimatedMaterialBases;
    CTrackDefaultVector _PosDefault;
    CTrackDefaultVector _PivotDefault;
    CTrackDefaultVector _RotEulerDefault;
    CTrackDefaultQuat _RotQuatDefault;
    CTrackDefaultVector _ScaleDefault{CVector(1, 1, 1)};
    std::vector<CMorphDesc> _MorphDescs;
    bool _Lightable = false;
    bool _LocalAttenuation = false;
    bool _AutoAnimated = false;
    bool _HasOpaqueMaterial = false;
    bool _HasTransparentMaterial = false;
    TCollisionMeshMode _CollisionMeshMode = CollisionMeshAuto;
    CCountedPtr<CVisualCollisionMesh> _VisualCollisionMesh;
    std::unique_ptr<CLodCharacterTexInfo> _LodCharacterTexture;
};

} // namespace KV3D
