#pragma once

#include "wyx/3d/driver/driver_infos.h"
#include "wyx/3d/driver/screen_mode.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/driver/view_rect.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/runtime/mutex.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace KVMISC
{
class CBitmap;
class CIntRect;
class IEventEmitter;
} // namespace KVMISC

namespace KV3D
{

class CLight;
class CMaterial;
class CVertexProgram;
class IOcclusionQueryObject;
class IProgram;

/// Primitives drawn since the last presented frame.
struct CPrimitiveCounts
{
    uint32 Points = 0;
    uint32 Lines = 0;
    uint32 Triangles = 0;
    uint32 Quads = 0;
};

/// The run-time 3D driver; see CDRU for loading one. Its life is `init`, `setDisplay`, `activate`, frames, `release`.
/// Every setting holds until it is changed. One thread uses a driver.
class IDriver : public KVMISC::CRefCount
{
public:
    /// A driver library must be built for exactly this version.
    static constexpr uint32 InterfaceVersion = 109;

    enum TMessageBoxId
    {
        okId,
        yesId,
        noId,
        abortId,
        retryId,
        cancelId,
        ignoreId,
        idCount
    };

    enum TMessageBoxType
    {
        okType,
        okCancelType,
        yesNoType,
        abortRetryIgnoreType,
        yesNoCancelType,
        retryCancelType,
        typeCount
    };

    enum TMessageBoxIcon
    {
        noIcon,
        waitIcon,
        questionIcon,
        attentionIcon,
        plainIcon,
        warningIcon,
        errorIcon,
        informationIcon,
        stopIcon,
        iconCount
    };

    enum TPolygonMode
    {
        Filled,
        Line,
        Point
    };

    /// Which winding faces the camera: 0 counter-clockwise, 1 clockwise.
    enum TCullMode
    {
        CCW,
        CW
    };

    enum TProgramKind
    {
        VertexProgram,
        SecondProgram,
        ThirdProgram
    };

    enum TMatrixKind
    {
        ModelView,
        Projection,
        ModelViewProjection
    };

    enum TMatrixTransform
    {
        Identity,
        Inverse,
        Transpose,
        InverseTranspose
    };

    using TExitCallback = void (*)();

    IDriver() = default;
    IDriver(const IDriver &) = delete;
    /// An implementation calls `release` first.
    ~IDriver() override;

    // Life cycle and display

    virtual bool init(std::uintptr_t windowIcon = 0, TExitCallback exitCallback = nullptr) = 0;
    /// Deletes the driver's side of every resource. Overrides call it.
    virtual bool release();
    /// `window` is a parent window, or 0.
    virtual bool setDisplay(std::uintptr_t window, const CScreenMode &mode, bool show = true,
                            bool resizeable = true) = 0;
    virtual bool setMode(const CScreenMode &mode) = 0;
    virtual bool activate() = 0;
    /// False once the window is closed; focus plays no part.
    virtual bool isActive() const = 0;
    virtual bool isDeviceLost() const = 0;
    /// Changes whenever the driver made its side of the resources again, which then lost their pixels.
    virtual uint32 getResetCounter() const = 0;
    virtual KVMISC::IEventEmitter *getEventEmitter() = 0;
    virtual void getWindowSize(uint32 &width, uint32 &height) const = 0;
    /// Replaces `modes` with those of the display; false when they cannot be known.
    virtual bool getDisplayModes(std::vector<CScreenMode> &modes) = 0;
    /// The mode of the display the window is on; false, leaving `mode` alone, when none is open.
    virtual bool getCurrentDisplayMode(CScreenMode &mode) = 0;
    /// Asks on the console. At the end of input the answer is the one that declines.
    virtual TMessageBoxId systemMessageBox(const char *message, const char *title, TMessageBoxType type = okType,
                                           TMessageBoxIcon icon = noIcon);

    // Frame buffer

