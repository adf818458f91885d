#pragma once

#include "wyx/3d/driver/material.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/3d/texture/texture_emboss.h"
#include "wyx/3d/water/water_grid.h"

namespace KV3D
{

class CWaterShape;

/// The triangles of all the water of a frame. Each model's are relative to the point of its surface under the camera.
class CWaterVertexBuffer : public CVertexBuffer
{
public:
    /// The one that the format was chosen for.
    CWeakRefPtr<IDriver> Driver;
};

/// An instance of a CWaterShape. Its visible part is cut along a grid that is regular on the screen, so that its cost
/// does not depend on its size. The surface must be level.
class CWaterModel : public CTransformShape
{
public:
    CWaterModel();
    ~CWaterModel() override;

    static void registerToScene();

    virtual uint32 getWaterPoolID() const;
    virtual float getWaveHeightFactor() const;
    /// The z of the surface with its waves.
    virtual float computeWaterHeight(float x, float y);
    /// The same, with waves that die away from the viewer out to the edge of the pool's window.
    virtual float computeAttenuatedWaterHeight(float x, float y, const CVector &viewer);

    /// Follows a move of the model; `force` is for a change of the shape's matrix.
    void updateDiffuseMapMatrix(bool force = false);

    ITrack *getDefaultTrack(uint32 valueId) override;
    /// Enters the render traversal's list of water when it is visible.
    bool clip() override;
    void traverseRender() override;

    // For the render traversal, in this order.

    /// Cuts the polygon that `clip` left. 0 without perspective, where the water is one flat polygon.
    uint32 getNumWantedVertices();
    /// Makes room for that many vertices. The buffer never shrinks for one driver.
    static void setupWaterVB(CWaterVertexBuffer &vb, uint32 numVertices, IDriver &driver);
    /// Writes from triangle `firstTriangle` on, and returns the triangle after its last.
    uint32 fillVB(CVertexBufferReadWrite &vertices, uint32 firstTriangle, IDriver &driver);

private:
    /// From x and y to texture coordinates.
    struct CTextureMapping
    {
        KVMISC::CVec2 I{1, 0};
        KVMISC::CVec2 J{0, 1};
        KVMISC::CVec2 Pos;

        KVMISC::CVec2 mulVector(const KVMISC::CVec2 &v) const { return I * v.x + J * v.y; }
        KVMISC::CVec2 mulPoint(const KVMISC::CVec2 &p) const { return mulVector(p) + Pos; }
    };

    static bool usesVertexProgram(const IDriver &driver);
    CWaterShape &getWaterShape() const;
    void computeClippedPoly();

    void renderFlat(IDriver &driver);
    void resetMaterial(CMaterial::TShader shader);
    ITexture *chooseEnvMap(const CVector &camera) const;
    CTextureMapping getDiffuseMapping(const CVector &camera);
    CTextureMapping getBumpMapping(uint32 k, const CVector &camera) const;
    void setupMaterialNVertexShader(IDriver &driver, const CVector &camera);
    void setupSimpleRender(const CVector &camera);
    ITexture *getEmbossTexture();

    CMaterial _Material;
    /// Stands in for the bump maps without a vertex program.
    CCountedPtr<CTextureEmboss> _EmbossTexture;
    /// From the world's x and y.
    CTextureMapping _DiffuseMapping;
    sint64 _DiffuseMappingDate = 0;

    /// In the shape's space.
    KVMISC::CPolygon _ClippedPoly;
    KVMISC::CPolygon2D _ProjectedPoly;
    CWaterGrid _Grid;
    CFastPtrListNode _WaterListNode;
    uint32 _FirstTriangle = 0;
    uint32 _TriangleCount = 0;
};

} // namespace KV3D
