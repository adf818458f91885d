/*
 * Turns draw calls into OpenGL submissions from the RAM copies of the active vertex and index
 * buffers. A draw call stores its material, drawIndexed or drawConsecutive checks the range and
 * packs a CSubmission, and drawPasses sets up state, arrays and texture stages before submitting
 * it once, or several times for light maps. Buffers must therefore be activated before the draw,
 * and the stored material stays in force for a later bare draw. Vertex data reaches the GL through
 * the classic arrays or, with a vertex program bound, through generic attributes, never both.
 */
#include "driver_gl.h"
#include "gl_state.h"
#include "gl_texture.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/ram_buffer_copy.h"

namespace KV3D
{
namespace
{

GLenum toGlType(CVertexBuffer::TType type)
{
    if (type == CVertexBuffer::UChar4)
        return GL_UNSIGNED_BYTE;
    // Bytes per component pick the type: 12 bytes in 3 components give 4, hence GL_FLOAT. UChar4
    // is settled above, since a size of 1 would end up as GL_DOUBLE.
    const uint32 componentSize = CVertexBuffer::getTypeSize(type) / CVertexBuffer::getNumComponents(type);
    return componentSize == sizeof(GLshort) ? GL_SHORT : componentSize == sizeof(GLfloat) ? GL_FLOAT : GL_DOUBLE;
}

/// Feeds one of OpenGL's arrays from a value of the buffer, or switches it off when `first` is null.
template <class SetPointer>
void bindArray(GLenum array, const CVertexBuffer &buffer, uint32 value, const uint8 *first, SetPointer setPointer)
{
    if (!first)
        return glDisableClientState(array);
    const CVertexBuffer::TType type = buffer.getValueType(value);
    glEnableClientState(array);
    setPointer(GLint(CVertexBuffer::getNumComponents(type)), toGlType(type), GLsizei(buffer.getVertexSize()), first);
}

/// The value of the vertex buffer that feeds each of the generic attributes of a vertex program.
constexpr std::array<CVertexBuffer::TValue, 16> AttributeValues = {
    CVertexBuffer::Position,       CVertexBuffer::Weight,    CVertexBuffer::Normal,      CVertexBuffer::PrimaryColor,
    CVertexBuffer::SecondaryColor, CVertexBuffer::Fog,       CVertexBuffer::PaletteSkin, CVertexBuffer::Empty,
    CVertexBuffer::TexCoord0,      CVertexBuffer::TexCoord1, CVertexBuffer::TexCoord2,   CVertexBuffer::TexCoord3,
    CVertexBuffer::TexCoord4,      CVertexBuffer::TexCoord5, CVertexBuffer::TexCoord6,   CVertexBuffer::TexCoord7};

/// Multiplies the colour and leaves the alpha, for which a light map has no meaning.
CTexEnv makeLightMapStage()
{
    CTexEnv stage;
    stage.set(CTexEnv::OpAlpha, uint32(CMaterial::TTexOperator::Replace));
    stage.set(CTexEnv::SrcArg0Alpha, uint32(CMaterial::TTexSource::Previous));
    return stage;
}

} // namespace

bool CDriverGL::activeVertexBuffer(CVertexBuffer &buffer)
{
    // The colour format is set before the RAM copy is made; a buffer that is already resident
    // keeps the one it has.
    if (!buffer.isResident())
        buffer.setVertexColorFormat(getVertexColorFormat());
    _Vertices = CRamBufferCopy<IVBDrvInfos, CVertexBuffer>::makeResident(*this, buffer, buffer.getVertexSize());
    return true;
}

bool CDriverGL::setIndexBuffer(CIndexBuffer &buffer)
{
    _Indexes = CRamBufferCopy<IIBDrvInfos, CIndexBuffer>::makeResident(*this, buffer, buffer.getIndexNumBytes());
    return true;
}

bool CDriverGL::applyMaterial(CMaterial &material)
{
    material.clearTouched();
    _Material = material;
    return true;
}

// Pairs out of range are ignored and the old mapping stays. The vertex buffer's own routing is
// applied on top, in bindStage.
void CDriverGL::mapTextureStageToUV(uint32 stage, uint32 uvSet)
{
    if (stage < _StageUVSets.size() && uvSet < CVertexBuffer::MaxStage)
        _StageUVSets[stage] = uvSet;
}

bool CDriverGL::drawIndexedLines(CMaterial &material, uint32 firstIndex, uint32 lineCount)
{
    return applyMaterial(material) && drawIndexed(Lines, firstIndex, lineCount);
}

bool CDriverGL::drawIndexedTriangles(CMaterial &material, uint32 firstIndex, uint32 triangleCount)
{
    return applyMaterial(material) && drawIndexed(Triangles, firstIndex, triangleCount);
}

bool CDriverGL::drawIndexedTrianglesBare(uint32 firstIndex, uint32 triangleCount)
{
    return drawIndexed(Triangles, firstIndex, triangleCount);
}

bool CDriverGL::drawPoints(CMaterial &material, uint32 firstVertex, uint32 pointCount)
{
    return applyMaterial(material) && drawConsecutive(Points, firstVertex, pointCount);
}

bool CDriverGL::drawTriangles(CMaterial &material, uint32 firstVertex, uint32 triangleCount)
{
    return applyMaterial(material) && drawConsecutive(Triangles, firstVertex, triangleCount);
}

bool CDriverGL::drawQuads(CMaterial &material, uint32 firstVertex, uint32 quadCount)
{
    return applyMaterial(material) && drawConsecutive(Quads, firstVertex, quadCount);
}

bool CDriverGL::drawIndexed(const CPrimitiveKind &kind, uint32 firstIndex, uint32 count)
{
    // Widened to 64 bits so that a huge count cannot wrap round and pass the capacity check: in 32
    // bits, 0x60000000 triangles would give 0x20000000 indexes.
    const uint64 indexCount = uint64{count} * kind.VerticesEach;
    if (!_Indexes || firstIndex + indexCount > _Indexes->IndexBufferPtr->getCapacity())
        return false;

    const uint32 width = _Indexes->IndexBufferPtr->getIndexNumBytes();
    // firstIndex counts indexes, not bytes: 6 with 16-bit indexes starts 12 bytes in.
    const uint8 *first = _Indexes->lock(0, 0, true) + size_t{firstIndex} * width;
    const GLenum type = width == sizeof(GLushort) ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    return drawPasses(kind, count, {kind.Mode, GLsizei(indexCount), 0, type, first});
}

bool CDriverGL::drawConsecutive(const CPrimitiveKind &kind, uint32 firstVertex, uint32 count)
{
    const uint64 vertexCount = uint64{count} * kind.VerticesEach;
    if (!_Vertices || firstVertex + vertexCount > _Vertices->VertexBufferPtr->getCapacity())
        return false;
    // Without an index pointer the submission uses glDrawArrays, which applies firstVertex itself,
    // so the array pointers stay at the start of the buffer.
    return drawPasses(kind, count, {kind.Mode, GLsizei(vertexCount), GLint(firstVertex)});
}

void CDriverGL::CSubmission::operator()() const
{
    if (Indexes)
        glDrawElements(Mode, Count, IndexType, Indexes);
    else
        glDrawArrays(Mode, FirstVertex, Count);
}

bool CDriverGL::drawPasses(const CPrimitiveKind &kind, uint32 count, const CSubmission &submit)
{
    if (!_Vertices || !_Window.isOpen())
        return false;

    applyRasterState(_Material);
    applySurfaceColors(_Material);
    if (_Material.isLighted() && _BoundProgram == 0)
        loadLights(false);
    // Comes after loadLights, here as in the dynamic light's pass, because the GL transforms a
    // light's position by the model-view matrix in force when it is set.
    loadModelView();
    bindVertexArrays();
    const bool combines = combinesStages(_Material);
    const bool water = _Material.getShader() == CMaterial::Water && _BoundProgram != 0;
    const bool perPixel = lightsPerPixel();
    if (perPixel)
        bindPerPixelStages();
    // Without fragment programs, water reflects its environment map, coloured by its diffuse map, on the coordinates
    // of its program, and its bump maps are left out.
    else if (!bindOffsetStages(water))
    {
        // Visits every stage, since a null texture is what switches off a unit that an earlier
        // draw left on. Unless the material combines its stages, only the first is shown, with a
        // default environment.
        for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
            if (water)
                bindStage(stage, stage >= 2 ? _Material.getTexture(stage) : nullptr, makeWaterStage(stage), stage);
            else
                bindStage(stage, combines || stage == 0 ? _Material.getTexture(stage) : nullptr,
                          combines ? _Material.getTexEnv(stage) : CTexEnv(), _StageUVSets[stage]);
    }

    uint32 passes = 1;
    if (_Material.getShader() == CMaterial::LightMap)
        passes = drawLightMapPasses(submit);
    else
        submit();
    if (perPixel)
        unbindPerPixelStages();

    // The first counts what the caller wanted, the second what the GL received: 100 triangles with
    // two light maps and a dynamic light add 100 and 300.
    _Asked.*kind.Counter += count;
    _Drawn.*kind.Counter += count * passes;
    return true;
}

/// One pass for each light map and one for the dynamic light, all added up.
uint32 CDriverGL::drawLightMapPasses(const CSubmission &submit)
{
    uint32 passes = 0;
    // Leaves the state ready for the next pass, which is added to the frame. Fog turns black after
    // the first pass so that its colour F counts once: at half fog, passes A and B give 0.5A +
    // 0.5F, then 0.5B without a second 0.5F.
    const auto addPass = [&]
    {
        submit();
        ++passes;
        // The next pass meets the depths of this one.
        if (_Material.getZFunc() == CMaterial::TZFunc::Less)
            glDepthFunc(GL_LEQUAL);
        glEnable(GL_BLEND);
        applyBlendFunction(_Material.getBlend() ? _Material.getSrcBlend() : CMaterial::TBlend::One,
                           CMaterial::TBlend::One);
        glFogfv(GL_FOG_COLOR, toGlColor(CRGBA::Black).data());
    };

    // glColor must reach the vertices unchanged: lighting would replace it, and an enabled colour
    // array would override it.
    glDisable(GL_LIGHTING);
    glDisableClientState(GL_COLOR_ARRAY);
    for (const CMaterial::CLightMap &lightMap : _Material.getLightMaps())
    {
        if (!lightMap.Texture)
            continue;
        bindStage(1, lightMap.Texture, makeLightMapStage(), 1);
        glColor3ub(lightMap.Factor.R, lightMap.Factor.G, lightMap.Factor.B);
        addPass();
    }

    // Unit 1 goes off, or the last light map would also multiply the dynamic light.
    bindStage(1, nullptr, {}, 1);
    if (_LightMapLight)
    {
        CMaterial matt;
        matt.setLighting(true, CRGBA::Black, CRGBA::Black, CRGBA::White);
        applySurfaceColors(matt);
        loadLights(true);
        loadModelView();
        addPass();
    }
    else if (passes == 0)
    {
        // With no light map and no light the surface is still drawn once, in black, so the result
        // is at least 1.
        glColor3ub(0, 0, 0);
        addPass();
    }
    // addPass left the fog black, which later draws would inherit.
    glFogfv(GL_FOG_COLOR, toGlColor(_FogColor).data());
    return passes;
}

// Null means that the buffer lacks the value, and the callers then leave its array off. _Vertices
// must be set, which drawPasses checks first.
const uint8 *CDriverGL::findValue(uint32 value) const
{
    const CVertexBuffer &buffer = *_Vertices->VertexBufferPtr;
    const auto slot = CVertexBuffer::TValue(value);
    return buffer.hasValueEx(slot) ? _Vertices->lock(0, 0, true) + buffer.getValueOffEx(slot) : nullptr;
}

void CDriverGL::bindVertexArrays()
{
    // A program reads generic attributes only, and the first of them would stand for the position without one.
    const bool fixed = _BoundProgram == 0;
    bindVertexAttributes();
    const auto bind = [this, fixed](GLenum array, uint32 value, auto setPointer)
    { bindArray(array, *_Vertices->VertexBufferPtr, value, fixed ? findValue(value) : nullptr, setPointer); };

    bind(GL_VERTEX_ARRAY, CVertexBuffer::Position, glVertexPointer);
    bind(GL_COLOR_ARRAY, CVertexBuffer::PrimaryColor, glColorPointer);
    // glNormalPointer takes no component count, as normals always have three, so that argument is
    // dropped.
    bind(GL_NORMAL_ARRAY, CVertexBuffer::Normal,
         [](GLint, GLenum type, GLsizei stride, const void *first) { glNormalPointer(type, stride, first); });
}

void CDriverGL::bindVertexAttributes()
{
    const CVertexBuffer &buffer = *_Vertices->VertexBufferPtr;
    // Bit n stands for attribute n. With no program bound the mask stays 0, which switches off
    // below what the last program used.
    uint32 arrays = 0;
    for (GLuint attribute = 0; _BoundProgram != 0 && attribute < AttributeValues.size(); ++attribute)
    {
        const uint32 value = AttributeValues[attribute];
        const uint8 *first = findValue(value);
        if (!first)
            continue;
        const CVertexBuffer::TType type = buffer.getValueType(value);
        // Bytes are colours and palette numbers, read from 0 to 1 as the language has them.
        glVertexAttribPointer(attribute, GLint(CVertexBuffer::getNumComponents(type)), toGlType(type),
                              type == CVertexBuffer::UChar4, GLsizei(buffer.getVertexSize()), first);
        arrays |= 1u << attribute;
    }
    // Only differences go to the GL, so _AttributeArrays must match its real state: from binary
    // 1001 to 0001, attribute 3 goes off and attribute 0 is not touched.
    for (GLuint attribute = 0; attribute < AttributeValues.size(); ++attribute)
    {
        const uint32 bit = 1u << attribute;
        if ((arrays & bit) != 0 && (_AttributeArrays & bit) == 0)
            glEnableVertexAttribArray(attribute);
        else if ((arrays & bit) == 0 && (_AttributeArrays & bit) != 0)
            glDisableVertexAttribArray(attribute);
    }
    _AttributeArrays = arrays;
}

bool CDriverGL::bindStage(uint32 unit, ITexture *texture, const CTexEnv &environment, uint32 uvSet)
{
    // Both selectors are needed: the first picks the unit for textures and combiners, the second
    // the unit for the coordinate array.
    glActiveTexture(GL_TEXTURE0 + unit);
    glClientActiveTexture(GL_TEXTURE0 + unit);
    // Both targets go off first because an enabled cube map takes precedence over a 2D texture on
    // the same unit.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    if (!texture || !prepareTexture(*texture))
    {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        return false;
    }

    CGlTexture::of(*texture)->enable(*texture);
    applyCombiner(environment);
    applyTexCoordSource(_Material, unit);

    const CVertexBuffer &buffer = *_Vertices->VertexBufferPtr;
    // The modulo keeps the routed set within the buffer's texture coordinates. If the routing
    // sends set 1 to 0, a stage on set 1 reads TexCoord0.
    const uint32 value = CVertexBuffer::TexCoord0 + buffer.getUVRouting()[uvSet] % CVertexBuffer::MaxStage;
    bindArray(GL_TEXTURE_COORD_ARRAY, buffer, value, _BoundProgram == 0 ? findValue(value) : nullptr,
              glTexCoordPointer);
    return true;
}

} // namespace KV3D
