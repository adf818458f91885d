/*
 * Checks the translation of the engine's vertex programs into ARB vertex programs, in two ways.
 * Some tests compare text: the exact translation of a sample, the source line behind a translated
 * one, and the line and fault named in a refusal. The others open an off-screen driver, load
 * translations into OpenGL directly and judge them by its verdict or by the colour of a quad, and
 * skip this where ARB programs are lacking. The engine's own texts are gathered from the programs
 * it constructs and from recording drivers. Helpers that call OpenGL work on the current context,
 * so a driver must be open first.
 */
#include "driver_opengl/vertex_program_translator.h"
#include "support/3d/off_screen.h"
#include "support/3d/probe_scene.h"
#include "support/3d/recording_driver.h"
#include "wyx/3d/landscape/vertex_program_landscape.h"
#include "wyx/3d/light/light_contribution.h"
#include "wyx/3d/light/point_light.h"
#include "wyx/3d/mesh/mesh_vp_per_pixel_light.h"
#include "wyx/3d/mesh/mesh_vp_wind_tree.h"
#include "wyx/3d/vegetation/vegetable_types.h"
#include "wyx/3d/vegetation/vertex_program_veget.h"
#include "wyx/3d/water/vertex_program_water.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace KV3D;
using namespace KVTEST;

namespace
{

// Owns copies of both strings, because the programs they are read from are often temporaries.
struct CProgramText
{
    std::string Name;
    std::string Text;
};

/// Keeps the text of every program that the engine asks it to compile.
class CCollectingDriver : public CRecordingDriver
{
public:
    // Claims support, so that code which asks the driver first goes on to hand over its programs.
    CCollectingDriver() { Caps.VertexPrograms = true; }

    bool compileVertexProgram(CVertexProgram *program) override
    {
        // All sources are kept, not just the one a driver would choose, and a program compiled
        // twice is kept twice; the test that uses them counts distinct names.
        for (const IProgram::CSource *source : program->getSources())
            Texts.push_back({source->DisplayName, std::string(source->Text)});
        return CRecordingDriver::compileVertexProgram(program);
    }

