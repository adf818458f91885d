/*
 * Prepares the materials with which mesh particles are drawn: modulation by the particle colour,
 * vertex colour lighting and animated texture matrices. Each render pass holds a MeshMaterial,
 * read as the reference, and a Material that is rewritten from it. The passes belong to a display
 * obtained from _DisplayShare, so what one kind leaves in them can reach another, and states are
 * set in both directions, on and off. The last function builds a textured cube that can stand in
 * for a mesh.
 */
#include "wyx/3d/mesh/mesh.h"
#include "wyx/3d/particle/kinds/ps_constraint_mesh.h"
#include "wyx/3d/texture/texture_mem.h"
#include "wyx/misc/bitmap/bitmap.h"

#include <cstring>

namespace KV3D
{

// Keeps one bit per stage in a uint8. Stage 2 has the mask 1 << 2 = 4: forcing it ORs 4 in,
// releasing it clears only that bit and leaves the other stages alone.
void CPSConstraintMesh::forceStageModulationByColor(uint32 stage, bool force)
{
    kvassert(stage < IDRV_MAT_MAXTEXTURES);
    if (stage >= IDRV_MAT_MAXTEXTURES)
        return;
    _ColorModulatedStages = uint8(force ? _ColorModulatedStages | (1 << stage) : _ColorModulatedStages & ~(1 << stage));
}

bool CPSConstraintMesh::isStageModulationForced(uint32 stage) const
{
    kvassert(stage < IDRV_MAT_MAXTEXTURES);
    return stage < IDRV_MAT_MAXTEXTURES && (_ColorModulatedStages & (1 << stage)) != 0;
}

void CPSConstraintMesh::setTexAnimType(TMeshTexAnimType type)
{
    kvassert(type < Last);
    if (type >= Last || type == getTexAnimType())
        return;
    // The passes may still hold matrices from the last animated draw, so dropping the animations
    // also copies the mesh materials back into them.
    if (type == NoTexAnim)
    {
        _GlobalTexAnims.reset();
        resetPassMaterials();
        _GlobalAnimationEnabled = false;
        return;
    }
    // A new array holds default animations for the stages, so setGlobalTexAnim has to be called
    // after this, not before.
    _GlobalTexAnims = std::make_unique<std::array<CStageTexAnim, IDRV_MAT_MAXTEXTURES>>();
    _GlobalAnimationEnabled = true;
}

void CPSConstraintMesh::setGlobalTexAnim(uint32 stage, const CStageTexAnim &anim)
{
    kvassert(_GlobalAnimationEnabled != 0);
    kvassert(stage < IDRV_MAT_MAXTEXTURES);
    kvassert(_GlobalTexAnims.get());
    if (_GlobalTexAnims && stage < IDRV_MAT_MAXTEXTURES)
        (*_GlobalTexAnims)[stage] = anim;
}

const CStageTexAnim &CPSConstraintMesh::getGlobalTexAnim(uint32 stage) const
{
    kvassert(_GlobalAnimationEnabled != 0);
    kvassert(stage < IDRV_MAT_MAXTEXTURES);
    kvassert(_GlobalTexAnims.get());
    // Static, so that the returned reference stays valid when there is no array or the stage is
    // out of range.
    static const CStageTexAnim still;
    return _GlobalTexAnims && stage < IDRV_MAT_MAXTEXTURES ? (*_GlobalTexAnims)[stage] : still;
}

// Needs at least one mesh, because the first one supplies the vertex format. A colour scheme adds
// a primary colour to that format, and so asks for a different display than a constant colour
// does.
CPSConstraintMesh::CMeshDisplay &CPSConstraintMesh::getDisplay()
{
    const CVertexBuffer &modelVb = getMeshVB(0);
    const uint32 format = modelVb.getVertexFormat() | (_ColorScheme ? CVertexBuffer::PrimaryColorFlag : 0);
    return _DisplayShare.getMeshDisplay(_Meshes[0].get(), modelVb, format, _ColorScheme != nullptr);
}

void CPSConstraintMesh::resetPassMaterials()
{
    // Outside a scene there is no display to reset; every draw sets its passes up again from the mesh anyway.
    updateShapeList();
    // getDisplay reads _Meshes[0], so an empty list must stop here.
    if (_Meshes.empty() || _Touched)
        return;
    for (CRdrPass &pass : getDisplay().RenderPasses)
        pass.Material = pass.MeshMaterial;
}

void CPSConstraintMesh::setupPassMaterial(CMaterial &mat, const CMaterial &meshMat) const
{
    using TTexOperator = CMaterial::TTexOperator;
    using TTexSource = CMaterial::TTexSource;
    if (mat.getShader() != CMaterial::Normal)
        return;
    for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
    {
        // A stage forced on an earlier draw gets the mesh's own environment back here, as the pass
        // keeps its Material between draws.
        if (!(_ColorModulatedStages & (1 << stage)))
        {
            mat.setTexEnvMode(stage, meshMat.getTexEnvMode(stage));
            continue;
        }
        // Colour and alpha both become texture times diffuse: a texel of 0.5 under a diffuse of
        // 0.5 gives 0.25.
        mat.texEnvArg0RGB(stage, TTexSource::Texture, CMaterial::SrcColor);
        mat.texEnvArg0Alpha(stage, TTexSource::Texture, CMaterial::SrcAlpha);
        mat.texEnvArg1RGB(stage, TTexSource::Diffuse, CMaterial::SrcColor);
        mat.texEnvArg1Alpha(stage, TTexSource::Diffuse, CMaterial::SrcAlpha);
        mat.texEnvOpRGB(stage, TTexOperator::Modulate);
        mat.texEnvOpAlpha(stage, TTexOperator::Modulate);
    }
    // With a scheme the colours come from the vertices, so the constant colour below is used only
    // without one.
    if (_ColorScheme)
        return;
    mat.setColor(_Color);
    if (mat.isLighted())
        mat.setDiffuse(_Color);
}

void CPSConstraintMesh::setupPassMaterials(float date, std::vector<CRdrPass> &passes, bool opaque)
{
    for (CRdrPass &pass : passes)
    {
        // Depth writing tells the two kinds of pass apart: the opaque draw takes the passes that
        // write depth, the other draw takes those that don't.
        if (pass.Material.getZWrite() != opaque)
            continue;
        setupPassMaterial(pass.Material, pass.MeshMaterial);
        const bool vertexColorLighting =
            _ColorScheme && (_ForceVertexColorLighting || pass.MeshMaterial.isLightedVertexColor());
        pass.Material.setLightedVertexColor(vertexColorLighting);
        for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
        {
            if (_GlobalAnimationEnabled && _GlobalTexAnims)
            {
                // A stage without a texture has nothing to animate, and its matrix state is left
                // as it was.
                if (!pass.Material.getTexture(stage))
                    continue;
                pass.Material.enableUserTexMat(stage, true);
                CMatrix matrix;
                (*_GlobalTexAnims)[stage].computeTexMatrix(date, matrix);
                pass.Material.setUserTexMat(stage, matrix);
                continue;
            }
            // Displays are shared: a kind without animation must not draw with another kind's matrices.
            const bool meshMatrix = pass.MeshMaterial.isUserTexMatEnabled(stage);
            pass.Material.enableUserTexMat(stage, meshMatrix);
            if (meshMatrix)
                pass.Material.setUserTexMat(stage, pass.MeshMaterial.getUserTexMat(stage));
        }
    }
}

CCountedPtr<CMesh> CPSConstraintMesh::makePlaceholderCube()
{
    CMesh::CMeshBuildData build;
    build.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag;
    build.Vertices = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f},
                      {-0.5f, 0.5f, -0.5f},  {0.5f, 0.5f, -0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
    constexpr uint32 Triangles[12][3] = {{4, 1, 0}, {4, 5, 1}, {5, 2, 1}, {5, 6, 2}, {6, 3, 2}, {6, 7, 3},
                                         {7, 0, 3}, {7, 4, 0}, {7, 5, 4}, {7, 6, 5}, {2, 0, 1}, {2, 3, 0}};
    constexpr float FirstUV[3][2] = {{0, 0}, {1, 1}, {0, 1}};
    constexpr float SecondUV[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    // Each side of the cube is two consecutive triangles. The even one takes FirstUV and the odd
    // one SecondUV, and the two halves meet along the diagonal from (0, 0) to (1, 1), so the
    // picture covers the side once.
    for (uint32 triangle = 0; triangle < 12; ++triangle)
    {
        CMesh::CFace &face = build.Faces.emplace_back();
        const auto &uvs = triangle % 2 == 0 ? FirstUV : SecondUV;
        for (uint32 corner = 0; corner < 3; ++corner)
        {
            face.Corner[corner].Vertex = sint32(Triangles[triangle][corner]);
            face.Corner[corner].Uvws[0] = CVector(uvs[corner][0], uvs[corner][1], 0);
        }
    }
    CMeshBase::CMeshBaseBuildData base;
    CMaterial &material = base.Materials.emplace_back();
    material.setLighting(false, CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), 10);
    material.setColor(CRGBA::White);
    KVMISC::CBitmap picture;
    picture.makePlaceholder();
    const auto &pixels = picture.getPixels();
    // The bitmap dies with this function, so the texture is given its own heap copy of the pixels.
    auto *copy = new uint8[pixels.size()];
    std::memcpy(copy, pixels.data(), pixels.size());
    material.setTexture(
        0, new CTextureMem(copy, uint32(pixels.size()), true, false, picture.getWidth(), picture.getHeight()));
    CCountedPtr<CMesh> mesh = new CMesh;
    mesh->build(base, build);
    return mesh;
}

} // namespace KV3D
