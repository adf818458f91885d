/*
 * Draws one square through the fixed pipeline and again through vertex programs written in the
 * engine's own language, and expects the same pixels within a small tolerance. The fixture gives
 * each test a fresh driver with projection, view and model matrices already set; its draw method
 * clears, activates a program or none, loads constants, draws and reads the picture back. The
 * tests go from matrices to textures with fog, the secondary colour and palette skinning, then
 * turn to how programs are compiled, shared, refused and rebuilt. When a test ends, the fixture
 * checks that OpenGL reported no error.
 */
#include "support/3d/off_screen.h"
#include "support/log_capture.h"
#include "support/pictures.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/driver/program.h"
#include "wyx/3d/texture/texture_mem.h"

#include <cmath>
#include <functional>
#include <numbers>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// The same draws, once through the fixed pipeline and once through a program, should give the same pixels.
struct VertexProgram : testing::Test
{
    VertexProgram()
    {
        // 90 degrees wide and high. The square's centre ends up 4 ahead, where the view spans 8
        // units, so its 3 units cover roughly 24 of the 64 pixels.
        Driver->setFrustumProjection(-1, 1, -1, 1, 1, 100);
        // Far from the origin and turned, so that each matrix counts.
        const CVector camera(3000, -2000, 40);
        CMatrix view;
        view.rotateZ(0.3f);
        view.setPos(camera);
        view.invert();
        Driver->setViewMatrixWithCamera(view, camera);
        CMatrix model;
        // mulVector only turns the offset and leaves out the translation, so the camera's position
        // is added once. The square lands 4 ahead of the eye and half a unit to the right.
        model.setPos(camera + view.inverted().mulVector({0.5f, 4, 0}));
        model.rotateX(0.4f);
        Driver->setModelMatrix(model);
    }

    // Runs while Driver still exists, since members are destroyed after the destructor's body.
    ~VertexProgram() override { EXPECT_TRUE(Driver->swapBuffers()) << "OpenGL reported an error"; }

    /// Corners of four colours, two sets of coordinates, and a normal.
    static CVertexBuffer makeSquare()
    {
        CVertexBuffer square;
        square.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag |
                               CVertexBuffer::PrimaryColorFlag | CVertexBuffer::TexCoord0Flag |
                               CVertexBuffer::TexCoord1Flag);
        square.setNumVertices(4);
        CVertexBufferReadWrite vertices(square);
        const CRGBA colors[] = {CRGBA::Red, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        uint32 index = 0;
        for (const CUV corner : {CUV(0, 0), CUV(1, 0), CUV(1, 1), CUV(0, 1)})
        {
            // The square lies in the plane y = 0 and faces -y, towards the camera: corner (0, 0)
            // becomes (-1.5, 0, -1.5) and (1, 1) becomes (1.5, 0, 1.5).
            vertices.setVertexCoord(index, CVector(2 * corner.u - 1, 0, 2 * corner.v - 1) * 1.5f);
            vertices.setNormalCoord(index, {0, -1, 0});
            vertices.setColor(index, colors[index]);
            vertices.setTexCoord(index, 0, corner);
            // The second set runs against the first in u, so that a mix-up of the two can show in
            // a textured picture. The increment must stay in the last call that uses the index.
            vertices.setTexCoord(index++, 1, 1 - corner.u, corner.v);
        }
        return square;
    }

    // A null program selects the fixed path. The constants are loaded after the activation and
    // before the draw, and the call ends with no program active, so the next one starts from the
    // fixed path. The material is taken by value, so a temporary from unlit will do.
    CBitmap draw(CMaterial material, CVertexProgram *program, const std::function<void()> &loadConstants = {})
    {
        Driver->clearColorBuffer(CRGBA::Black);
        Driver->clearDepthBuffer();
        EXPECT_TRUE(Driver->activeVertexProgram(program));
        if (loadConstants)
            loadConstants();
        CVertexBuffer square = makeSquare();
        Driver->activeVertexBuffer(square);
        EXPECT_TRUE(Driver->drawQuads(material, 0, 1));
        EXPECT_TRUE(Driver->activeVertexProgram(nullptr));
        CBitmap picture;
        Driver->getBuffer(picture);
        return picture;
    }