    std::vector<CProgramText> Texts;
};

void addSourcesOf(const CVertexProgram &program, std::vector<CProgramText> &texts)
{
    for (const IProgram::CSource *source : program.getSources())
        texts.push_back({source->DisplayName, std::string(source->Text)});
}

/// The per-pixel lighting chooses its variant from the strongest light, the skin flag and its own specular flag.
void addPerPixelLightingTexts(std::vector<CProgramText> &texts)
{
    // Two kinds of light times the skin flag times the specular flag give 8 programs.
    CProbeScene probe;
    probe.Driver.Caps.VertexPrograms = probe.Driver.Caps.PerPixelLighting = true;
    probe.Scene.enableLighting(true);
    CRenderTrav &renderTrav = probe.Scene.getRenderTrav();
    CPointLight lamp;
    lamp.setDiffuse(CRGBA::White);
    // The strongest light is judged from the colours of the last light set-up, so the point light comes first, with
    // the sun out.
    for (const bool pointLight : {true, false})
    {
        CLightContribution contribution;
        // With the sun out and the lamp at full factor the lamp is strongest; the second round
        // takes the lamp away and gives the sun 255.
        contribution.PointLights[0] = pointLight ? &lamp : nullptr;
        contribution.Factors[0] = 255;
        contribution.SunContribution = pointLight ? 0 : 255;
        renderTrav.resetLightSetup();
        renderTrav.changeLightSetup(&contribution, false);
        for (const bool skin : {false, true})
        {
            for (const bool specular : {false, true})
            {
                probe.Driver.setSkinRenderFlag(skin);
                CMeshVPPerPixelLight lighting;
                lighting.Specular = specular;
                ASSERT_TRUE(lighting.begin(&probe.Driver, &probe.Scene, nullptr, CMatrix::Identity, CVector::Null));
                // Read between begin and end, while the recording driver's state still names the
                // program that begin activated.
                addSourcesOf(*probe.Driver.State.Program, texts);
                lighting.end(&probe.Driver);
            }
        }
    }
}

/// Every program text that the engine builds, in all its variants.
std::vector<CProgramText> engineProgramTexts()
{
    std::vector<CProgramText> texts;
    for (const TLandscapeLayer layer : LandscapeLayers)
    {
        addSourcesOf(CVertexProgramLandscape(layer, false), texts);
        // Only the tile layer has a second variant here, which with one for each layer makes 4.
        if (layer == TLandscapeLayer::Tile)
            addSourcesOf(CVertexProgramLandscape(layer, true), texts);
    }
    // Counts through the passes by number, both ends included, so it relies on the enumerators
    // between them being consecutive; two variants of each pass give the 6 names.
    for (uint32 pass = RdrPassLighted; pass <= RdrPassUnlit2SidedZSort; ++pass)
    {
        addSourcesOf(CVertexProgramVeget(pass, false), texts);
        addSourcesOf(CVertexProgramVeget(pass, true), texts);
    }
    addSourcesOf(CVertexProgramWaterVPNoWave(false), texts);
    addSourcesOf(CVertexProgramWaterVPNoWave(true), texts);

    CCollectingDriver driver;
    CMeshVPWindTree().canRenderBlocks(&driver);
    texts.insert(texts.end(), driver.Texts.begin(), driver.Texts.end());
    addPerPixelLightingTexts(texts);
    return texts;
}

/// The entry points of ARB programs, from the current context.
struct CArbProgramCalls
{
    // SDL looks the functions up for the context that is current, so a driver must be open before
    // this is constructed.
    CArbProgramCalls()
        : Gen(reinterpret_cast<PFNGLGENPROGRAMSARBPROC>(SDL_GL_GetProcAddress("glGenProgramsARB"))),
          Bind(reinterpret_cast<PFNGLBINDPROGRAMARBPROC>(SDL_GL_GetProcAddress("glBindProgramARB"))),
          String(reinterpret_cast<PFNGLPROGRAMSTRINGARBPROC>(SDL_GL_GetProcAddress("glProgramStringARB"))),
          Delete(reinterpret_cast<PFNGLDELETEPROGRAMSARBPROC>(SDL_GL_GetProcAddress("glDeleteProgramsARB"))),
          SetConstant(
              reinterpret_cast<PFNGLPROGRAMENVPARAMETER4FARBPROC>(SDL_GL_GetProcAddress("glProgramEnvParameter4fARB")))
    {
    }