    /// Clears keep within the scissor.
    virtual void clearColorBuffer(KVMISC::CRGBA color) = 0;
    virtual void clearDepthBuffer(float depth = 1) = 0;
    virtual void clearStencilBuffer(float stencil = 0) = 0;
    virtual void setColorWriteMask(bool red, bool green, bool blue, bool alpha) = 0;
    /// Red, green, blue and alpha.
    virtual std::array<bool, 4> getColorWriteMask() const = 0;
    virtual void setScissor(const CScissorRect &scissor) = 0;
    virtual CScissorRect getScissor() const = 0;
    /// Null draws to the display. Only the given region changes, and a size of 0 reaches to the texture's edge;
    /// viewport and scissor are fractions of the whole texture all the same. The bottom of the picture lands at v = 0.
    virtual bool setRenderTarget(ITexture *texture, uint32 x = 0, uint32 y = 0, uint32 width = 0, uint32 height = 0,
                                 uint32 mipLevel = 0, uint32 cubeFace = 0) = 0;
    virtual ITexture *getRenderTarget() const = 0;
    /// What `setRenderTarget` was last given, so that drawing can be put back on the same face and region; all 0 and
    /// no texture on the display.
    struct CRenderTargetArea
    {
        ITexture *Texture = nullptr;
        uint32 X = 0;
        uint32 Y = 0;
        uint32 Width = 0;
        uint32 Height = 0;
        uint32 MipLevel = 0;
        uint32 CubeFace = 0;
    };
    virtual CRenderTargetArea getRenderTargetArea() const = 0;
    bool restoreRenderTarget(const CRenderTargetArea &area)
    {
        return setRenderTarget(area.Texture, area.X, area.Y, area.Width, area.Height, area.MipLevel, area.CubeFace);
    }
    /// Copies the colour buffer, top row first.
    virtual void getBuffer(KVMISC::CBitmap &bitmap) = 0;
    /// A rectangle of what `getBuffer` gives, in its pixels from the top left; clipped to the target.
    virtual void getColorBufferPart(KVMISC::CBitmap &bitmap, const KVMISC::CIntRect &rect) = 0;
    /// The depths of the target in [0, 1], top row first, like the colours.
    virtual void getDepthBuffer(std::vector<float> &depths) = 0;
    virtual void getDepthBufferPart(std::vector<float> &depths, const KVMISC::CIntRect &rect) = 0;
    /// Copies a rectangle of the current target, in its pixels from the bottom left, to `offsetX`, `offsetY` of a level
    /// of `texture`, in its texels from v = 0. False where the driver cannot, and `texture` is left alone.
    virtual bool copyTargetToTexture(ITexture &texture, uint32 offsetX, uint32 offsetY, uint32 x, uint32 y,
                                     uint32 width, uint32 height, uint32 mipLevel = 0) = 0;
    /// Texels from v = 0, scaled when the sizes differ. False where the driver cannot, and `destination` is left alone.
    virtual bool copyTextureRect(ITexture &source, const KVMISC::CIntRect &sourceRect, ITexture &destination,
                                 const KVMISC::CIntRect &destinationRect) = 0;
    virtual bool swapBuffers() = 0;
    /// Grows by one at each `swapBuffers`.
    virtual uint64 getFrameCounter() const = 0;
    /// What was asked for, and what that became once materials of several passes were counted for each.
    virtual void getRenderedPrimitiveCounts(CPrimitiveCounts &in, CPrimitiveCounts &out) const = 0;

    // Textures

    /// Whether an upload exists under the texture's share key. The loading thread may call it.
    virtual bool hasDriverTexture(const ITexture &texture) = 0;
    /// Generates and uploads whatever has changed.
    virtual bool prepareTexture(ITexture &texture) = 0;
    /// Without `upload` only the storage is made, for the two operations below to fill unless `allUploaded` comes back
    /// true. `recreateShared` makes a touched texture replace the pixels of an existing shared upload.
    virtual bool prepareTexture(ITexture &texture, bool upload, bool &allUploaded, bool recreateShared = false) = 0;
    virtual bool uploadTextureRect(ITexture &texture, const KVMISC::CIntRect &rect, uint32 mipLevel) = 0;
    virtual bool uploadCubeFaceRect(ITexture &texture, const KVMISC::CIntRect &rect, uint32 mipLevel,
                                    uint32 cubeFace) = 0;
    /// Exchanges the pixels behind two textures, for all who share them.
    virtual void swapTextureHandle(ITexture &first, ITexture &second) = 0;
    /// Equal for textures that share an upload; 0 without one.
    virtual uint32 getTextureIdentifier(const ITexture &texture) const = 0;
    /// Whether the texture is addressed in texels rather than in [0, 1].
    virtual bool isTextureRectangle(const ITexture &texture) const = 0;

    /// Textures that support sharing have one upload for each key.
    static std::string buildTextureShareKey(const ITexture &texture);
    /// Unlinks every texture that uses the upload under this one's key. False when there is none.
    bool dropSharedTexture(const ITexture &texture);
    /// Replaces `result` with the lines of a report on video memory.
    void profileTextureUsage(std::vector<std::string> &result) const;

    // Matrices. Camera space has x to the right, y forward and z up.

