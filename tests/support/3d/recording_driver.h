/*
 * Declares a driver for tests that answers from plain data and stores what it is told. `Caps`
 * holds the answers that a test may choose, `State` is what the setters write and the getters read
 * back, and the public lists grow with each draw, clear, copy, change of target and upload. A draw
 * call applies its material, if it takes one, and then goes through a private record step that
 * copies the current state into a new entry. To see one part of a test alone, empty the lists
 * before it; swapping buffers does not.
 */
#pragma once

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/frustum.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/light.h"
#include "wyx/3d/driver/material.h"
#include "wyx/misc/event/event_emitter.h"
#include "wyx/misc/math/int_rect.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace KVTEST
{

/// The events of a window that nobody touches.
class CSilentEmitter final : public KVMISC::IEventEmitter
{
public:
    // Adds nothing to the server, so code that polls for input finds no events from here.
    void collectEvents(KVMISC::CEventServer &, bool) override {}
};

/// A driver that draws nothing and keeps what it was asked to draw. It holds buffers, textures and programs as a real
/// one does, and fails the running test on a draw that reaches outside its buffers or uses one that is not current.
class CRecordingDriver : public KV3D::IDriver
{
public:
    /// All that the setters have set.
    struct CState
    {
        // Written by `setFrustumProjection` alone; `setFrustumMatrix` has its own field below, and
        // neither updates the other.
        KV3D::CFrustum Frustum;
        // Both ways to set the view end here; the camera position given with one of them is not
        // kept.
        KVMISC::CMatrix View;
        KVMISC::CMatrix Model;
        KV3D::CViewRect Viewport;
        KV3D::CScissorRect Scissor;
        // Not owned. Copies of the state in `Draws` and `TargetChanges` keep the bare pointer, so
        // the texture must still live if a test follows it.
        KV3D::ITexture *RenderTarget = nullptr;
        /// As given to `setRenderTarget`.
        KVMISC::CIntRect TargetRect;
        uint32 TargetMipLevel = 0;
        uint32 TargetCubeFace = 0;
        // The starting value before any call to `setCullMode`.
        TCullMode Cull = CCW;
        float DepthNear = 0;
        float DepthFar = 1;
        /// As given to `setFrustumMatrix`.
        KVMISC::CMatrix FrustumMatrix;
        // Red, green, blue, alpha.
        std::array<bool, 4> ColorMask{true, true, true, true};
        // At first, each of the stages 0 to 3 reads the set with its own number.
        std::array<uint32, KV3D::IDRV_MAT_MAXTEXTURES> StageUVSets{0, 1, 2, 3};
        bool PolygonSmoothing = false;
        bool SkinRenderFlag = false;
        bool InSpecularBatch = false;
        KVMISC::CRGBA BlendConstant;

        // A switch of its own: `setupFog` changes the three values below without turning fog on.
        bool Fog = false;
        float FogStart = 0;
        float FogEnd = 1;
        KVMISC::CRGBA FogColor;

        // The size of this array is also the answer of `getMaxLightCount`. An index of 8 or more
        // throws `std::out_of_range`.
        std::array<KV3D::CLight, 8> Lights;
        // Apart from the lights themselves, so a light may be set while it is off and keeps its
        // values when switched off.
        std::array<bool, 8> LightEnabled{};
        KVMISC::CRGBA Ambient;
        // Set together with the light below, and not counted among `Lights`.
        bool LightMapLightEnabled = false;
        KV3D::CLight LightMapLight;
        KVMISC::CRGBA PerPixelDiffuse;
        KVMISC::CRGBA PerPixelSpecular;
        float PerPixelShininess = 0;

        // Null while no program is current. A program gets here only after it has compiled.
        KV3D::CVertexProgram *Program = nullptr;
        // Holds only the constants that were set, so a test can tell a zero from one never given.
        // A change of program does not empty it.
        std::map<uint32, KVMISC::CVector4> Constants;

        /// By stage, row by row.
        std::map<uint32, std::array<float, 4>> Operator8Matrices;
        std::map<uint32, std::array<float, 4>> OffsetMatrices;
    };

    enum TBuffer
    {
        ColorBuffer,
        DepthBuffer,
        StencilBuffer
    };

    // `Color` has a meaning only for the colour buffer; the other two leave it at its default and
    // use `Value`.
    struct CClear
    {
        TBuffer Buffer = ColorBuffer;
        KVMISC::CRGBA Color;
        /// Of depth or stencil.
        float Value = 0;
    };

    /// A copy that `copyTargetToTexture` or `copyTextureRect` was asked for, refused or not.
    struct CCopy
    {
        /// Null for the current target.
        KV3D::ITexture *Source = nullptr;
        KVMISC::CIntRect SourceRect;
        KV3D::ITexture *Destination = nullptr;
        // The same size as the source for `copyTargetToTexture`; `copyTextureRect` stores the
        // rectangle it was given.
        KVMISC::CIntRect DestinationRect;
        // Stays 0 for `copyTextureRect`, which takes no level.
        uint32 MipLevel = 0;
        // False when `Caps.RefuseCopies` was on at the time of the call.
        bool Done = false;
    };

    // One accepted draw call as it was at that moment. State, material and vertex values are
    // copies, so later setters or changes to the buffer do not reach them.
    struct CDraw
    {
        /// 1 for points, 2 for lines, 3 for triangles, 4 for quads.
        uint32 VerticesEach = 0;
        // The material applied last, which for `drawIndexedTrianglesBare` comes from an earlier
        // call.
        KV3D::CMaterial Material;
        // The name and not a pointer, so the entry stays readable when the buffer is gone.
        std::string BufferName;
        CState State;

        /// One element for each corner drawn; a list is empty when the buffer lacks that value.
        std::vector<uint32> Indexes;
        /// In model space.
        std::vector<KVMISC::CVector> Positions;
        std::vector<KVMISC::CVector> Normals;
        std::vector<KVMISC::CUV> UVs;
        /// The second set of texture coordinates.
        std::vector<KVMISC::CUV> UVs1;
        // The four bytes as they lie in the buffer; they are not reordered for `Caps.ColorFormat`.
        std::vector<KVMISC::CRGBA> Colors;

        // Divides without rest because whole primitives are recorded: 36 corners with 3 each are
        // 12. `VerticesEach` must not be 0, as it is in an entry that nobody filled.
        uint32 getPrimitiveCount() const { return static_cast<uint32>(Indexes.size() / VerticesEach); }
    };

    /// What the queries answer. Tests change these.
    struct CCapabilities
    {
        // Width and height of the display; `setMode` and `setDisplay` overwrite them.
        uint32 Width = 640;
        uint32 Height = 480;
        // Also the answer for both numbers of stage constants.
        uint32 TextureStages = 4;
        bool DeviceLost = false;
        // Off by default, so a test of vertex programs has to turn it on before anything compiles.
        bool VertexPrograms = false;
        bool ConstantsPerProgram = false;
        bool PerPixelLighting = false;
        bool Operator7 = true;
        bool Operator8 = true;
        /// The stages where `Operator8` works, one bit each, when `Operator8` is on.
        uint32 Operator8Stages = 0xFFFFFFFF;
        /// The texture addressing modes supported, one bit each.
        uint32 AddressingModes = 0xFFFFFFFF;
        bool Operator9 = true;
        bool BlendConstant = true;
        // When off, the largest hardware vertex count is 0 too.
        bool HardwareBuffers = true;
        bool VolatileBuffers = true;
        // When off, `newOcclusionQuery` returns null.
        bool OcclusionQueries = true;
        bool CloudShader = false;
        bool TextureRectangles = false;
        /// Both kinds of copy answer false.
        bool RefuseCopies = false;
        // Empty at first; `getDisplayModes` then succeeds with an empty list.
        std::vector<KV3D::CScreenMode> DisplayModes;
        /// The result of every occlusion query, by the time it ends.
        uint32 VisibleSamples = 1;
        KV3D::CVertexBuffer::TVertexColorFormat ColorFormat = KV3D::CVertexBuffer::RGBA;
        // Read each time a buffer is made current.
        KV3D::CVertexBuffer::TLocation BufferLocation = KV3D::CVertexBuffer::RAMResident;
    };

    ~CRecordingDriver() override;

    /// Over all of `Draws`.
    uint32 countTriangles() const { return countPrimitives().Triangles; }

    // Read at each call, so a test may change it between two draws.
    CCapabilities Caps;
    // What the next draw will copy. Nothing resets it between frames.
    CState State;
    /// Only the test empties these.
    std::vector<CDraw> Draws;
    // Colour clears only, without their place among the others.
    std::vector<KVMISC::CRGBA> Clears;
    /// Every clear, of whichever buffer, in order.
    std::vector<CClear> ClearSequence;
    // Holds refused copies too, so check `Done` before counting them as carried out.
    std::vector<CCopy> Copies;
    /// Each call to `setRenderTarget`, as the state it left.
    std::vector<CState> TargetChanges;
    /// Tests bump it to play a driver that made its resources again.
    uint32 ResetCounter = 0;
    /// The share name, or else the class name, for each texture or rectangle that was uploaded.
    std::vector<std::string> Uploads;
    // Goes up with each query handed out and down when one is freed; 0 at the end of a test means
    // that none was left behind.
    uint32 LiveQueries = 0;

    bool init(std::uintptr_t = 0, TExitCallback = nullptr) override { return true; }
    bool setDisplay(std::uintptr_t, const KV3D::CScreenMode &mode, bool = true, bool = true) override
    {
        // The window handle and both flags are ignored; only the size in the mode has an effect.
        return setMode(mode);
    }
    bool setMode(const KV3D::CScreenMode &mode) override;
    bool activate() override { return true; }
    bool isActive() const override { return true; }
    bool isDeviceLost() const override { return Caps.DeviceLost; }
    uint32 getResetCounter() const override { return ResetCounter; }
    KVMISC::IEventEmitter *getEventEmitter() override { return &_Emitter; }
    void getWindowSize(uint32 &width, uint32 &height) const override;
    bool getDisplayModes(std::vector<KV3D::CScreenMode> &modes) override;
    bool getCurrentDisplayMode(KV3D::CScreenMode &mode) override;

    void clearColorBuffer(KVMISC::CRGBA color) override;
    // Depth and stencil clears appear in `ClearSequence` only, never in `Clears`.
    void clearDepthBuffer(float depth = 1) override { ClearSequence.push_back({DepthBuffer, {}, depth}); }
    void clearStencilBuffer(float stencil = 0) override { ClearSequence.push_back({StencilBuffer, {}, stencil}); }
    void setColorWriteMask(bool r, bool g, bool b, bool a) override { State.ColorMask = {r, g, b, a}; }
    std::array<bool, 4> getColorWriteMask() const override { return State.ColorMask; }
    void setScissor(const KV3D::CScissorRect &scissor) override { State.Scissor = scissor; }
    KV3D::CScissorRect getScissor() const override { return State.Scissor; }
    bool setRenderTarget(KV3D::ITexture *texture, uint32 = 0, uint32 = 0, uint32 = 0, uint32 = 0, uint32 = 0,
                         uint32 = 0) override;
    KV3D::ITexture *getRenderTarget() const override { return State.RenderTarget; }
    CRenderTargetArea getRenderTargetArea() const override
    {
        // The corner was stored as signed numbers and is cast back, so the caller gets what it
        // gave to `setRenderTarget`.
        const KVMISC::CIntRect &rect = State.TargetRect;
        return {State.RenderTarget, uint32(rect.X),       uint32(rect.Y),      rect.Width,
                rect.Height,        State.TargetMipLevel, State.TargetCubeFace};
    }
    void getBuffer(KVMISC::CBitmap &bitmap) override;
    void getColorBufferPart(KVMISC::CBitmap &bitmap, const KVMISC::CIntRect &rect) override;
    /// Depths of 1, the size of the display.
    void getDepthBuffer(std::vector<float> &depths) override;
    void getDepthBufferPart(std::vector<float> &depths, const KVMISC::CIntRect &rect) override;
    bool copyTargetToTexture(KV3D::ITexture &texture, uint32 offsetX, uint32 offsetY, uint32 x, uint32 y, uint32 width,
                             uint32 height, uint32 mipLevel = 0) override;
    bool copyTextureRect(KV3D::ITexture &source, const KVMISC::CIntRect &sourceRect, KV3D::ITexture &destination,
                         const KVMISC::CIntRect &destinationRect) override;
    bool swapBuffers() override;
    uint64 getFrameCounter() const override { return _FrameCounter; }
    // Both results are equal, since nothing is culled between what comes in and what goes out.
    // They cover the draws since the last `swapBuffers`.
    void getRenderedPrimitiveCounts(KV3D::CPrimitiveCounts &in, KV3D::CPrimitiveCounts &out) const override
    {
        in = out = _FrameCounts;
    }

    bool hasDriverTexture(const KV3D::ITexture &texture) override { return findSharedTexture(texture) != nullptr; }
    bool prepareTexture(KV3D::ITexture &texture) override;
    bool prepareTexture(KV3D::ITexture &texture, bool upload, bool &allUploaded, bool recreateShared = false) override;
    bool uploadTextureRect(KV3D::ITexture &texture, const KVMISC::CIntRect &rect, uint32 mipLevel) override;
    bool uploadCubeFaceRect(KV3D::ITexture &texture, const KVMISC::CIntRect &rect, uint32 mipLevel,
                            uint32 cubeFace) override;
    void swapTextureHandle(KV3D::ITexture &first, KV3D::ITexture &second) override;
    uint32 getTextureIdentifier(const KV3D::ITexture &texture) const override;
    // One answer for all textures, whatever their size.
    bool isTextureRectangle(const KV3D::ITexture &) const override { return Caps.TextureRectangles; }

    void setFrustumProjection(float left, float right, float bottom, float top, float znear, float zfar,
                              bool perspective = true) override
    {
        State.Frustum.init(left, right, bottom, top, znear, zfar, perspective);
    }
    void setFrustumMatrix(const KVMISC::CMatrix &matrix) override { State.FrustumMatrix = matrix; }
    KVMISC::CMatrix getFrustumMatrix() const override { return State.FrustumMatrix; }
    void setDepthRange(float znear, float zfar) override
    {
        State.DepthNear = znear;
        State.DepthFar = zfar;
    }
    void getDepthRange(float &znear, float &zfar) const override
    {
        znear = State.DepthNear;
        zfar = State.DepthFar;
    }
    void setViewMatrix(const KVMISC::CMatrix &matrix) override { State.View = matrix; }
    void setViewMatrixWithCamera(const KVMISC::CMatrix &view, const KVMISC::CVector &) override { State.View = view; }
    KVMISC::CMatrix getViewMatrix() const override { return State.View; }
    void setModelMatrix(const KVMISC::CMatrix &matrix) override { State.Model = matrix; }
    void setViewport(const KV3D::CViewRect &viewport) override { State.Viewport = viewport; }
    KV3D::CViewRect getViewport() const override { return State.Viewport; }

    bool activeVertexBuffer(KV3D::CVertexBuffer &buffer) override;
    bool setIndexBuffer(KV3D::CIndexBuffer &buffer) override;
    bool applyMaterial(KV3D::CMaterial &material) override;
    // `at` throws for a stage that does not exist, where `[]` would write outside the array.
    void mapTextureStageToUV(uint32 stage, uint32 uvSet) override { State.StageUVSets.at(stage) = uvSet; }
    bool drawIndexedLines(KV3D::CMaterial &material, uint32 first, uint32 count) override
    {
        // The material comes first, because the record copies the one applied last. From index 4,
        // three lines read the indexes 4 to 9.
        return applyMaterial(material) && recordIndexed(2, first, count);
    }
    bool drawIndexedTriangles(KV3D::CMaterial &material, uint32 first, uint32 count) override
    {
        return applyMaterial(material) && recordIndexed(3, first, count);
    }
    // Takes no material, so a test must have applied one before if it looks at the recorded one.
    bool drawIndexedTrianglesBare(uint32 first, uint32 count) override { return recordIndexed(3, first, count); }
    bool drawPoints(KV3D::CMaterial &material, uint32 first, uint32 count) override
    {
        // Needs no index buffer: `first` is a vertex number here, not a place among the indexes.
        return applyMaterial(material) && recordConsecutive(1, first, count);
    }
    bool drawTriangles(KV3D::CMaterial &material, uint32 first, uint32 count) override
    {
        return applyMaterial(material) && recordConsecutive(3, first, count);
    }
    bool drawQuads(KV3D::CMaterial &material, uint32 first, uint32 count) override
    {
        // Two quads from vertex 0 take the vertices 0 to 7.
        return applyMaterial(material) && recordConsecutive(4, first, count);
    }
    // Only sets a flag, which lets a test tell the draws inside the batch from the others.
    void beginSpecularBatch() override { State.InSpecularBatch = true; }
    void endSpecularBatch() override { State.InSpecularBatch = false; }

    void setPolygonSmoothing(bool on) override { State.PolygonSmoothing = on; }
    void setCullMode(TCullMode mode) override { State.Cull = mode; }
    TCullMode getCullMode() const override { return State.Cull; }
    void setBlendConstant(KVMISC::CRGBA color) override { State.BlendConstant = color; }
    void setSkinRenderFlag(bool on) override { State.SkinRenderFlag = on; }
    bool getSkinRenderFlag() const override { return State.SkinRenderFlag; }

    bool isFogEnabled() const override { return State.Fog; }
    void enableFog(bool on) override { State.Fog = on; }
    void setupFog(float start, float end, KVMISC::CRGBA color) override;
    float getFogStart() const override { return State.FogStart; }
    float getFogEnd() const override { return State.FogEnd; }
    KVMISC::CRGBA getFogColor() const override { return State.FogColor; }
    uint32 getMaxLightCount() const override { return static_cast<uint32>(State.Lights.size()); }
    void setLight(uint32 index, const KV3D::CLight &light) override { State.Lights.at(index) = light; }
    void enableLight(uint32 index, bool on = true) override { State.LightEnabled.at(index) = on; }
    void setAmbientColor(KVMISC::CRGBA color) override { State.Ambient = color; }
    void setDynamicLightForLightMaps(bool on, const KV3D::CLight &light) override;
    void setPerPixelLightColors(KVMISC::CRGBA diffuse, KVMISC::CRGBA specular, float shininess) override;

    bool supportVertexProgram(uint32 profile) const override;
    // Follows the same switch as `supportVertexProgram`, so the two never contradict each other
    // for the supported profile.
    bool shouldAvoidVertexPrograms() const override { return !Caps.VertexPrograms; }
    bool keepsConstantsPerProgram() const override { return Caps.ConstantsPerProgram; }
    bool compileVertexProgram(KV3D::CVertexProgram *program) override;
    bool activeVertexProgram(KV3D::CVertexProgram *program) override;
    // Accepts only null, which switches the program off; a real one is turned down, and so it is
    // for the third.
    bool activeSecondProgram(KV3D::IProgram *program) override { return !program; }
    bool activeThirdProgram(KV3D::IProgram *program) override { return !program; }
    void setProgramConstantArray(TProgramKind kind, uint32 firstIndex, uint32 count, const float *values) override;
    /// These two only mark their constants as set, with zeros.
    void setUniformMatrix(TProgramKind kind, uint32 index, TMatrixKind, TMatrixTransform) override;
    void setUniformFog(TProgramKind kind, uint32 index) override { setProgramConstant(kind, index, 0.f); }

    bool supportOcclusionQuery() const override { return Caps.OcclusionQueries; }
    KV3D::IOcclusionQueryObject *newOcclusionQuery() override;
    void freeOcclusionQuery(KV3D::IOcclusionQueryObject *query) override;

    uint32 getTextureStageCount() const override { return Caps.TextureStages; }
    void getStageConstantCount(uint32 &lit, uint32 &unlit) const override { lit = unlit = Caps.TextureStages; }
    bool supportNonPowerOfTwoTextures() const override { return false; }
    bool supportPerPixelLighting(bool) const override { return Caps.PerPixelLighting; }
    bool supportTexEnvOperator7() const override { return Caps.Operator7; }
    bool supportTexEnvOperator8() const override { return Caps.Operator8; }
    bool supportTexEnvOperator8AtStage(uint32 stage) const override
    {
        // The limit of 32 keeps the shift defined, as the mask has 32 bits. With `Operator8Stages`
        // = 5, the stages 0 and 2 answer true and stage 1 false.
        return Caps.Operator8 && stage < 32 && (Caps.Operator8Stages >> stage & 1) != 0;
    }
    void setTexEnvOperator8Matrix(uint32 stage, const std::array<float, 4> &matrix) override
    {
        State.Operator8Matrices[stage] = matrix;
    }
    // Works as the stage mask above does: bit number `mode` decides, and modes from 32 on are not
    // supported.
    bool supportTextureAddrMode(uint8 mode) const override { return mode < 32 && (Caps.AddressingModes >> mode & 1); }
    void setTextureOffsetMatrix(uint32 stage, const std::array<float, 4> &matrix) override
    {
        State.OffsetMatrices[stage] = matrix;
    }
    bool supportTexEnvOperator9() const override { return Caps.Operator9; }
    bool hasBlendConstantColor() const override { return Caps.BlendConstant; }
    bool supportsTwoTextureCloudShader() const override { return Caps.CloudShader; }
    KV3D::CVertexBuffer::TVertexColorFormat getVertexColorFormat() const override { return Caps.ColorFormat; }
    bool supportHardwareVertexBuffers() const override { return Caps.HardwareBuffers; }
    // Gives 1048576 vertices when hardware buffers are on.
    uint32 getMaxHardwareVertexCount() const override { return Caps.HardwareBuffers ? 1 << 20 : 0; }
    bool prefersRamVertexBuffers() const override { return false; }
    bool supportVolatileVertexBuffers() const override { return Caps.VolatileBuffers; }

private:
    CSilentEmitter _Emitter;
    KV3D::CPrimitiveCounts countPrimitives() const;
    bool recordIndexed(uint32 verticesEach, uint32 firstIndex, uint32 count);
    bool recordConsecutive(uint32 verticesEach, uint32 firstVertex, uint32 count);
    bool record(uint32 verticesEach, std::vector<uint32> indexes);

    // Weak, so the driver does not keep the buffer's copy alive. When that copy goes, this turns
    // null and the next draw fails the test instead of reading old memory.
    KVMISC::CWeakRefPtr<KV3D::IVBDrvInfos> _Vertices;
    // Weak for the same reason; only indexed draws look at it.
    KVMISC::CWeakRefPtr<KV3D::IIBDrvInfos> _Indexes;
    KV3D::CMaterial _Material;
    // Starts again at each `swapBuffers`, unlike the count over `Draws`.
    KV3D::CPrimitiveCounts _FrameCounts;
    // The number of swaps so far, so it is 0 during the first frame.
    uint64 _FrameCounter = 0;
    // Raised before use, so the first upload gets 1, and 0 is left to mean a texture without an
    // upload.
    uint32 _LastTextureId = 0;
};

} // namespace KVTEST