    PFNGLGENPROGRAMSARBPROC Gen;
    PFNGLBINDPROGRAMARBPROC Bind;
    PFNGLPROGRAMSTRINGARBPROC String;
    PFNGLDELETEPROGRAMSARBPROC Delete;
    // Sets a program environment parameter, which the vertex programs of a context share; the
    // translation reads its c[] from there.
    PFNGLPROGRAMENVPARAMETER4FARBPROC SetConstant;
};

bool hasArbVertexPrograms()
{
    const auto *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    return extensions && std::string_view(extensions).find("GL_ARB_vertex_program") != std::string_view::npos;
}

/// The empty string when the GL takes the program, else its complaint.
std::string complaintOfGl(const std::string &program)
{
    // Looked up once, on the first call, which must therefore come after a driver was opened.
    static const CArbProgramCalls gl;
    GLuint name = 0;
    gl.Gen(1, &name);
    gl.Bind(GL_VERTEX_PROGRAM_ARB, name);
    // Errors left from earlier calls are drained first, so that the one read after the program is
    // loaded belongs to this program.
    while (glGetError() != GL_NO_ERROR)
        continue;
    gl.String(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(program.size()), program.data());
    const GLenum error = glGetError();
    // The message is taken even when glGetError reports nothing, so a program counts as accepted
    // only if both are silent.
    const auto *message = reinterpret_cast<const char *>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
    std::string complaint = message ? message : "";
    // An error without text still has to fail the comparison with the empty string:
    // GL_INVALID_OPERATION becomes "GL error 1282".
    if (error != GL_NO_ERROR && complaint.empty())
        complaint = "GL error " + std::to_string(error);
    gl.Bind(GL_VERTEX_PROGRAM_ARB, 0);
    gl.Delete(1, &name);
    return complaint;
}

/// Relative addresses, masks, swizzles and named inputs, spread over lines as a text may spread them.
constexpr const char *PushProgram = "!!VP1.0\n"
                                    "# Pushed along the normal by a step that the colour chooses.\n"
                                    "ARL A0.x, v[3].x;\n"
                                    "MUL R1, v[NRML], c[A0.x + 8].x;\n"
                                    "ADD R1, R1, v[OPOS];\n"
                                    "DP4 o[HPOS].x, c[0], R1;\n"
                                    "DP4 o[HPOS].y, c[1], R1;\n"
                                    "DP4 o[HPOS].z, c[2], R1;  DP4 o[HPOS].w,\n"
                                    "    c[3], R1;\n"
                                    "ADD R2.xy, R2, -c[4].yxzw;\n"
                                    "MOV R3.xyz, c[A0.x-2];\n"
                                    "DP3 o[TEX0].x, R3, R3.xyzw;\n"
                                    "MOV o[COL0], R2;\n"
                                    "RSQ o[FOGC].x, -R1.w;\n"
                                    "MOV o[TEX1].xz, v[TEX1];\n"
                                    "END\n";

} // namespace

// An offset of +8 is valid while A0.x + 8 lies from 0 to 95, that is -8 <= A0.x < 88. SGE and SLT
// each give 1 or 0, and their product scales the constant that was read, so outside the range it
// becomes 0. For -2 the bounds are 2 and 98. The floored address is kept in AddressValue as well,
// because ARB arithmetic cannot read A0.
TEST(VertexProgramTranslator, WritesTheArbFormOfEachLine)
{
    // R2 is read before it is written, R3 only where it was; two sets of coordinates are written in part. Each relative
    // constant is read into Relative, kept only where A0.x plus its offset lies within the constants.
    EXPECT_EQ(translateVertexProgram(PushProgram, "push"), "!!ARBvp1.0\n"
                                                           "PARAM c[96] = { program.env[0..95] };\n"
                                                           "TEMP R1, R2, R3;\n"
                                                           "TEMP Relative, AddressValue;\n"
                                                           "ADDRESS A0;\n"
                                                           "MOV R2, {0, 0, 0, 0};\n"
                                                           "MOV result.texcoord[0], {0, 0, 0, 1};\n"
                                                           "MOV result.texcoord[1], {0, 0, 0, 1};\n"
                                                           "ARL A0.x, vertex.attrib[3].x;\n"
                                                           "FLR AddressValue.x, vertex.attrib[3].x;\n"
                                                           "SGE Relative.x, AddressValue.x, {-8, -8, -8, -8};\n"
                                                           "SLT Relative.y, AddressValue.x, {88, 88, 88, 88};\n"
                                                           "MUL Relative.x, Relative.x, Relative.y;\n"
                                                           "MUL Relative, c[A0.x + 8], Relative.x;\n"
                                                           "MUL R1, vertex.attrib[2], Relative.x;\n"
                                                           "ADD R1, R1, vertex.attrib[0];\n"
                                                           "DP4 result.position.x, c[0], R1;\n"
                                                           "DP4 result.position.y, c[1], R1;\n"
                                                           "DP4 result.position.z, c[2], R1;\n"
                                                           "DP4 result.position.w, c[3], R1;\n"
                                                           "ADD R2.xy, R2, -c[4].yxzw;\n"
                                                           "SGE Relative.x, AddressValue.x, {2, 2, 2, 2};\n"
                                                           "SLT Relative.y, AddressValue.x, {98, 98, 98, 98};\n"
                                                           "MUL Relative.x, Relative.x, Relative.y;\n"
                                                           "MUL Relative, c[A0.x - 2], Relative.x;\n"
                                                           "MOV R3.xyz, Relative;\n"
                                                           "DP3 result.texcoord[0].x, R3, R3;\n"
                                                           "MOV result.color.primary, R2;\n"
                                                           "RSQ result.fogcoord.x, -R1.w;\n"
                                                           "MOV result.texcoord[1].xz, vertex.attrib[9];\n"
                                                           "END\n");
}

