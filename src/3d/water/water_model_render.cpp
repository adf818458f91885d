// The three ways to draw water: with the vertex program, with two plain textures, and as a flat colour.

#include "water_timer.h"
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/dru.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/water/vertex_program_water.h"
#include "wyx/3d/water/water_env_map.h"
#include "wyx/3d/water/water_model.h"
#include "wyx/3d/water/water_shape.h"

#include <cmath>
#include <utility>
#include <vector>

using namespace KVMISC;

namespace KV3D
{

void CWaterModel::traverseRender()
{
    const CHTimerScope timed(WaterRenderTimer);
    CRenderTrav &view = getOwnerScene()->getRenderTrav();
    // Reading the count also zeroes it, so a range is drawn at most once.
    IDriver &driver = *view.getDriver();
    // The range is this frame's only: a model that is shown without being clipped gets no new one.
    const uint32 triangleCount = std::exchange(_TriangleCount, 0);
    // The flat path builds its own triangles, so it comes before the test for an empty range.
    if (Shape && !view.Perspective)
        return renderFlat(driver);
    if (triangleCount == 0)
        return;

    // The shared vertices are stored relative to the camera in x and y and to the water level in
    // z; this matrix puts them back. It has to be set before the vertex program receives its
    // combined matrix.
    CMatrix underCamera;
    underCamera.setPos({view.CamPos.x, view.CamPos.y, getWorldPos().z});
    driver.setModelMatrix(underCamera);

    getWaterShape().updatePoolRegistration();
    if (usesVertexProgram(driver))
    {
        setupMaterialNVertexShader(driver, view.CamPos);
    }
    else
    {
        setupSimpleRender(view.CamPos);
        driver.activeVertexProgram(nullptr);
    }

    CVertexBuffer &vb = view.getWaterVertexBuffer();
    kvassert(vb.getNumVertices() > 0);
    driver.activeVertexBuffer(vb);
    // The start is counted in vertices: triangle 10 begins at vertex 30.
    driver.drawTriangles(_Material, 3 * _FirstTriangle, triangleCount);
    // Switched off again so that the program does not stay active for whatever is drawn next.
    driver.activeVertexProgram(nullptr);
}

// The three ways of drawing share _Material, so each starts here to drop what another left in it.
// Textures must be set afterwards.
void CWaterModel::resetMaterial(CMaterial::TShader shader)
{
    _Material.initUnlit();
    _Material.setShader(shader);
    _Material.setDoubleSided(true);
    _Material.setBlend(true);
    _Material.setBlendFunc(CMaterial::TBlend::SrcAlpha, CMaterial::TBlend::InvSrcAlpha);
}

void CWaterModel::renderFlat(IDriver &driver)
{
    resetMaterial(CMaterial::Normal);
    _Material.setColor(getWaterShape().computeMeanEnvColor());

    const std::vector<CVec2> &outline = getWaterShape().getShape().Vertices;
    std::vector<CTriangleUV> fan;
    // A fan around the first vertex, which fills the outline exactly if it is convex. Five
    // vertices give (0, 1, 2), (0, 2, 3) and (0, 3, 4); fewer than three give nothing.
    for (size_t k = 1; k + 1 < outline.size(); ++k)
        fan.push_back({{outline[0].toVector(), outline[k].toVector(), outline[k + 1].toVector()}, {}, {}, {}});
    driver.setModelMatrix(getWorldMatrix());
    CDRU::drawTrianglesUnlit(fan, _Material, driver);
}

ITexture *CWaterModel::chooseEnvMap(const CVector &camera) const
{
    const CWaterShape &shape = getWaterShape();
    // Map 0 serves a camera above the water, map 1 one that is level with it or below. Without a
    // map 1 of its own, the shape uses index 0 from both sides.
    const uint32 index = getWorldPos().z < camera.z || !shape.getEnvMap(1) ? 0 : 1;
    const CWaterEnvMap *sceneMap = getOwnerScene()->getWaterEnvMap();
    // The scene's map wins only if the shape asks for it at this index and the scene has one;
    // otherwise the shape's own map is used, which may be null.
    return shape.getUseSceneWaterEnvMap(index) && sceneMap ? sceneMap->getEnvMap2D() : shape.getEnvMap(index);
}

// Both mappings take the vertices as they are stored, relative to the camera.

CWaterModel::CTextureMapping CWaterModel::getDiffuseMapping(const CVector &camera)
{
    updateDiffuseMapMatrix();
    // A vertex lacks the camera's x and y, so the mapped camera position becomes the offset.
    // Vertex plus offset then gives the same coordinates as the full world position would.
    return {_DiffuseMapping.I, _DiffuseMapping.J, _DiffuseMapping.mulPoint(CVec2(camera))};
}

CWaterModel::CTextureMapping CWaterModel::getBumpMapping(uint32 k, const CVector &camera) const
{
    // Whole repeats are dropped, to keep precision far from the origin and late in the day.
    const double time = getOwnerScene()->getCurrentTime();
    // The texture repeats at every whole unit, so only fractions matter. A scale of 0.1 with the
    // camera at 1234 gives 123.4 and keeps 0.4; a scroll of 7.25 keeps 0.25, and the offset is
    // 0.65. The time is reduced as a double, before the cast to float could lose the fraction.
    const auto offset = [time](float speed, float scale, float position)
    { return static_cast<float>(std::fmod(time * speed, 1.0)) + std::fmod(scale * position, 1.f); };

    const CVec2 scale = getWaterShape().getHeightMapScale(k);
    const CVec2 speed = getWaterShape().getHeightMapSpeed(k);
    return {{scale.x, 0}, {0, scale.y}, {offset(speed.x, scale.x, camera.x), offset(speed.y, scale.y, camera.y)}};
}

void CWaterModel::setupMaterialNVertexShader(IDriver &driver, const CVector &camera)
{
    const CWaterShape &shape = getWaterShape();
    resetMaterial(CMaterial::Water);
    _Material.setTexture(0, shape.getBumpMap(0));
    _Material.setTexture(1, shape.getBumpMap(1));
    _Material.setTexture(2, chooseEnvMap(camera));
    _Material.setTexture(3, shape.getDiffuseMap());

    // The program variant must match the diffuse map: its two vectors are set below only when
    // there is one.
    CVertexProgramWaterVPNoWave &program = CWaterShape::getVertexProgram(shape.getDiffuseMap() != nullptr);
    // If the program cannot be activated, none of its constants are set.
    if (!driver.activeVertexProgram(&program))
        return;
    const CVertexProgramWaterVPNoWave::CIndices &indices = program.getIndices();
    const auto set = [&driver](uint32 index, float x, float y, float z, float w)
    { driver.setProgramConstant(IDriver::VertexProgram, index, x, y, z, w); };
    const auto setBump = [&](uint32 k, uint32 scaleIndex, uint32 offsetIndex)
    {
        // A bump mapping has no cross terms, so I.x and J.y hold all of its scale.
        const CTextureMapping bump = getBumpMapping(k, camera);
        set(offsetIndex, bump.Pos.x, bump.Pos.y, 0, 1);
        set(scaleIndex, bump.I.x, bump.J.y, 0, 0);
    };

    if (shape.getDiffuseMap())
    {
        // Each vector is one row of the mapping: its product with (x, y, z, 1) gives one texture
        // coordinate, and the 0 leaves z out.
        const CTextureMapping diffuse = getDiffuseMapping(camera);
        set(indices.DiffuseMapVector0, diffuse.I.x, diffuse.J.x, 0, diffuse.Pos.x);
        set(indices.DiffuseMapVector1, diffuse.I.y, diffuse.J.y, 0, diffuse.Pos.y);
    }
    driver.setUniformMatrix(IDriver::VertexProgram, program.getBuiltInIndex(IProgram::ModelViewProjection),
                            IDriver::ModelViewProjection, IDriver::Identity);
    driver.setUniformFog(IDriver::VertexProgram, program.getBuiltInIndex(IProgram::Fog));
    setBump(0, indices.BumpMap0Scale, indices.BumpMap0Offset);
    setBump(1, indices.BumpMap1Scale, indices.BumpMap1Offset);
    set(indices.ObserverHeight, 0, 0, camera.z - getWorldPos().z, 1);
    set(indices.ScaleReflectedRay, 0.5f, 0.5f, 0, 1);
}

/// The reflection, times the diffuse map or else a lit picture of the second bump map.
void CWaterModel::setupSimpleRender(const CVector &camera)
{
    resetMaterial(CMaterial::Normal);
    _Material.setTexture(0, chooseEnvMap(camera));
    _Material.texEnvOpRGB(0, CMaterial::TTexOperator::Replace);
    _Material.texEnvOpAlpha(0, CMaterial::TTexOperator::Replace);

    ITexture *diffuseMap = getWaterShape().getDiffuseMap();
    // Bump mapping 1 goes with height map 1, which getEmbossTexture uses; the two indices have to
    // stay the same.
    const CTextureMapping mapping = diffuseMap ? getDiffuseMapping(camera) : getBumpMapping(1, camera);
    CMatrix matrix;
    matrix.setRot(mapping.I.toVector(), mapping.J.toVector(), CVector::K);
    matrix.setPos(mapping.Pos.toVector(diffuseMap ? 0 : 1));

    _Material.setTexture(1, diffuseMap ? diffuseMap : getEmbossTexture());
    _Material.setTexCoordGen(1, true);
    // The coordinates are generated from the camera-relative vertices, and the matrix then turns
    // them into texture coordinates. That is why the mapping has to contain the camera's position.
    _Material.setTexCoordGenMode(1, CMaterial::TexCoordGenObjectSpace);
    _Material.enableUserTexMat(1);
    _Material.setUserTexMat(1, matrix);
}

/// Null without a height map, which leaves the reflection plain.
ITexture *CWaterModel::getEmbossTexture()
{
    ITexture *heightMap = getWaterShape().getHeightMap(1);
    if (!heightMap)
        return nullptr;
    if (!_EmbossTexture)
    {
        _EmbossTexture = new CTextureEmboss;
        _EmbossTexture->setSlopeFactor(4);
    }
    // The texture is kept between frames and touched only when the height map is another one, so
    // an unchanged map does not mark it as modified on every draw.
    if (_EmbossTexture->getHeightMap() != heightMap)
    {
        _EmbossTexture->setHeightMap(heightMap);
        _EmbossTexture->touch();
    }
    return _EmbossTexture;
}

} // namespace KV3D