    // Fills the four constants from index on with the rows of the matrix, or with its columns when
    // the transform transposes it. A call with index 4 therefore occupies c[4] to c[7].
    void loadMatrix(uint32 index, IDriver::TMatrixKind matrix, IDriver::TMatrixTransform transform = IDriver::Identity)
    {
        Driver->setUniformMatrix(IDriver::VertexProgram, index, matrix, transform);
    }

    static CMaterial unlit()
    {
        CMaterial material;
        material.initUnlit();
        return material;
    }

    std::unique_ptr<IDriver> Driver = openOffScreenDriver(64, 64);
};

/// Multiplies v[0] by the rows in c[0] to c[3] into o[HPOS].
constexpr const char *Project = "DP4 o[HPOS].x, c[0], v[0];\n"
                                "DP4 o[HPOS].y, c[1], v[0];\n"
                                "DP4 o[HPOS].z, c[2], v[0];\n"
                                "DP4 o[HPOS].w, c[3], v[0];\n";

std::string programText(const std::string &body)
{
    return "!!VP1.0\n" + body + "MOV o[COL0], v[3];\nMOV o[TEX0], v[8];\nEND\n";
}

} // namespace

TEST_F(VertexProgram, EachFormOfEachMatrixPutsTheSquareWhereTheFixedPathDoes)
{
    const CBitmap fixed = draw(unlit(), nullptr);
    // Of 4096 pixels at least 401 must be black and at least 497 lit; a blank or a fully covered
    // picture would make the comparisons below meaningless.
    ASSERT_GT(std::ranges::count(colorsOf(fixed), CRGBA::Black), 400) << "the square is not too large to tell";
    ASSERT_LT(std::ranges::count(colorsOf(fixed), CRGBA::Black), 3600) << "the square is seen";

    // Each leads through other constants to the same clip position.
    const struct
    {
        const char *Name;
        const char *Body;
        std::function<void()> Load;
    } cases[] = {
        {"rows", Project, [&] { loadMatrix(0, IDriver::ModelViewProjection); }},
        {"columns",
         "MUL R0, c[0], v[0].x;\nMAD R0, c[1], v[0].y, R0;\nMAD R0, c[2], v[0].z, R0;\nMAD o[HPOS], c[3], v[0].w, "
         "R0;\n",
         [&] { loadMatrix(0, IDriver::ModelViewProjection, IDriver::Transpose); }},
        {"projection of the eye",
         "DP4 R0.x, c[4], v[0];\nDP4 R0.y, c[5], v[0];\nDP4 R0.z, c[6], v[0];\nDP4 R0.w, c[7], v[0];\n"
         "DP4 o[HPOS].x, c[0], R0;\nDP4 o[HPOS].y, c[1], R0;\nDP4 o[HPOS].z, c[2], R0;\nDP4 o[HPOS].w, c[3], R0;\n",
         [&]
         {
             loadMatrix(0, IDriver::Projection);
             loadMatrix(4, IDriver::ModelView);
         }},
        {"there and back",
         "DP4 R0.x, c[4], v[0];\nDP4 R0.y, c[5], v[0];\nDP4 R0.z, c[6], v[0];\nDP4 R0.w, c[7], v[0];\n"
         "DP4 R1.x, c[8], R0;\nDP4 R1.y, c[9], R0;\nDP4 R1.z, c[10], R0;\nDP4 R1.w, c[11], R0;\n"
         "MUL R2, c[12], R1.x;\nMAD R2, c[13], R1.y, R2;\nMAD R2, c[14], R1.z, R2;\nMAD R2, c[15], R1.w, R2;\n"
         "MUL R3, c[16], R2.x;\nMAD R3, c[17], R2.y, R3;\nMAD R3, c[18], R2.z, R3;\nMAD R3, c[19], R2.w, R3;\n"
         "DP4 o[HPOS].x, c[0], R3;\nDP4 o[HPOS].y, c[1], R3;\nDP4 o[HPOS].z, c[2], R3;\nDP4 o[HPOS].w, c[3], R3;\n",
         [&]
         {
             // R0 is the position in eye space and R1 brings it back to the object. R2 sums the
             // columns of ModelViewProjection, loaded as its transpose, and so reaches clip space;
             // R3 does the same with the columns of the inverse and returns to the object, and the
             // last four lines project again. A wrong matrix at one of these stages moves the
             // square.
             loadMatrix(0, IDriver::ModelViewProjection);
             loadMatrix(4, IDriver::ModelView);
             loadMatrix(8, IDriver::ModelView, IDriver::Inverse);
             loadMatrix(12, IDriver::ModelViewProjection, IDriver::Transpose);
             loadMatrix(16, IDriver::ModelViewProjection, IDriver::InverseTranspose);
         }},
        {"back from clip space",
         "DP4 R0.x, c[8], v[0];\nDP4 R0.y, c[9], v[0];\nDP4 R0.z, c[10], v[0];\nDP4 R0.w, c[11], v[0];\n"
         "DP4 R1.x, c[4], R0;\nDP4 R1.y, c[5], R0;\nDP4 R1.z, c[6], R0;\nDP4 R1.w, c[7], R0;\n"
         "DP4 o[HPOS].x, c[0], R1;\nDP4 o[HPOS].y, c[1], R1;\nDP4 o[HPOS].z, c[2], R1;\nDP4 o[HPOS].w, c[3], R1;\n",
         [&]
         {
             // Goes to clip space first, back to the eye through the inverse of Projection, and
             // out again through Projection.
             loadMatrix(0, IDriver::Projection);
             loadMatrix(4, IDriver::Projection, IDriver::Inverse);
             loadMatrix(8, IDriver::ModelViewProjection);
         }},
    };
    for (const auto &[name, body, load] : cases)
    {
        CVertexProgram program(programText(body));
        EXPECT_LE(largestDifference(colorsOf(draw(unlit(), &program, load)), colorsOf(fixed)), 3) << name;
    }
}