TEST(VertexProgramTranslator, FindsTheLineThatEachLineOfTheTranslationCameFrom)
{
    // Eight lines of declarations, then one for each instruction, two for ARL and five for a relative read, then END.
    const std::pair<uint32, uint32> cases[] = {{1, 1},   {8, 1},   {9, 3},   {10, 3},  {11, 4},
                                               {15, 4},  {16, 5},  {19, 8},  {20, 8},  {21, 10},
                                               {22, 11}, {26, 11}, {27, 12}, {30, 15}, {31, 16}};
    for (const auto &[translated, source] : cases)
        EXPECT_EQ(findSourceLine(PushProgram, translated), source) << translated;

    // LIT and LOG are written at length: two lines of declarations, then sixteen lines for LIT and ten for LOG.
    const char *longForms = "!!VP1.0\nLIT R0, v[0];\nLOG R1, v[1].x;\nMOV o[HPOS], R1;\nEND\n";
    const std::pair<uint32, uint32> longCases[] = {{3, 1}, {4, 2}, {19, 2}, {20, 3}, {29, 3}, {30, 4}, {31, 5}};
    for (const auto &[translated, source] : longCases)
        EXPECT_EQ(findSourceLine(longForms, translated), source) << translated;
}

TEST(VertexProgramTranslator, RefusesBadTextsAtTheirLine)
{
    const std::string start = "!!VP1.0\nMOV R0, v[0];\n";
    const std::string end = "DP4 o[HPOS].x, c[0], R0;\nEND\n";
    std::string tooLong = start;
    for (int instruction = 1; instruction < 128; ++instruction)
        tooLong += "MOV R1, R0;\n";
    const struct
    {
        std::string Text;
        int Line;
        const char *Fault;
    } cases[] = {
        {start + "FOO R0, R0;\n" + end, 3, "unknown instruction \"FOO\""},
        {start + "MOV R0, R12;\n" + end, 3, "unknown register \"R12\""},
        {start + "MOV R0, v[16];\n" + end, 3, "unknown register \"v[16]\""},
        {start + "MOV o[TEX8], R0;\n" + end, 3, "unknown register \"o[TEX8]\""},
        {start + "MOV R0, o[HPOS];\n" + end, 3, "\"o[]\" registers cannot be read"},
        {start + "MOV c[1], R0;\n" + end, 3, "\"c[]\" registers cannot be written"},
        {start + "MOV R0.yx, R0;\n" + end, 3, "bad write mask \".yx\""},
        {start + "MOV R0.xx, R0;\n" + end, 3, "bad write mask \".xx\""},
        {start + "MOV R0, R0.xy;\n" + end, 3, "bad swizzle \".xy\""},
        {start + "MOV R0, R0.xyzq;\n" + end, 3, "bad swizzle \".xyzq\""},
        {start + "\n\nMOV R0, c[96];\n" + end, 5, "constant c[96] is beyond c[95]"},
        {start + "ARL A0.x, R0.x;\nMOV R0, c[A0.x + 64];\n" + end, 4, "relative offset +64 is outside -64 to 63"},
        {start + "RSQ R0, R0;\n" + end, 3, "RSQ needs a scalar source"},
        {start + "ARL A0.y, R0.x;\n" + end, 3, "ARL writes A0.x only"},
        {start + "ADD R0, c[1], -c[2];\n" + end, 3, "ADD reads two different constants"},
        {start + "MAD R0, v[1], R0, v[2];\n" + end, 3, "MAD reads two different vertex attributes"},
        {start + "MOV R0, R0\n" + end, 4, "\";\" expected before \"DP4\""},
        {tooLong + end, 130, "more than 128 instructions"},
        {"!!VP1.1\nMOV R0, v[0];\n" + end, 1, "does not start with \"!!VP1.0\""},
        {"MOV R0, v[0];\n" + end, 1, "does not start with \"!!VP1.0\""},
        {start + "DP4 o[HPOS].x, c[0], R0;\n", 3, "does not end with \"END\""},
        {start + "MOV o[COL0], R0;\nEND\n", 4, "never writes o[HPOS]"},
    };
    for (const auto &[text, line, fault] : cases)
    {
        try
        {
            translateVertexProgram(text, "bad/one");
            ADD_FAILURE() << "accepted:\n" << text;
        }
        catch (const EVertexProgramText &error)
        {
            const std::string message = error.what();
            EXPECT_NE(message.find("\"bad/one\", line " + std::to_string(line) + ":"), std::string::npos) << message;
            EXPECT_NE(message.find(fault), std::string::npos) << message;
        }
    }
}

