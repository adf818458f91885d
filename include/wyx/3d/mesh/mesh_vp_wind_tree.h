#pragma once

#include "wyx/3d/mesh/mesh_vertex_program.h"
#include "wyx/misc/math/vector.h"

#include <array>

namespace KV3D
{

class CVertexProgramWindTree;

/// Sways a tree in the scene's wind, by up to three levels: trunk, branches, leaves.
///
/// The red of a vertex colour weights the levels, a third of its range for each in turn. Green and blue pick one of
/// four phases for the second and the third level.
class CMeshVPWindTree : public IMeshVertexProgram
{
public:
    static constexpr uint32 HrcDepth = 3;
    using TLevelValues = std::array<float, HrcDepth>;

    /// In cycles a second, and the extra for each unit of wind power.
    TLevelValues LevelFrequency{1, 1, 1};
    TLevelValues LevelWindFrequency{};
    /// For each unit of wind power: along the wind, and upward.
    TLevelValues LevelAmplitudeXY{};
    TLevelValues LevelAmplitudeZ{};
    /// Added to the cosine, to lean the level with the wind.
    TLevelValues LevelBias{};
    /// Selects the variants that normalise their normals.
    bool LightingVariant = false;

    KVMISC_CLASS_NAME(CMeshVPWindTree)

    void serial(IStream &stream) override;
    void initInstance(CMeshBaseInstance *instance) override;
    bool begin(IDriver *drv, CScene *scene, CMeshBaseInstance *instance, const CMatrix &invertedModelMatrix,
               const CVector &viewerPos) override;
    void end(IDriver *drv) override;
    void setupMaterial(const CMaterial &material, IDriver *drv, CScene *scene, CVertexBuffer *vertices) override;
    float maxVertexMove() const override { return _MaxVertexMove; }

    bool supportsMeshBlocks() const override { return true; }
    bool canRenderBlocks(IDriver *drv) const override;
    void beginMeshBlock(IDriver *drv, CScene *scene) override;
    void beginMBRInstance(IDriver *drv, CScene *scene, CMeshBaseInstance *instance,
                          const CMatrix &invertedModelMatrix) override;
    void endMeshBlock(IDriver *drv) override { end(drv); }

private:
    CVertexProgramWindTree &chooseVariant(const IDriver &driver, CScene &scene) const;
    void advanceWind(const CScene &scene);
    void setupPerMesh(IDriver &driver, const CScene &scene);
    void setupPerInstanceConstants(IDriver &driver, CScene &scene, const CMeshBaseInstance &instance,
                                   const CMatrix &invertedModelMatrix) const;

    // Shared by all instances, and brought up to date once for each scene time.
    TLevelValues _LevelPhase{};
    std::array<CVector, HrcDepth> _LevelDelta{};
    double _LastSceneTime = 0;
    float _MaxVertexMove = 0;

    CVertexProgramWindTree *_ActiveVp = nullptr;
};

} // namespace KV3D