TEST_F(VertexProgram, ColoursTexturesAndFogMatchTheFixedPath)
{
    static constexpr CRGBA Texels[] = {{255, 255, 255}, {128, 255, 64}, {255, 64, 128}, {64, 128, 255}};
    CMaterial material = unlit();
    auto *texture = new CTextureMem(&Texels[0].R, sizeof(Texels), false, false, 2, 2);
    texture->setFilterMode(ITexture::Nearest, ITexture::NearestNoMipMap);
    material.setTexture(0, texture);
    // The square spans depths of about 3.4 to 4.6, so fog from 3 to 6 tints it only in part and a
    // wrong coordinate changes the colour.
    Driver->setupFog(3, 6, {0, 40, 200});
    Driver->enableFog(true);

    // The fog coordinate is the dot product of the object position with one constant, c[4], which
    // setUniformFog fills.
    CVertexProgram program(programText(std::string(Project) + "DP4 o[FOGC].x, c[4], v[0];\n"));
    const CBitmap through = draw(material, &program,
                                 [&]
                                 {
                                     loadMatrix(0, IDriver::ModelViewProjection);
                                     Driver->setUniformFog(IDriver::VertexProgram, 4);
                                 });
    const CBitmap fixed = draw(material, nullptr);
    EXPECT_LE(largestDifference(colorsOf(through), colorsOf(fixed)), 3);
    EXPECT_FALSE(std::ranges::count(colorsOf(fixed), CRGBA::Black) > 3600);
}