TEST(VertexProgramTranslator, TranslatesEveryProgramOfTheEngineIntoOneThatTheGlTakes)
{
    const std::vector<CProgramText> texts = engineProgramTexts();
    // 4 of the landscape, 6 of the vegetation, 2 of the water, 16 of the wind trees, 8 of the per-pixel lighting.
    std::set<std::string> names;
    // Names are counted, not texts, since the same program may have been handed to the driver more
    // than once.
    for (const CProgramText &text : texts)
        names.insert(text.Name);
    ASSERT_EQ(names.size(), 36u);

    // Starts with the sample, so the exact text expected above is also put before the GL.
    std::vector<std::pair<std::string, std::string>> translated{{"push", translateVertexProgram(PushProgram, "push")}};
    for (const auto &[name, text] : texts)
    {
        ASSERT_TRUE(text.starts_with("!!VP1.0")) << name;
        // The texts are translated before a driver is opened, so this half also runs where the GL
        // has no ARB programs.
        EXPECT_NO_THROW(translated.emplace_back(name, translateVertexProgram(text, name))) << name;
    }

    const std::unique_ptr<IDriver> driver = openOffScreenDriver(16, 16);
    if (!hasArbVertexPrograms())
        GTEST_SKIP() << "the GL has no ARB vertex programs";
    for (const auto &[name, program] : translated)
        EXPECT_EQ(complaintOfGl(program), "") << name << "\n" << program;
}

namespace
{

using CConstants = std::vector<std::array<float, 4>>;

/// The colour that `program`, translated, gives a quad over the whole of `driver`'s picture, with c[0] onwards set to
/// `constants`.
CRGBA colourOfProgram(IDriver &driver, const std::string &program, const CConstants &constants)
{
    const std::string translation = translateVertexProgram(program, "semantics");
    // The check loads the text into a program of its own and deletes it again, so the translation
    // is loaded a second time below to be drawn with.
    EXPECT_EQ(complaintOfGl(translation), "") << translation;
    driver.clearColorBuffer(CRGBA::Black);
    const CArbProgramCalls gl;
    GLuint name = 0;
    gl.Gen(1, &name);
    gl.Bind(GL_VERTEX_PROGRAM_ARB, name);
    gl.String(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(translation.size()), translation.data());
    // Entries past the end of the list keep what an earlier call in the same context put there, so
    // a program should read only constants that it was given.
    for (size_t index = 0; index < constants.size(); ++index)
    {
        const auto &[x, y, z, w] = constants[index];
        gl.SetConstant(GL_VERTEX_PROGRAM_ARB, GLuint(index), x, y, z, w);
    }
    // Culling, depth, blending, fog or a texture could change the colour that the program
    // computed. These calls go straight to the GL, not through the driver.
    for (const GLenum capability : {GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_ALPHA_TEST, GL_FOG, GL_TEXTURE_2D})
        glDisable(capability);
    glEnable(GL_VERTEX_PROGRAM_ARB);
    glBegin(GL_QUADS);
    // These corners are already in clip space and span the whole picture; glVertex4f feeds v[0],
    // which the programs copy to o[HPOS].
    for (const auto &[x, y] : {std::pair{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}})
        glVertex4f(x, y, 0, 1);
    glEnd();
    glDisable(GL_VERTEX_PROGRAM_ARB);
    gl.Delete(1, &name);

    KVMISC::CBitmap picture;
    driver.getBuffer(picture);
    // The colours come from constants, the same at all four corners, so one pixel in the middle is
    // enough.
    return colorAt(picture, 0.5f, 0.5f);
}

} // namespace

