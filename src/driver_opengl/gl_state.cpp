/*
 * Translates materials, texture environments and lights into fixed-function OpenGL state. The
 * helpers at the top map the engine's codes to OpenGL's, and the apply functions send the results
 * at once, keeping nothing themselves. Texture calls reach whichever texture unit is active, and
 * applyLight depends on the current modelview matrix, so the caller has to set these up first.
 */
#include "gl_state.h"

#include <algorithm>
#include <numbers>

namespace KV3D
{
namespace
{

GLenum toGlBlend(CMaterial::TBlend factor, GLenum otherwise)
{
    switch (factor)
    {
        using enum CMaterial::TBlend;
    case One:
        return GL_ONE;
    case Zero:
        return GL_ZERO;
    case SrcAlpha:
        return GL_SRC_ALPHA;
    case InvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case SrcColor:
        return GL_SRC_COLOR;
    case InvSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case ConstantAlpha:
        return GL_CONSTANT_ALPHA;
    case InvConstantAlpha:
        return GL_ONE_MINUS_CONSTANT_ALPHA;
    }
    // A value without a case above ends here, and applyBlendFunction picks the fallbacks so that
    // the pair makes ordinary alpha blending.
    return otherwise;
}

// Any function other than Always and Less becomes less-or-equal, which lets a second pass over the
// same surface through.
GLenum toGlDepthTest(CMaterial::TZFunc function)
{
    return function == CMaterial::TZFunc::Always ? GL_ALWAYS
           : function == CMaterial::TZFunc::Less ? GL_LESS
                                                 : GL_LEQUAL;
}

/// The colour or the alpha half of a combiner: where the engine's word holds it, and OpenGL's names for it.
struct CCombinerHalf
{
    CTexEnv::TField Operator;
    std::array<CTexEnv::TField, 2> Sources;
    std::array<CTexEnv::TField, 2> Operands;
    GLenum Function;
    GLenum FirstSource;
    GLenum FirstOperand;
    /// Or-ed into an operand code, so that the alpha half only reads alphas.
    uint32 OperandMask;
};

// The RGB half comes first, with a mask of 0 that leaves its operand codes alone. applyCombiner
// reaches the second and third argument by adding 1 and 2 to FirstSource and FirstOperand, as
// OpenGL numbers those names in sequence.
constexpr CCombinerHalf CombinerHalves[] = {{CTexEnv::OpRGB,
                                             {CTexEnv::SrcArg0RGB, CTexEnv::SrcArg1RGB},
                                             {CTexEnv::OpArg0RGB, CTexEnv::OpArg1RGB},
                                             GL_COMBINE_RGB,
                                             GL_SRC0_RGB,
                                             GL_OPERAND0_RGB,
                                             0},
                                            {CTexEnv::OpAlpha,
                                             {CTexEnv::SrcArg0Alpha, CTexEnv::SrcArg1Alpha},
                                             {CTexEnv::OpArg0Alpha, CTexEnv::OpArg1Alpha},
                                             GL_COMBINE_ALPHA,
                                             GL_SRC0_ALPHA,
                                             GL_OPERAND0_ALPHA,
                                             CMaterial::SrcAlpha}};

struct CCombinerFunction
{
    GLint Function;
    /// Whose alpha weighs the two arguments of a mix.
    GLint Weight = GL_CONSTANT;
};

// A mix is argument 0 times the weight plus argument 1 times the rest: a weight of 0.25 gives a
// quarter of the first and three quarters of the second. Codes without a case multiply the two
// arguments.
CCombinerFunction toGlFunction(CMaterial::TTexOperator code)
{
    switch (code)
    {
        using enum CMaterial::TTexOperator;
    case Replace:
        return {GL_REPLACE};
    case Add:
        return {GL_ADD};
    case MixByTextureAlpha:
        return {GL_INTERPOLATE, GL_TEXTURE};
    case MixByDiffuseAlpha:
        return {GL_INTERPOLATE, GL_PRIMARY_COLOR};
    case MixByConstant:
        return {GL_INTERPOLATE, GL_CONSTANT};
    default:
        return {GL_MODULATE};
    }
}

} // namespace

void applyBlendFunction(CMaterial::TBlend source, CMaterial::TBlend destination)
{
    glBlendFunc(toGlBlend(source, GL_SRC_ALPHA), toGlBlend(destination, GL_ONE_MINUS_SRC_ALPHA));
}

void applyRasterState(const CMaterial &material)
{
    setGlEnabled(GL_BLEND, material.getBlend());
    applyBlendFunction(material.getSrcBlend(), material.getDstBlend());
    setGlEnabled(GL_ALPHA_TEST, material.getAlphaTest());
    // The test is strict, so a fragment whose alpha equals the threshold is dropped.
    glAlphaFunc(GL_GREATER, material.getAlphaTestThreshold());
    setGlEnabled(GL_CULL_FACE, !material.getDoubleSided());
    glDepthFunc(toGlDepthTest(material.getZFunc()));
    // The mask also holds for glClear: after a material that does not write depth, it must be
    // switched on again before the depth buffer can be cleared.
    glDepthMask(material.getZWrite());

    // A bias only has to settle which of two coplanar faces wins, so its sign is enough.
    const float side = material.getZBias() < 0 ? -1 : 1;
    // A negative bias pulls the face towards the viewer: -3 gives offsets of -1 and -4. At 0 the
    // offset is off, and the values set below have no effect.
    setGlEnabled(GL_POLYGON_OFFSET_FILL, material.getZBias() != 0);
    glPolygonOffset(side, 4 * side);
}

void applySurfaceColors(const CMaterial &material)
{
    setGlEnabled(GL_LIGHTING, material.isLighted());
    // What glColor feeds is chosen before the tracking is enabled. The other way round, the
    // current colour would first go into whatever property was selected until then.
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    setGlEnabled(GL_COLOR_MATERIAL, material.isLighted() && material.isLightedVertexColor());
    glColor4fv(toGlColor(material.getColor()).data());
    // OpenGL reads the material properties only while lighting is on, so an unlit surface needs
    // just its colour.
    if (!material.isLighted())
        return;

    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, toGlColor(material.getEmissive()).data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, toGlColor(material.getAmbient()).data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, toGlColor(material.getDiffuse()).data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, toGlColor(material.getSpecular()).data());
    // OpenGL rejects an exponent outside 0 to 128 with an error and would keep the one from the
    // previous material.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material.getShininess(), 0.f, 128.f));
}

