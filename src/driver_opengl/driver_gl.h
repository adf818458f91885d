#pragma once

#include "gl_frame_buffer.h"
#include "gl_program_functions.h"
#include "gl_window.h"
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/light.h"
#include "wyx/3d/driver/material.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace KV3D
{

class CGlOcclusionQuery;

/// A driver on OpenGL's fixed pipeline, which runs the engine's vertex programs as ARB vertex programs where the GL
/// has them. The option flag switches vertex programs off, so that the renderers take their software paths.
///
/// Frames are drawn into a frame buffer of its own and copied to the window, which makes reading them back exact
/// whether or not the window can be seen.
class CDriverGL final : public IDriver
{
public:
    ~CDriverGL() override;

    bool init(std::uintptr_t windowIcon, TExitCallback exitCallback) override;
    bool release() override;
    bool setDisplay(std::uintptr_t window, const CScreenMode &mode, bool show, bool resizeable) override;
    bool setMode(const CScreenMode &mode) override;
    bool activate() override { return _Window.makeCurrent(); }
    bool isActive() const override { return _Window.isOpen() && !_Window.wasCloseRequested(); }
    bool isDeviceLost() const override { return !_Window.isOpen(); }
    uint32 getResetCounter() const override { return _ResetCounter; }
    KVMISC::IEventEmitter *getEventEmitter() override { return &_Window; }
    void getWindowSize(uint32 &width, uint32 &height) const override;
    bool getDisplayModes(std::vector<CScreenMode> &modes) override { return CGlWindow::listDisplayModes(modes); }
    bool getCurrentDisplayMode(CScreenMode &mode) override { return _Window.getCurrentDisplayMode(mode); }

    void clearColorBuffer(CRGBA color) override;
    void clearDepthBuffer(float depth) override;
    void clearStencilBuffer(float stencil) override;
    void setColorWriteMask(bool red, bool green, bool blue, bool alpha) override;
    std::array<bool, 4> getColorWriteMask() const override { return _ColorWriteMask; }
    void setScissor(const CScissorRect &scissor) override;
    CScissorRect getScissor() const override { return _Scissor; }
    bool setRenderTarget(ITexture *texture, uint32 x, uint32 y, uint32 width, uint32 height, uint32 mipLevel,
                         uint32 cubeFace) override;
    ITexture *getRenderTarget() const override { return _RenderTarget; }
    CRenderTargetArea getRenderTargetArea() const override;
    void getBuffer(KVMISC::CBitmap &bitmap) override;
    void getColorBufferPart(KVMISC::CBitmap &bitmap, const KVMISC::CIntRect &rect) override;
    void getDepthBuffer(std::vector<float> &depths) override;
    void getDepthBufferPart(std::vector<float> &depths, const KVMISC::CIntRect &rect) override;
    bool copyTargetToTexture(ITexture &texture, uint32 offsetX, uint32 offsetY, uint32 x, uint32 y, uint32 width,
                             uint32 height, uint32 mipLevel) override;
    bool copyTextureRect(ITexture &source, const KVMISC::CIntRect &sourceRect, ITexture &destination,
                         const KVMISC::CIntRect &destinationRect) override;
    bool swapBuffers() override;
    uint64 getFrameCounter() const override { return _FrameCounter; }
    void getRenderedPrimitiveCounts(CPrimitiveCounts &in, CPrimitiveCounts &out) const override;

    bool hasDriverTexture(const ITexture &texture) override { return findSharedTexture(texture) != nullptr; }
    bool prepareTexture(ITexture &texture) override;
    bool prepareTexture(ITexture &texture, bool upload, bool &allUploaded, bool recreateShared) override;
    bool uploadTextureRect(ITexture &texture, const KVMISC::CIntRect &rect, uint32 mipLevel) override;
    bool uploadCubeFaceRect(ITexture &texture, const KVMISC::CIntRect &rect, uint32 mipLevel, uint32 cubeFace) override;
    void swapTextureHandle(ITexture &first, ITexture &second) override;
    uint32 getTextureIdentifier(const ITexture &texture) const override;
    bool isTextureRectangle(const ITexture &) const override { return false; }

    void setFrustumProjection(float left, float right, float bottom, float top, float znear, float zfar,
                              bool perspective) override;
    void setFrustumMatrix(const CMatrix &matrix) override;
    CMatrix getFrustumMatrix() const override { return _Frustum; }
    void setDepthRange(float znear, float zfar) override;
    void getDepthRange(float &znear, float &zfar) const override;
    void setViewMatrix(const CMatrix &matrix) override;
    void setViewMatrixWithCamera(const CMatrix &matrix, const CVector &cameraPosition) override;
    CMatrix getViewMatrix() const override { return _View; }
    void setModelMatrix(const CMatrix &matrix) override { _Model = matrix; }
    void setViewport(const CViewRect &viewport) override;
    CViewRect getViewport() const override { return _Viewport; }

    bool activeVertexBuffer(CVertexBuffer &buffer) override;
    bool setIndexBuffer(CIndexBuffer &buffer) override;
    bool applyMaterial(CMaterial &material) override;
    void mapTextureStageToUV(uint32 stage, uint32 uvSet) override;
    bool drawIndexedLines(CMaterial &material, uint32 firstIndex, uint32 lineCount) override;
    bool drawIndexedTriangles(CMaterial &material, uint32 firstIndex, uint32 triangleCount) override;
    bool drawIndexedTrianglesBare(uint32 firstIndex, uint32 triangleCount) override;
    bool drawPoints(CMaterial &material, uint32 firstVertex, uint32 pointCount) override;
    bool drawTriangles(CMaterial &material, uint32 firstVertex, uint32 triangleCount) override;
    bool drawQuads(CMaterial &material, uint32 firstVertex, uint32 quadCount) override;

    void setPolygonMode(TPolygonMode mode) override;
    void setPolygonSmoothing(bool on) override;
    void setCullMode(TCullMode mode) override;
    TCullMode getCullMode() const override { return _CullMode; }
    void setBlendConstant(CRGBA color) override;
    void setSkinRenderFlag(bool on) override { _SkinRenderFlag = on; }
    bool getSkinRenderFlag() const override { return _SkinRenderFlag; }

    bool isFogEnabled() const override { return _FogEnabled; }
    void enableFog(bool on) override;
    void setupFog(float start, float end, CRGBA color) override;
    float getFogStart() const override { return _FogStart; }
    float getFogEnd() const override { return _FogEnd; }
    CRGBA getFogColor() const override { return _FogColor; }

    uint32 getMaxLightCount() const override { return LightCount; }
    void setLight(uint32 index, const CLight &light) override;
    void enableLight(uint32 index, bool on) override;
    void setAmbientColor(CRGBA color) override { _Ambient = color; }
    void setDynamicLightForLightMaps(bool on, const CLight &light) override;

    bool supportOcclusionQuery() const override { return true; }
    IOcclusionQueryObject *newOcclusionQuery() override;
    void freeOcclusionQuery(IOcclusionQueryObject *query) override;

    uint32 getTextureStageCount() const override { return IDRV_MAT_MAXTEXTURES; }
    void getStageConstantCount(uint32 &lit, uint32 &unlit) const override { lit = unlit = IDRV_MAT_MAXTEXTURES; }
    bool supportNonPowerOfTwoTextures() const override { return true; }
    bool supportTexEnvOperator7() const override { return true; }
    bool hasBlendConstantColor() const override { return true; }
    /// The noise of cloud skies takes two passes instead.
    bool supportsTwoTextureCloudShader() const override { return false; }
    CVertexBuffer::TVertexColorFormat getVertexColorFormat() const override { return CVertexBuffer::RGBA; }

    /// Only the engine's own language, and only while the GL has ARB vertex programs.
    bool supportVertexProgram(uint32 profile) const override;
    bool shouldAvoidVertexPrograms() const override { return !_HasVertexPrograms || getOptionFlag(); }
    /// All programs read the GL's environment parameters.
    bool keepsConstantsPerProgram() const override { return false; }
    /// Compiles each distinct text once; a refused program is logged with its name and line.
    bool compileVertexProgram(CVertexProgram *program) override;
    /// False when the program cannot run, and the fixed path is then current.
    bool activeVertexProgram(CVertexProgram *program) override;
    void setProgramConstantArray(TProgramKind kind, uint32 firstIndex, uint32 count, const float *values) override;
    /// In OpenGL's eye space: the model-view matrix leads there from the model, the projection on to clip space.
    void setUniformMatrix(TProgramKind kind, uint32 index, TMatrixKind matrix, TMatrixTransform transform) override;
    /// The row that gives a position's distance ahead of the eye, which fog compares with its start and end.
    void setUniformFog(TProgramKind kind, uint32 index) override;

    /// Lights the materials of the two per-pixel shaders by the strongest light in a pixel program, where the GL has
    /// ARB fragment programs and a vertex program is bound: stage 0 holds the colour texture and stage 1 the normal
    /// map in tangent space, each optional (a flat normal without one). The `Shader6` materials also get the specular
    /// highlight. Without a vertex program they draw as the other shaders do, from their first texture.
    bool supportPerPixelLighting(bool specular) const override;
    /// For the following draws, until the next call. The shininess is kept between 0 and 128.
    void setPerPixelLightColors(CRGBA diffuse, CRGBA specular, float shininess) override;
    /// Each specular pass is set up whole, so a batch of them needs nothing more.
    void beginSpecularBatch() override {}
    void endSpecularBatch() override {}

    // What the fixed pipeline cannot do. Callers ask first, so the settings that go with it have no effect.

    bool activeSecondProgram(IProgram *program) override { return !program; }
    bool activeThirdProgram(IProgram *program) override { return !program; }
    bool supportTexEnvOperator9() const override { return false; }

    // Offset lookups, through a fragment program that the driver writes for the stages in force. A stage that feeds
    // the next one adds no colour of its own. Each matrix is by rows and starts as `DefaultOffsetMatrix`.

    /// The bump environment, at each stage that has a next one to move; the water shader's first two stages use it.
    bool supportTexEnvOperator8() const override { return _HasFragmentPrograms; }
    bool supportTexEnvOperator8AtStage(uint32 stage) const override;
    /// How the (du, dv) of a stage with the bump environment moves the next stage's coordinates.
    void setTexEnvOperator8Matrix(uint32 stage, const std::array<float, 4> &matrix) override;
    /// A plain fetch (1) and a fetch offset by the stage before (4).
    bool supportTextureAddrMode(uint8 mode) const override;
    /// How the (du, dv) of the stage before moves the coordinates of a stage with offset addressing.
    void setTextureOffsetMatrix(uint32 stage, const std::array<float, 4> &matrix) override;

    bool supportHardwareVertexBuffers() const override { return false; }
    /// Buffers stay in the processor's memory, from which a draw reads as many vertices as they hold.
    uint32 getMaxHardwareVertexCount() const override { return 1u << 24; }
    bool prefersRamVertexBuffers() const override { return true; }
    bool supportVolatileVertexBuffers() const override { return false; }

private:
    /// The eighth of OpenGL's lights is the one for light maps.
    static constexpr uint32 LightCount = 7;
    /// Small enough that a full bump moves a lookup by a thirty-second of its texture: water then ripples and keeps
    /// the shape of its reflection.
    static constexpr std::array<float, 4> DefaultOffsetMatrix{1 / 32.f, 0, 0, 1 / 32.f};
    using TOffsetMatrices = std::array<std::array<float, 4>, IDRV_MAT_MAXTEXTURES>;

    struct CPrimitiveKind
    {
        GLenum Mode;
        uint32 VerticesEach;
        uint32 CPrimitiveCounts::*Counter;
    };
    static constexpr CPrimitiveKind Points{GL_POINTS, 1, &CPrimitiveCounts::Points};
    static constexpr CPrimitiveKind Lines{GL_LINES, 2, &CPrimitiveCounts::Lines};
    static constexpr CPrimitiveKind Triangles{GL_TRIANGLES, 3, &CPrimitiveCounts::Triangles};
    static constexpr CPrimitiveKind Quads{GL_QUADS, 4, &CPrimitiveCounts::Quads};

    /// In pixels of the current target.
    struct CArea
    {
        GLint Left = 0;
        GLint Bottom = 0;
        GLint Right = 0;
        GLint Top = 0;

        GLsizei getWidth() const { return std::max(Right - Left, 0); }
        GLsizei getHeight() const { return std::max(Top - Bottom, 0); }
    };

    bool drawToWindow();
    void setTargetArea(uint32 width, uint32 height, const CArea &region);
    CArea toPixels(float x, float y, float width, float height) const;

    bool drawIndexed(const CPrimitiveKind &kind, uint32 firstIndex, uint32 count);
    bool drawConsecutive(const CPrimitiveKind &kind, uint32 firstVertex, uint32 count);
    /// One call of glDrawElements, or of glDrawArrays without indexes, made again for each pass.
    struct CSubmission
    {
        GLenum Mode;
        GLsizei Count;
        GLint FirstVertex = 0;
        GLenum IndexType = 0;
        const void *Indexes = nullptr;

        void operator()() const;
    };

    bool drawPasses(const CPrimitiveKind &kind, uint32 count, const CSubmission &submit);
    uint32 drawLightMapPasses(const CSubmission &submit);

    void loadProjection();
    CMatrix getEyeFromCamera() const;
    /// Clipped to the target; in pixels from the bottom left.
    CArea findReadArea(const KVMISC::CIntRect &rect) const;
    void readDepths(std::vector<float> &depths, const CArea &area);
    void loadLights(bool forLightMaps);
    void loadModelView();
    CMatrix getModelView() const;
    void bindVertexArrays();
    void bindVertexAttributes();
    void releaseVertexPrograms();
    void findVertexProgramSupport();
    /// All or none of the pixel programs of per-pixel lighting; none is logged.
    void compilePixelPrograms();
    void releasePixelPrograms();
    /// The queries outlive the window, but their names and what they counted go with it.
    void releaseOcclusionQueries();
    bool lightsPerPixel() const;
    void bindPerPixelStages();
    void unbindPerPixelStages();
    const uint8 *findValue(uint32 value) const;
    /// False when the stage is left without a texture.
    bool bindStage(uint32 unit, ITexture *texture, const CTexEnv &environment, uint32 uvSet);
    /// The other shaders fall back on their first texture, lit or coloured as usual.
    static bool combinesStages(const CMaterial &material)
    {
        return material.getShader() == CMaterial::Normal || material.getShader() == CMaterial::Shader2;
    }
    /// Water's bump maps move the lookups of the stage after each, and its environment map, coloured by its diffuse
    /// map, is what it shows.
    static CTexEnv makeWaterStage(uint32 stage);
    void findFragmentProgramSupport();
    void releaseFragmentPrograms();
    /// Binds the stages and a fragment program for them when one of them offsets a lookup; false, with fragment
    /// programs off, when none does.
    bool bindOffsetStages(bool water);
    GLuint findStageProgram(const std::string &text);

    CGlWindow _Window;
    /// Those made and not yet freed.
    std::vector<CGlOcclusionQuery *> _OcclusionQueries;
    std::optional<CGlFrameBuffer> _WindowFrame;
    std::optional<CGlFrameBuffer> _TextureFrame;
    CCountedPtr<ITexture> _RenderTarget;
    /// As `setRenderTarget` was given them for `_RenderTarget`.
    CRenderTargetArea _RenderTargetArea;
    uint32 _TargetWidth = 0;
    uint32 _TargetHeight = 0;
    /// What may be drawn on. Viewport and scissor stay fractions of the whole target.
    CArea _Region;
    CViewRect _Viewport;
    CScissorRect _Scissor;
    uint64 _FrameCounter = 0;
    uint32 _ResetCounter = 0;
    CPrimitiveCounts _Asked;
    CPrimitiveCounts _Drawn;

    /// From camera space to clip space.
    CMatrix _Frustum;
    /// From OpenGL's eye space to clip space.
    CMatrix _GlProjection;
    float _DepthNear = 0;
    float _DepthFar = 1;
    TCullMode _CullMode = CCW;
    std::array<bool, 4> _ColorWriteMask{true, true, true, true};
    bool _PolygonSmoothing = false;
    CRGBA _BlendConstant{0, 0, 0, 0};
    CMatrix _View;
    CMatrix _Model;
    /// Where the camera is, when known. Taken off positions before they meet a matrix, to keep their precision.
    std::optional<CVector> _Camera;

    CWeakRefPtr<IVBDrvInfos> _Vertices;
    CWeakRefPtr<IIBDrvInfos> _Indexes;
    /// A copy, since its owner may change it before a bare draw.
    CMaterial _Material;
    std::array<uint32, IDRV_MAT_MAXTEXTURES> _StageUVSets{0, 1, 2, 3};
    bool _SkinRenderFlag = false;

    bool _FogEnabled = false;
    float _FogStart = 0;
    float _FogEnd = 1;
    CRGBA _FogColor;

    std::array<CLight, LightCount> _Lights;
    std::bitset<LightCount> _LightsOn;
    CRGBA _Ambient = CRGBA::Black;
    std::optional<CLight> _LightMapLight;

    CGlProgramFunctions _ProgramGl;
    bool _HasVertexPrograms = false;
    /// Program names by the text they were compiled from; 0 for a text that was refused, which is not tried again.
    std::map<std::string, GLuint, std::less<>> _CompiledTexts;
    /// 0 for the fixed pipeline.
    GLuint _BoundProgram = 0;
    /// One bit for each generic attribute whose array is on.
    uint32 _AttributeArrays = 0;

    /// By the variant's number; 0 where the GL has no fragment programs.
    std::array<GLuint, 8> _PixelPrograms{};
    CRGBA _PerPixelDiffuse = CRGBA::Black;
    CRGBA _PerPixelSpecular = CRGBA::Black;
    float _PerPixelShininess = 0;

    bool _HasFragmentPrograms = false;
    /// Program names by their text, 0 for one that the GL refused.
    std::map<std::string, GLuint, std::less<>> _StagePrograms;
    bool _StageProgramOn = false;
    TOffsetMatrices _BumpMatrices = makeOffsetMatrices();
    TOffsetMatrices _AddressingMatrices = makeOffsetMatrices();

    static TOffsetMatrices makeOffsetMatrices()
    {
        TOffsetMatrices matrices;
        matrices.fill(DefaultOffsetMatrix);
        return matrices;
    }
};

} // namespace KV3D