TEST(VertexProgramTranslator, KeepsTheResultsOfOurInstructionsWhereArbDiffers)
{
    // Each component of the colour is right only with our reading of the instruction: R3 reads 0 before it is
    // written, ARL floors -0.5 to -1, and RSQ and LOG take the absolute value of -4.
    const char *text = "!!VP1.0\n"
                       "MOV o[HPOS], v[0];\n"
                       "ARL A0.x, c[0].x;\n"
                       "MOV R1, c[A0.x + 2];\n"
                       "ADD R2.x, R3.x, R1.x;\n"
                       "RSQ R2.y, c[0].y;\n"
                       "LOG R0, c[0].y;\n"
                       "MUL R2.z, R0.z, c[0].z;\n"
                       "MOV R2.w, c[0].w;\n"
                       "MOV o[COL0], R2;\n"
                       "END\n";
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(16, 16);
    if (!hasArbVertexPrograms())
        GTEST_SKIP() << "the GL has no ARB vertex programs";
    // c[0].x = -0.5 floors to -1, so R1 is c[1] with 0.75, or 191; rounding towards 0 would fetch
    // c[2] and give 64. RSQ of |-4| is 0.5, or 128. LOG gives log2 of 4 = 2, times 0.125 = 0.25,
    // or 64.
    EXPECT_TRUE(
        isNearColor(colourOfProgram(*driver, text, {{-0.5f, -4, 0.125f, 1}, {0.75f, 0, 0, 0}, {0.25f, 0, 0, 0}}),
                    CRGBA(191, 128, 64)));
}