    virtual void setFrustumProjection(float left, float right, float bottom, float top, float znear, float zfar,
                                      bool perspective = true) = 0;
    /// From camera space to clip space; it replaces the frustum until the next `setFrustumProjection`.
    virtual void setFrustumMatrix(const KVMISC::CMatrix &matrix) = 0;
    virtual KVMISC::CMatrix getFrustumMatrix() const = 0;
    /// The part of the depth buffer that [near, far] of the frustum maps to; both in [0, 1].
    virtual void setDepthRange(float znear, float zfar) = 0;
    virtual void getDepthRange(float &znear, float &zfar) const = 0;
    virtual void setViewMatrix(const KVMISC::CMatrix &matrix) = 0;
    /// The same view; knowing the camera's position lets the driver keep precision far from the origin.
    virtual void setViewMatrixWithCamera(const KVMISC::CMatrix &matrix, const KVMISC::CVector &cameraPosition) = 0;
    virtual KVMISC::CMatrix getViewMatrix() const = 0;
    virtual void setModelMatrix(const KVMISC::CMatrix &matrix) = 0;
    virtual void setViewport(const CViewRect &viewport) = 0;
    virtual CViewRect getViewport() const = 0;

    // Drawing. A buffer that was changed must be made current again.

    virtual bool activeVertexBuffer(CVertexBuffer &buffer) = 0;
    virtual bool setIndexBuffer(CIndexBuffer &buffer) = 0;
    virtual bool applyMaterial(CMaterial &material) = 0;
    /// Feeds a stage from another set of texture coordinates, until the next call for that stage.
    virtual void mapTextureStageToUV(uint32 stage, uint32 uvSet) = 0;

    virtual bool drawIndexedLines(CMaterial &material, uint32 firstIndex, uint32 lineCount) = 0;
    virtual bool drawIndexedTriangles(CMaterial &material, uint32 firstIndex, uint32 triangleCount) = 0;
    /// With the material last applied.
    virtual bool drawIndexedTrianglesBare(uint32 firstIndex, uint32 triangleCount) = 0;
    /// These three take consecutive vertices and no index buffer.
    virtual bool drawPoints(CMaterial &material, uint32 firstVertex, uint32 pointCount) = 0;
    virtual bool drawTriangles(CMaterial &material, uint32 firstVertex, uint32 triangleCount) = 0;
    virtual bool drawQuads(CMaterial &material, uint32 firstVertex, uint32 quadCount) = 0;

    /// Bracket a run of draws with specular materials.
    virtual void beginSpecularBatch() = 0;
    virtual void endSpecularBatch() = 0;

    // Render state

    /// Overrides call it.
    virtual void setPolygonMode(TPolygonMode mode) { _PolygonMode = mode; }
    TPolygonMode getPolygonMode() const { return _PolygonMode; }
    virtual void setPolygonSmoothing(bool on) = 0;
    virtual void setCullMode(TCullMode mode) = 0;
    virtual TCullMode getCullMode() const = 0;
    virtual void setBlendConstant(KVMISC::CRGBA color) = 0;
    /// On while skins are drawn, whose normals must be normalised again.
    virtual void setSkinRenderFlag(bool on) = 0;
    virtual bool getSkinRenderFlag() const = 0;
    /// Stored for implementations to read.
    void setOptionFlag(bool on) { _OptionFlag = on; }

    // Fog and lights

    virtual bool isFogEnabled() const = 0;
    virtual void enableFog(bool on) = 0;
    virtual void setupFog(float start, float end, KVMISC::CRGBA color) = 0;
    virtual float getFogStart() const = 0;
    virtual float getFogEnd() const = 0;
    virtual KVMISC::CRGBA getFogColor() const = 0;

    virtual uint32 getMaxLightCount() const = 0;
    virtual void setLight(uint32 index, const CLight &light) = 0;
    virtual void enableLight(uint32 index, bool on = true) = 0;
    virtual void setAmbientColor(KVMISC::CRGBA color) = 0;
    virtual void setDynamicLightForLightMaps(bool on, const CLight &light) = 0;
    virtual void setPerPixelLightColors(KVMISC::CRGBA diffuse, KVMISC::CRGBA specular, float shininess) = 0;

    // GPU programs

    virtual bool supportVertexProgram(uint32 profile) const = 0;
    /// True where programs are slower than the callers' own software paths.
    virtual bool shouldAvoidVertexPrograms() const = 0;
    /// False when all programs see one set of constants.
    virtual bool keepsConstantsPerProgram() const = 0;
    virtual bool compileVertexProgram(CVertexProgram *program) = 0;
    /// Compiles first if need be. Null returns to the fixed pipeline.
    virtual bool activeVertexProgram(CVertexProgram *program) = 0;
    virtual bool activeSecondProgram(IProgram *program) = 0;
    virtual bool activeThirdProgram(IProgram *program) = 0;

