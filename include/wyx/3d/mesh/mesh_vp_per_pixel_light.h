#pragma once

#include "wyx/3d/mesh/mesh_vertex_program.h"

namespace KV3D
{

class CLight;
class CRenderTrav;
class CVertexProgramPerPixelLight;

/// Hands the pixel stage the strongest light in tangent space, and lights each vertex with the others. The second
/// set of texture coordinates holds the tangent. It is off for the passes whose material is not lit per pixel.
class CMeshVPPerPixelLight : public IMeshVertexProgram
{
public:
    static constexpr uint32 NumVp = 8;

    bool Specular = true;

    KVMISC_CLASS_NAME(CMeshVPPerPixelLight)

    void serial(IStream &stream) override;
    void initInstance(CMeshBaseInstance * /*instance*/) override {}
    bool begin(IDriver *drv, CScene *scene, CMeshBaseInstance *instance, const CMatrix &invertedModelMatrix,
               const CVector &viewerPos) override;
    void end(IDriver *drv) override { enable(false, drv); }
    void setupMaterial(const CMaterial &material, IDriver *drv, CScene *scene, CVertexBuffer *vertices) override;
    bool usesTangentSpace() const override { return true; }

    /// Returns whether that switched the program on or off.
    bool updateForMaterial(const CMaterial &material, IDriver *drv, CScene *scene);

private:
    void enable(bool on, IDriver *drv);
    /// Switches the program on and loads the model's lights into it. Returns the strongest of them, or null.
    const CLight *loadModelLights(IDriver *drv, CRenderTrav &renderTrav, const CMatrix &invertedModelMatrix);

    bool _Enabled = false;
    bool _StrongestIsPoint = false;
    /// Null as well when the driver refused it.
    CVertexProgramPerPixelLight *_ActiveVp = nullptr;
};

} // namespace KV3D