TEST(VertexProgramTranslator, GivesOurPowersAndLogarithmsOfZeroAndInfinity)
{
    // c[0] is the operand; the colour shows the result through c[1] and c[2]: a component that reads 255 after SGE
    // against c[1] and SLT against c[2] is infinite or NaN, and so on.
    constexpr float Huge = 1e30f;
    // For 0.99 with exponent 200 the clamp to 128 gives 0.99 ^ 128 = 0.276, or 70; unclamped it
    // would be 34. For LOG of -6, |x| = 1.5 * 2 ^ 2, so the result (2, 1.5, 2.585, 1) times c[1]
    // gives 0.5, 0.75 and 0.646, or 128, 191 and 165.
    const struct
    {
        const char *Body;
        CConstants Constants;
        // Colours are clamped to 0 to 1, so a positive infinity reads 255; the factor -0.25 in
        // c[1] turns the minus infinity that LOG gives for 0 into a positive one that shows.
        CRGBA Expected;
    } cases[] = {
        // LIT: (1, max(x, 0), x > 0 ? max(y, 0) ^ clamp(w, -128, 128) : 0, 1), with 0 ^ 0 = 1, 0 ^ -w infinite.
        {"LIT R0, c[0];\nMUL o[COL0], R0, c[1];\n", {{0.5f, 0, 0, 0}, {0.5f, 1, 0.5f, 1}}, CRGBA(128, 128, 128, 255)},
        {"LIT R0, c[0];\nSGE o[COL0], R0, c[1];\n", {{0.5f, 0, 0, -2}, {1, 0.5f, Huge, 1}}, CRGBA(255, 255, 255, 255)},
        {"LIT R0, c[0];\nMUL o[COL0], R0, c[1];\n", {{0.5f, -1, 0, 2}, {0.5f, 1, 1, 1}}, CRGBA(128, 128, 0, 255)},
        {"LIT R0, c[0];\nMUL o[COL0], R0, c[1];\n", {{0.5f, 0.5f, 0, 2}, {0.5f, 1, 1, 1}}, CRGBA(128, 128, 64, 255)},
        {"LIT R0, c[0];\nMUL o[COL0], R0, c[1];\n", {{0.5f, 0.99f, 0, 200}, {0.5f, 1, 1, 1}}, CRGBA(128, 128, 70, 255)},
        {"LIT R0, c[0];\nMUL o[COL0], R0, c[1];\n", {{-0.5f, 0, 0, 0}, {0.5f, 1, 1, 1}}, CRGBA(128, 0, 0, 255)},
        {"LIT R0.yz, c[0];\nMOV R0.xw, c[1];\nMUL o[COL0], R0, c[1];\n",
         {{0.25f, 0, 0, 0}, {0.5f, 1, 1, 0.5f}},
         CRGBA(64, 64, 255, 64)},
        // LOG: (exponent, mantissa, log2, 1) of |x|, (-infinity, 1, -infinity, 1) for 0,
        {"LOG R0, c[0].x;\nMUL o[COL0], R0, c[1];\n",
         {{-6, 0, 0, 0}, {0.25f, 0.5f, 0.25f, 1}},
         CRGBA(128, 191, 165, 255)},
        {"LOG R0, c[0].x;\nMUL o[COL0], R0, c[1];\n",
         {{0, 0, 0, 0}, {-0.25f, 0.5f, -0.25f, 1}},
         CRGBA(255, 128, 255, 255)},
        {"LOG R0.y, -c[0].x;\nMOV R0.xzw, c[1];\nMUL o[COL0], R0, c[1];\n",
         {{0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}},
         CRGBA(64, 128, 64, 64)},
        // and (infinity, 1, infinity, 1) for an infinity, here 1 / -0.
        {"RCP R1.x, -c[0].x;\nLOG R0, R1.x;\nMUL o[COL0], R0, c[1];\n",
         {{0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}},
         CRGBA(255, 128, 255, 128)},
    };
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(16, 16);
    if (!hasArbVertexPrograms())
        GTEST_SKIP() << "the GL has no ARB vertex programs";
    for (const auto &[body, constants, expected] : cases)
    {
        const CRGBA colour =
            colourOfProgram(*driver, std::string("!!VP1.0\nMOV o[HPOS], v[0];\n") + body + "END\n", constants);
        // LIT uses x, y and w of its operand and not z, so these three name the case.
        EXPECT_TRUE(isNearColor(colour, expected))
            << body << " of " << constants[0][0] << ", " << constants[0][1] << ", " << constants[0][3] << ": "
            << int(colour.R) << " " << int(colour.G) << " " << int(colour.B) << " " << int(colour.A);
    }
}