TEST_F(VertexProgram, TheSecondaryColourAddsToThePrimaryAsTheFixedPipelineAddsSpecular)
{
    // A quarter of grey in the primary colour and a half in the secondary; the next program writes only the first.
    CVertexProgram both("!!VP1.0\n" + std::string(Project) + "MOV o[COL0], c[4];\nMOV o[COL1], c[5];\nEND\n");
    // Drawn after the other program, so a secondary colour left over from it would show up as 191
    // instead of 64.
    CVertexProgram primary("!!VP1.0\n" + std::string(Project) + "MOV o[COL0], c[4];\nEND\n");
    const auto load = [&]
    {
        loadMatrix(0, IDriver::ModelViewProjection);
        Driver->setProgramConstant(IDriver::VertexProgram, 4, 0.25f, 0.25f, 0.25f, 1);
        Driver->setProgramConstant(IDriver::VertexProgram, 5, 0.5f, 0.5f, 0.5f, 1);
    };
    // 0.25 + 0.5 = 0.75, and 0.75 * 255 = 191; with the primary alone 0.25 * 255 = 64.
    EXPECT_TRUE(isNearColor(colorAt(draw(unlit(), &both, load), 0.5f, 0.5f), CRGBA(191, 191, 191)));
    EXPECT_TRUE(isNearColor(colorAt(draw(unlit(), &primary, load), 0.5f, 0.5f), CRGBA(64, 64, 64)));
}