    /// Four floats a constant.
    virtual void setProgramConstantArray(TProgramKind kind, uint32 firstIndex, uint32 count, const float *values) = 0;
    void setProgramConstant(TProgramKind kind, uint32 index, float x, float y = 0, float z = 0, float w = 0);
    void setProgramConstant(TProgramKind kind, uint32 index, const KVMISC::CVector &vector, float w = 0);
    void setProgramConstant(TProgramKind kind, uint32 index, const KVMISC::CColorF &color);
    /// Fills four constants with the rows of one of the current matrices.
    virtual void setUniformMatrix(TProgramKind kind, uint32 index, TMatrixKind matrix, TMatrixTransform transform) = 0;
    /// The row whose product with a position gives its fog coordinate.
    virtual void setUniformFog(TProgramKind kind, uint32 index) = 0;

    // Occlusion queries

    virtual bool supportOcclusionQuery() const = 0;
    /// May be null.
    virtual IOcclusionQueryObject *newOcclusionQuery() = 0;
    virtual void freeOcclusionQuery(IOcclusionQueryObject *query) = 0;

    // Capabilities

    virtual uint32 getTextureStageCount() const = 0;
    /// How many stages can have a constant colour of their own.
    virtual void getStageConstantCount(uint32 &lit, uint32 &unlit) const = 0;
    virtual bool supportNonPowerOfTwoTextures() const = 0;
    virtual bool supportPerPixelLighting(bool specular) const = 0;
    virtual bool supportTexEnvOperator7() const = 0;
    virtual bool supportTexEnvOperator8() const = 0;
    virtual bool supportTexEnvOperator8AtStage(uint32 stage) const = 0;
    /// The 2 x 2 matrix, row by row, that `Operator8` at `stage` applies to the offsets it reads from its texture.
    virtual void setTexEnvOperator8Matrix(uint32 stage, const std::array<float, 4> &matrix) = 0;
    /// Whether materials may give a stage this mode of `CMaterial::setTexAddressingMode`.
    virtual bool supportTextureAddrMode(uint8 mode) const = 0;
    /// The 2 x 2 matrix, row by row, by which the offset addressing mode of `stage` scales the offsets it reads from
    /// the stage before.
    virtual void setTextureOffsetMatrix(uint32 stage, const std::array<float, 4> &matrix) = 0;
    virtual bool supportTexEnvOperator9() const = 0;
    virtual bool hasBlendConstantColor() const = 0;
    /// Whether materials may use the shader that mixes the alphas of two stages by the vertex alpha.
    virtual bool supportsTwoTextureCloudShader() const = 0;
    virtual CVertexBuffer::TVertexColorFormat getVertexColorFormat() const = 0;
    virtual bool supportHardwareVertexBuffers() const = 0;
    virtual uint32 getMaxHardwareVertexCount() const = 0;
    /// True where hardware buffers exist but are too slow to refill.
    virtual bool prefersRamVertexBuffers() const = 0;
    virtual bool supportVolatileVertexBuffers() const = 0;

protected:
    /// Links `texture` to the upload under its share key. Where there is none, or it does not share and has none yet,
    /// takes a new one from `create` and returns true.
    bool linkTexture(ITexture &texture, const std::function<ITextureDrvInfos *()> &create);
    /// Null for a texture that does not share or whose key has no upload.
    ITextureDrvInfos *findSharedTexture(const ITexture &texture);
    bool getOptionFlag() const { return _OptionFlag; }

private:
    friend class CTextureDrvLink;
    friend class IIBDrvInfos;
    friend class IMaterialDrvInfos;
    friend class IProgramDrvInfos;
    friend class ITextureDrvInfos;
    friend class IVBDrvInfos;

    void unlinkTextureDrvInfos(ITextureDrvInfos::TMap::iterator position);
    void unlinkTextureDrvLink(CTextureDrvLink::TList::iterator position) { _TexDrvShares.erase(position); }
    void unlinkMatDrvInfos(IMaterialDrvInfos::TList::iterator position) { _MatDrvInfos.erase(position); }
    void unlinkVBDrvInfos(IVBDrvInfos::TList::iterator position) { _VBDrvInfos.erase(position); }
    void unlinkIBDrvInfos(IIBDrvInfos::TList::iterator position) { _IBDrvInfos.erase(position); }
    void unlinkGPUPrgDrvInfos(IProgramDrvInfos::TList::iterator position) { _GPUPrgDrvInfos.erase(position); }

    KVMISC::CLockedValue<ITextureDrvInfos::TMap> _SyncTexDrvInfos{"IDriver::_SyncTexDrvInfos"};
    CTextureDrvLink::TList _TexDrvShares;
    IMaterialDrvInfos::TList _MatDrvInfos;
    IVBDrvInfos::TList _VBDrvInfos;
    IIBDrvInfos::TList _IBDrvInfos;
    IProgramDrvInfos::TList _GPUPrgDrvInfos;
    TPolygonMode _PolygonMode = Filled;
    bool _OptionFlag = false;
};

} // namespace KV3D