TEST(VertexProgramTranslator, KeepsZeroZeroZeroOneInTheComponentsThatAProgramLeavesOut)
{
    // Each program writes part of one output; the colour shows the components that it leaves out.
    const struct
    {
        const char *Body;
        // An unwritten colour component shows 0 and an unwritten alpha 255; where the position is
        // cut short, white means that the square was drawn at all.
        CRGBA Expected;
    } cases[] = {
        // Without its fourth component the position would lie at infinity, and the square would not be drawn.
        {"MOV o[HPOS].xyz, v[0];\nMOV o[COL0], c[0];\n", CRGBA(255, 255, 255, 255)},
        {"MOV o[HPOS].xy, v[0];\nMOV o[COL0], c[0];\n", CRGBA(255, 255, 255, 255)},
        {"MOV o[HPOS], v[0];\nMOV o[COL0].y, c[0];\n", CRGBA(0, 255, 0, 255)},
        {"MOV o[HPOS], v[0];\nMOV o[COL0].xz, c[0];\n", CRGBA(255, 0, 255, 255)},
    };
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(16, 16);
    if (!hasArbVertexPrograms())
        GTEST_SKIP() << "the GL has no ARB vertex programs";
    for (const auto &[body, expected] : cases)
    {
        const CRGBA colour = colourOfProgram(*driver, std::string("!!VP1.0\n") + body + "END\n", {{1, 1, 1, 1}});
        EXPECT_TRUE(isNearColor(colour, expected)) << body << colour.toString();
    }
}

TEST(VertexProgramTranslator, ReadsZeroWhereARelativeAddressFallsOutsideTheConstants)
{
    // A0.x from c[0].x, and every other constant 1, so that any constant read shows.
    const std::pair<float, const char *> cases[] = {
        {95, "+ 1"}, {-1, "+ 0"}, {-1.5f, "+ 1"}, {0, "- 64"}, {200, "+ 63"}};
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(16, 16);
    if (!hasArbVertexPrograms())
        GTEST_SKIP() << "the GL has no ARB vertex programs";
    // All 96 are given, so a read that wrapped round or was clamped to either end would show in
    // the colour.
    CConstants constants(96, {1, 1, 1, 1});
    for (const auto &[address, offset] : cases)
    {
        // Only x of c[0] carries the address. The cases ask for c[96], c[-1], c[-1] again since
        // -1.5 floors to -2, c[-64] and c[263].
        constants[0] = {address, 1, 1, 1};
        const std::string text =
            std::string("!!VP1.0\nMOV o[HPOS], v[0];\nARL A0.x, c[0].x;\nMOV o[COL0], c[A0.x ") + offset + "];\nEND\n";
        EXPECT_TRUE(isNearColor(colourOfProgram(*driver, text, constants), CRGBA(0, 0, 0, 0))) << address << offset;
    }
    // The translation's own literals lie just past c[95] in the GL's parameters: here (0, 0, 0, 1) for the
    // coordinates written in part and those of LIT. The alpha shows the first.
    constants[0] = {95, 1, 1, 1};
    for (const char *offset : {"+ 1", "+ 2", "+ 3", "+ 4", "+ 8"})
    {
        const std::string text =
            std::string("!!VP1.0\nMOV o[HPOS], v[0];\nARL A0.x, c[0].x;\nMOV o[TEX0].x, c[1];\nLIT o[TEX1], c[1];\n") +
            "MOV o[COL0], c[A0.x " + offset + "];\nEND\n";
        const CRGBA colour = colourOfProgram(*driver, text, constants);
        // The alpha is tested by itself, as the only component in which a literal (0, 0, 0, 1)
        // differs from the expected zeros.
        EXPECT_TRUE(isNearColor(colour, CRGBA(0, 0, 0, 0)) && colour.A <= 2) << offset << ": " << colour.toString();
    }
    // -1.5 floors to -2, and -2 + 3 = 1 is a valid index, so here the constant must come through:
    // a translation that read 0 for each relative address would pass the cases above but not this
    // one.
    constants[0] = {-1.5f, 1, 1, 1};
    const char *inside = "!!VP1.0\nMOV o[HPOS], v[0];\nARL A0.x, c[0].x;\nMOV o[COL0], c[A0.x + 3];\nEND\n";
    EXPECT_TRUE(isNearColor(colourOfProgram(*driver, inside, constants), CRGBA(255, 255, 255, 255)));
}