// The program blends as R1 + (R2 - R1) * weight, which equals the processor's bone 0 * (1 -
// weight) + bone 1 * weight.
TEST_F(VertexProgram, PaletteAndWeightsSkinAsTheProcessorDoes)
{
    // Two bones of three rows each from c[8]; the palette's bytes count from 0 to 255.
    const std::string text = "!!VP1.0\n"
                             "MAD R0, v[6], c[4].xxxx, c[4].yyyy;\n"
                             "ARL A0.x, R0.x;\n"
                             "DP4 R1.x, c[A0.x + 8], v[0];\nDP4 R1.y, c[A0.x + 9], v[0];\n"
                             "DP4 R1.z, c[A0.x + 10], v[0];\n"
                             "ARL A0.x, R0.y;\n"
                             "DP4 R2.x, c[A0.x + 8], v[0];\nDP4 R2.y, c[A0.x + 9], v[0];\n"
                             "DP4 R2.z, c[A0.x + 10], v[0];\n"
                             "ADD R2, R2, -R1;\n"
                             "MAD R3, R2, v[1].x, R1;\n"
                             "MOV R3.w, c[4].z;\n"
                             "DP4 o[HPOS].x, c[0], R3;\nDP4 o[HPOS].y, c[1], R3;\n"
                             "DP4 o[HPOS].z, c[2], R3;\nDP4 o[HPOS].w, c[3], R3;\n"
                             "MOV o[COL0], v[3];\n"
                             "END\n";
    CMatrix bones[2];
    bones[0].setPos({0.2f, 0, -0.1f});
    bones[1].rotateY(0.5f);
    bones[1].setPos({-0.3f, 0.2f, 0.4f});
    const float weights[] = {0, 0.25f, 1, 0.6f};

    const auto makeSkin = [&](bool skinned)
    {
        CVertexBuffer square = makeSquare();
        // Replaces the vertex format by one with weights and a palette, so the vertices are filled
        // again from a second square in the old format.
        square.clearValueEx();
        for (const auto &[value, type] : {std::pair(CVertexBuffer::Position, CVertexBuffer::Float3),
                                          std::pair(CVertexBuffer::Weight, CVertexBuffer::Float4),
                                          std::pair(CVertexBuffer::PrimaryColor, CVertexBuffer::UChar4),
                                          std::pair(CVertexBuffer::PaletteSkin, CVertexBuffer::UChar4)})
            square.addValueEx(value, type);
        square.initEx();
        square.setNumVertices(4);
        const CVertexBuffer plain = makeSquare();
        CVertexBufferRead from(plain);
        CVertexBufferReadWrite to(square);
        for (uint32 vertex = 0; vertex < 4; ++vertex)
        {
            const CVector rest = *static_cast<const CVector *>(from.getVertexCoordPointer(vertex));
            const CVector moved =
                bones[0].mulPoint(rest) * (1 - weights[vertex]) + bones[1].mulPoint(rest) * weights[vertex];
            to.setVertexCoord(vertex, skinned ? moved : rest);
            to.setColor(vertex, *static_cast<const CRGBA *>(from.getColorPointer(vertex)));
            to.setWeight(vertex, 0, weights[vertex]);
            // The palette names bone 0 then bone 1, three constants apart.
            to.setPaletteSkin(vertex, {{0, 3, 0, 0}});
        }
        return square;
    };

    const auto drawSkin = [&](CVertexProgram *program)
    {
        Driver->clearColorBuffer(CRGBA::Black);
        Driver->clearDepthBuffer();
        EXPECT_TRUE(Driver->activeVertexProgram(program));
        loadMatrix(0, IDriver::ModelViewProjection);
        // A byte of 3 arrives as 3 / 255; times 255 plus 0.5 it is 3.5, which ARL floors to 3 even
        // when the product is slightly off. The third value, 1, becomes the w of the blended
        // position.
        Driver->setProgramConstant(IDriver::VertexProgram, 4, 255, 0.5f, 1);
        for (uint32 bone = 0; bone < 2; ++bone)
        {
            // The matrix is stored by columns, so row 0 is gathered from elements 0, 4, 8 and 12,
            // the last being the translation along x. Bone 0 fills c[8] to c[10] and bone 1 c[11]
            // to c[13], which the palette values 0 and 3 reach.
            const float *columns = bones[bone].expandAll();
            for (uint32 row = 0; row < 3; ++row)
                Driver->setProgramConstant(IDriver::VertexProgram, 8 + 3 * bone + row, columns[row], columns[4 + row],
                                           columns[8 + row], columns[12 + row]);
        }
        // Without a program the vertices are moved beforehand on the processor; with one they stay
        // at rest for the program to move.
        CVertexBuffer square = makeSkin(!program);
        Driver->activeVertexBuffer(square);
        CMaterial material = unlit();
        EXPECT_TRUE(Driver->drawQuads(material, 0, 1));
        EXPECT_TRUE(Driver->activeVertexProgram(nullptr));
        CBitmap picture;
        Driver->getBuffer(picture);
        return colorsOf(picture);
    };

    CVertexProgram program(text);
    const Colors onTheProcessor = drawSkin(nullptr);
    EXPECT_LE(largestDifference(drawSkin(&program), onTheProcessor), 3);
    // Guards against a skin that moves nothing, which would let the comparison above pass.
    EXPECT_GT(largestDifference(drawSkin(nullptr), colorsOf(draw(unlit(), nullptr))), 100) << "the skin moved";
}