void applyCombiner(const CTexEnv &environment)
{
    // The codes stored in the environment index these two tables directly, so the order of the
    // entries must follow the engine's codes.
    constexpr GLint sources[] = {GL_TEXTURE, GL_PREVIOUS, GL_PRIMARY_COLOR, GL_CONSTANT};
    constexpr GLint operands[] = {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    const auto set = [](GLenum name, GLint value) { glTexEnvi(GL_TEXTURE_ENV, name, value); };

    set(GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, toGlColor(environment.ConstantColor).data());
    for (const CCombinerHalf &half : CombinerHalves)
    {
        // The weight is sent for all functions as the third argument, but only GL_INTERPOLATE
        // reads it.
        const auto [function, weight] = toGlFunction(CMaterial::TTexOperator(environment.get(half.Operator)));
        set(half.Function, function);
        for (uint32 argument = 0; argument < 2; ++argument)
        {
            set(half.FirstSource + argument, sources[environment.get(half.Sources[argument])]);
            set(half.FirstOperand + argument, operands[environment.get(half.Operands[argument]) | half.OperandMask]);
        }
        set(half.FirstSource + 2, weight);
        set(half.FirstOperand + 2, GL_SRC_ALPHA);
    }
}

void applyTexCoordSource(const CMaterial &material, uint32 stage)
{
    glMatrixMode(GL_TEXTURE);
    // The identity is loaded when the stage has no matrix of its own, or the one from an earlier
    // material would stay in force.
    glLoadMatrixf(
        (material.isUserTexMatEnabled(stage) ? material.getUserTexMat(stage) : CMatrix::Identity).expandAll());
    glMatrixMode(GL_MODELVIEW);

    const bool fromPosition = material.getTexCoordGenMode(stage) == CMaterial::TexCoordGenObjectSpace;
    // Only S, T and R are set, because GL_REFLECTION_MAP is not allowed for Q.
    for (uint32 axis = 0; axis < 3; ++axis)
    {
        std::array<GLfloat, 4> plane{};
        // The plane picks one coordinate: (1, 0, 0, 0) makes S the x of the position, and the next
        // two give y to T and z to R. Reflection mapping ignores it.
        plane[axis] = 1;
        setGlEnabled(GL_TEXTURE_GEN_S + axis, material.getTexCoordGen(stage));
        glTexGeni(GL_S + axis, GL_TEXTURE_GEN_MODE, fromPosition ? GL_OBJECT_LINEAR : GL_REFLECTION_MAP);
        glTexGenfv(GL_S + axis, GL_OBJECT_PLANE, plane.data());
    }
}

void applyLight(GLenum slot, const CLight &light, const CVector &origin)
{
    const bool directional = light.getMode() == CLight::DirectionalLight;
    const CVector &direction = light.getDirection();
    // OpenGL wants the direction towards a directional light, hence the sign. Such a light has no
    // place, so origin, the camera's position or zero, is subtracted only for the others.
    const CVector place = directional ? -direction : light.getPosition() - origin;
    const bool spot = light.getMode() == CLight::SpotLight;
    const float cutoffDegrees = std::clamp(light.getCutoff() * 180 / std::numbers::pi_v<float>, 0.f, 90.f);

    glLightfv(slot, GL_AMBIENT, toGlColor(light.getAmbient()).data());
    glLightfv(slot, GL_DIFFUSE, toGlColor(light.getDiffuse()).data());
    glLightfv(slot, GL_SPECULAR, toGlColor(light.getSpecular()).data());
    // A w of 0 marks a direction, which the modelview's translation does not move; 1 marks a
    // point.
    glLightfv(slot, GL_POSITION, std::array{place.x, place.y, place.z, directional ? 0.f : 1.f}.data());
    glLightfv(slot, GL_SPOT_DIRECTION, std::array{direction.x, direction.y, direction.z}.data());
    // OpenGL takes degrees from 0 to 90, or exactly 180 for a light without a cone. A cutoff of pi
    // / 4 becomes 45.
    glLightf(slot, GL_SPOT_CUTOFF, spot ? cutoffDegrees : 180);
    glLightf(slot, GL_SPOT_EXPONENT, spot ? std::clamp(light.getExponent(), 0.f, 128.f) : 0);
    // Negative attenuation factors are an error in OpenGL, so they are raised to 0.
    glLightf(slot, GL_CONSTANT_ATTENUATION, std::max(light.getConstantAttenuation(), 0.f));
    glLightf(slot, GL_LINEAR_ATTENUATION, std::max(light.getLinearAttenuation(), 0.f));
    glLightf(slot, GL_QUADRATIC_ATTENUATION, std::max(light.getQuadraticAttenuation(), 0.f));
}

} // namespace KV3D