TEST_F(VertexProgram, EachTextCompilesOnceAndARefusalNamesTheProgramAndLine)
{
    EXPECT_TRUE(Driver->supportVertexProgram(CVertexProgram::wyxvp));
    EXPECT_FALSE(Driver->supportVertexProgram(CVertexProgram::wyxvp + 1));
    EXPECT_FALSE(Driver->shouldAvoidVertexPrograms());

    const CLogCapture log;
    const std::string text = programText(Project);
    CVertexProgram first(text);
    CVertexProgram second(text);
    // Only the first program names its matrix parameter. Sharing a compiled text still leaves each
    // program its own indices: 0 for the first, NoUniform for the second.
    first.getSources()[0]->ParamIndices = {{"modelViewProjection", 0}};
    EXPECT_TRUE(Driver->compileVertexProgram(&first));
    EXPECT_TRUE(Driver->compileVertexProgram(&first));
    EXPECT_TRUE(Driver->activeVertexProgram(&second));
    // Three requests from two programs with equal text lead to a single compilation.
    EXPECT_EQ(log.count("Compiled vertex program"), 1);
    EXPECT_EQ(first.getBuiltInIndex(IProgram::ModelViewProjection), 0u);
    EXPECT_EQ(second.getBuiltInIndex(IProgram::ModelViewProjection), IProgramDrvInfos::NoUniform);
    EXPECT_EQ(first.getSource(), first.getSources()[0]);

    // Only the second source is in the engine's language.
    CVertexProgram bad;
    // The first source has a profile that the driver doesn't support and is passed over, so the
    // fault reported is that of the second.
    for (const auto &[profile, body] :
         {std::pair(CVertexProgram::wyxvp + 1, "!!ARBvp1.0\nEND\n"),
          std::pair(CVertexProgram::wyxvp, "!!VP1.0\nMOV o[HPOS], v[0];\nFOO R0;\nEND\n")})
    {
        const CCountedPtr<IProgram::CSource> source = new IProgram::CSource;
        source->Profile = profile;
        source->DisplayName = "test/bad";
        source->setSourceText(body);
        bad.addSource(source);
    }
    EXPECT_FALSE(Driver->activeVertexProgram(&bad));
    const int complaints = log.count("\"test/bad\", line 3: unknown instruction \"FOO\"");
    EXPECT_GE(complaints, 1) << log.text();
    EXPECT_FALSE(Driver->compileVertexProgram(&bad));
    EXPECT_EQ(log.count("test/bad"), complaints) << "a refused text is not tried again";
    EXPECT_FALSE(bad.getSource());

    Driver->setOptionFlag(true);
    // A text that hasn't been compiled yet, so the refusal doesn't depend on a compiled one that
    // is still kept.
    CVertexProgram later(programText(Project + std::string("MOV o[COL1], v[3];\n")));
    EXPECT_FALSE(Driver->supportVertexProgram(CVertexProgram::wyxvp));
    EXPECT_TRUE(Driver->shouldAvoidVertexPrograms());
    EXPECT_FALSE(Driver->activeVertexProgram(&later));
    Driver->setOptionFlag(false);

    // Release drops what the driver attached to the program but leaves its sources, from which the
    // next activation compiles again; this brings the count from 1 to 2.
    Driver->release();
    EXPECT_FALSE(first.DrvInfos);
    EXPECT_FALSE(first.getSources().empty());
    Driver->setDisplay(0, {64, 64, 32, true, true});
    EXPECT_TRUE(Driver->activeVertexProgram(&first));
    EXPECT_EQ(log.count("Compiled vertex program"), 2);
}

TEST_F(VertexProgram, ARefusedProgramLeavesTheFixedPathInsteadOfTheLastProgram)
{
    const CBitmap fixed = draw(unlit(), nullptr);
    // Draws the square black.
    CVertexProgram dark("!!VP1.0\n" + std::string(Project) + "MOV o[COL0], c[90];\nEND\n");
    CVertexProgram bad("!!VP1.0\nMOV o[HPOS], v[0];\nFOO R0;\nEND\n");
    const CLogCapture log;
    // The dark program gets a working matrix, so if the refusal left it in place the square would
    // be drawn, but black on black.
    ASSERT_TRUE(Driver->activeVertexProgram(&dark));
    loadMatrix(0, IDriver::ModelViewProjection);
    Driver->setProgramConstant(IDriver::VertexProgram, 90, 0, 0, 0, 1);
    EXPECT_FALSE(Driver->activeVertexProgram(&bad));

    // Drawn by hand, because the fixture's draw would activate a program itself and so hide what
    // the refusal left behind.
    Driver->clearColorBuffer(CRGBA::Black);
    Driver->clearDepthBuffer();
    CVertexBuffer square = makeSquare();
    Driver->activeVertexBuffer(square);
    CMaterial material = unlit();
    EXPECT_TRUE(Driver->drawQuads(material, 0, 1));
    CBitmap picture;
    Driver->getBuffer(picture);
    EXPECT_LE(largestDifference(colorsOf(picture), colorsOf(fixed)), 3);
}
