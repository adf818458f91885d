#pragma once

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/frustum.h"
#include "wyx/3d/driver/view_rect.h"
#include "wyx/3d/user/primitives.h"
#include "wyx/3d/user/u_material.h"
#include "wyx/3d/user/u_transformable.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/event/event_listener_async.h"
#include "wyx/misc/event/event_server.h"
#include "wyx/misc/math/int_rect.h"

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace KV3D
{

class CLight;
class U3dMouseListener;
class UAnimationSet;
class UScene;
class UShapeBank;
class UTextContext;
class UTexture;
class UTextureFile;
class UTextureMem;
class UWaterEnvMap;

/// The face of the 3D library for an application: a window, frames, immediate drawing, and the scenes, texts,
/// textures and animation sets that it makes and owns. Made by `createDriver`; one thread uses it.
class UDriver
{
public:
    enum TDriverKind
    {
        Direct3D,
        OpenGL,
        OpenGLES
    };

    using TPolygonMode = IDriver::TPolygonMode;
    using TMessageBoxId = IDriver::TMessageBoxId;
    using TMessageBoxType = IDriver::TMessageBoxType;
    using TMessageBoxIcon = IDriver::TMessageBoxIcon;
    using TExitCallback = IDriver::TExitCallback;

    /// A display mode as the application asks for it.
    struct CDisplayMode
    {
        bool Windowed = false;
        uint16 Width = 0;
        uint16 Height = 0;
        uint8 Depth = 0;
        uint32 Frequency = 0;
        sint8 AntiAlias = -1;

        CDisplayMode() = default;
        CDisplayMode(uint16 width, uint16 height, uint8 depth, bool windowed = true, uint32 frequency = 0,
                     sint8 antiAlias = -1)
            : Windowed(windowed), Width(width), Height(height), Depth(depth), Frequency(frequency), AntiAlias(antiAlias)
        {
        }
    };

    /// Fed by the window's events while a display is open.
    KVMISC::CEventServer EventServer;
    /// The state of the keys, while a display is open.
    KVMISC::CEventListenerAsync AsyncListener;

    /// Loads the driver library of that kind, with no fallback to another; a library that cannot be loaded throws.
    static UDriver *createDriver(std::uintptr_t windowIcon = 0, bool direct3D = false,
                                 TExitCallback exitCallback = nullptr);
    static UDriver *createDriver(std::uintptr_t windowIcon, TDriverKind kind, TExitCallback exitCallback = nullptr);
    /// Frees what the library keeps for the whole process: the water pools.
    static void purgeMemory();

    UDriver();
    UDriver(const UDriver &) = delete;
    UDriver &operator=(const UDriver &) = delete;
    /// The last driver user of the process to go purges the library's memory, which the others still use.
    virtual ~UDriver();

    // Display

    virtual bool isDeviceLost() const = 0;
    /// False, with nothing changed, when the driver refuses the mode.
    virtual bool setDisplay(std::uintptr_t window, const CDisplayMode &mode, bool show = true,
                            bool resizeable = true) = 0;
    virtual bool setDisplay(const CDisplayMode &mode, bool show = true, bool resizeable = true) = 0;
    virtual bool setDisplayMode(const CDisplayMode &mode) = 0;
    /// Sorted by width, height and frequency; filled whatever the answer.
    virtual bool getDisplayModes(std::vector<CDisplayMode> &modes) = 0;
    virtual bool getCurrentDisplayMode(CDisplayMode &mode) = 0;
    /// Closes the display and deletes the scenes, text contexts and textures made here; animation sets stay.
    virtual void release() = 0;
    virtual bool activate() = 0;
    virtual bool isWindowActive() const = 0;

    // Frame

    virtual void clearColorBuffer(KVMISC::CRGBA color) = 0;
    /// To 1.
    virtual void clearDepthBuffer() = 0;
    /// Colour, then depth to 1 and stencil to 0.
    virtual void clearBuffers(KVMISC::CRGBA color) = 0;
    virtual void swapBuffers() = 0;

    // Fog and lights

    virtual bool isFogEnabled() const = 0;
    virtual void enableFog(bool on) = 0;
    virtual void setupFog(float start, float end, KVMISC::CRGBA color) = 0;
    virtual void setLight(uint8 index, const CLight &light) = 0;
    virtual void enableLight(uint8 index, bool on = true) = 0;
    virtual void setAmbientLight(KVMISC::CRGBA color) = 0;
    virtual void setCullMode(IDriver::TCullMode mode) = 0;
    virtual IDriver::TCullMode getCullMode() const = 0;

    // Objects. What a create operation gives belongs to the driver user; hand it back to its delete operation.

    /// Its scene shares this driver user's shape bank, skinning streams, texture and crowd managers.
    virtual UScene *createScene(bool smallScene) = 0;
    virtual void deleteScene(UScene *scene) = 0;
    /// Read from an animation-set file found through the search paths: EPathNotFound, or the reader's errors.
    virtual UAnimationSet *createAnimationSet(const std::string &fileName) = 0;
    /// The same for a name in any other string form: a pointer converts to bool sooner than to a std::string, and
    /// would otherwise make an empty set. A null name is not found.
    UAnimationSet *createAnimationSet(const char *fileName)
    {
        return createAnimationSet(std::string(fileName ? fileName : ""));
    }
    UAnimationSet *createAnimationSet(std::string_view fileName) { return createAnimationSet(std::string(fileName)); }
    /// An empty set.
    virtual UAnimationSet *createAnimationSet(bool headerOptimisation = true) = 0;
    virtual void deleteAnimationSet(UAnimationSet *animationSet) = 0;
    /// `fontExFileName`, the metrics, may be empty.
    virtual UTextContext *createTextContext(const std::string &fontFileName,
                                            const std::string &fontExFileName = {}) = 0;
    virtual void deleteTextContext(UTextContext *textContext) = 0;
    /// The glyph cache that every text context shares.
    virtual void setGlyphCacheMaxMemory(uint32 bytes) = 0;
    virtual std::string getGlyphCacheInformation() const = 0;
    virtual UTextureFile *createTextureFile(const std::string &fileName) = 0;
    virtual void deleteTextureFile(UTextureFile *texture) = 0;
    /// Null, after an assertion, for a format that CBitmap does not have or a block beyond 4 GB.
    virtual UTextureMem *createTextureMem(uint32 width, uint32 height, KVMISC::CBitmap::TPixelFormat format) = 0;
    virtual void deleteTextureMem(UTextureMem *texture) = 0;
    /// The caller frees it with `deleteMaterial`.
    virtual UMaterial createMaterial() = 0;
    virtual void deleteMaterial(UMaterial &material) = 0;

    // Render state. Each setter sends the whole state to the driver again.

    virtual void setViewport(const CViewRect &viewport) = 0;
    virtual CViewRect getViewport() const = 0;
    virtual void setScissor(const CScissorRect &scissor) = 0;
    virtual CScissorRect getScissor() const = 0;
    virtual void setFrustum(const CFrustum &frustum) = 0;
    virtual CFrustum getFrustum() const = 0;
    /// Replaces the driver's projection; what `getFrustum` gives stays.
    virtual void setFrustumMatrix(const CMatrix &matrix) = 0;
    virtual CMatrix getFrustumMatrix() const = 0;
    virtual void setViewMatrix(const CMatrix &matrix) = 0;
    virtual CMatrix getViewMatrix() const = 0;
    virtual void setModelMatrix(const CMatrix &matrix) = 0;
    virtual CMatrix getModelMatrix() const = 0;
    /// x to the right and y upwards over the frustum's extent, at z 0.
    virtual void enter2DMode(const CFrustum &frustum) = 0;
    /// The view of `camera`, from its local matrix. An empty handle fails an assertion and changes nothing.
    virtual void enter3DMode(const UCameraRef &camera) = 0;
    virtual void setDepthRange(float znear, float zfar) = 0;
    virtual void getDepthRange(float &znear, float &zfar) const = 0;
    virtual void setColorMask(bool red, bool green, bool blue, bool alpha) = 0;

    // Immediate drawing. The 2D forms use the helper materials and the current render state.

    virtual void drawLine(float x0, float y0, float x1, float y1, KVMISC::CRGBA color = KVMISC::CRGBA::White) = 0;
    virtual void drawLine(const CLineColorUV &line, UMaterial material) = 0;
    virtual void drawLine(const CLineUV &line, UMaterial material) = 0;
    virtual void drawLine(const CLineColor &line, UMaterial material) = 0;
    virtual void drawLine(const CLine &line, UMaterial material) = 0;
    virtual void drawTriangle(float x0, float y0, float x1, float y1, float x2, float y2, KVMISC::CRGBA color) = 0;
    virtual void drawTriangle(const CTriangleColorUV &triangle, UMaterial material) = 0;
    virtual void drawTriangle(const CTriangleUV &triangle, UMaterial material) = 0;
    virtual void drawTriangle(const CTriangleColor &triangle, UMaterial material) = 0;
    virtual void drawTriangle(const KVMISC::CTriangle &triangle, UMaterial material) = 0;
    virtual void drawQuad(float x, float y, float radius, KVMISC::CRGBA color) = 0;
    virtual void drawQuad(float x0, float y0, float x1, float y1, KVMISC::CRGBA color) = 0;
    virtual void drawQuad(const CQuadColorUV &quad, UMaterial material) = 0;
    virtual void drawQuad(const CQuadUV &quad, UMaterial material) = 0;
    virtual void drawQuad(const CQuadColor &quad, UMaterial material) = 0;
    virtual void drawQuad(const CQuad &quad, UMaterial material) = 0;
    virtual void drawQuads(const CQuadColorUV2 *quads, uint32 count, UMaterial material) = 0;
    virtual void drawQuads(const CQuadColorUV *quads, uint32 count, UMaterial material) = 0;
    virtual void drawQuads(const std::vector<CQuadColorUV2> &quads, UMaterial material) = 0;
    virtual void drawQuads(const std::vector<CQuadColorUV> &quads, UMaterial material) = 0;
    virtual void drawTriangles(const CTriangleColorUV *triangles, uint32 count, UMaterial material) = 0;
    virtual void drawTriangles(const std::vector<CTriangleColorUV> &triangles, UMaterial material) = 0;
    /// Upright: the top of the picture at y + height. The texture stays on the helper material.
    virtual void drawBitmap(float x, float y, float width, float height, UTexture &texture, bool blend = true,
                            KVMISC::CRGBA color = KVMISC::CRGBA::White) = 0;
    virtual void drawWiredQuad(float x, float y, float radius, KVMISC::CRGBA color) = 0;
    virtual void drawWiredQuad(float x0, float y0, float x1, float y1, KVMISC::CRGBA color) = 0;

    // Queries

    virtual uint32 getTextureStageCount() const = 0;
    /// In pixels.
    virtual void getWindowSize(uint32 &width, uint32 &height) const = 0;
    virtual uint32 getWindowWidth() const = 0;
    virtual uint32 getWindowHeight() const = 0;
    /// The window's picture, top row first.
    virtual void getColorBuffer(KVMISC::CBitmap &bitmap) = 0;
    virtual void getDepthBuffer(std::vector<float> &depths) = 0;
    /// In pixels from the top left.
    virtual void getColorBufferPart(KVMISC::CBitmap &bitmap, const KVMISC::CIntRect &rect) = 0;
    virtual void getDepthBufferPart(std::vector<float> &depths, const KVMISC::CIntRect &rect) = 0;
    virtual TMessageBoxId systemMessageBox(const char *message, const char *title,
                                           TMessageBoxType type = IDriver::okType,
                                           TMessageBoxIcon icon = IDriver::noIcon) = 0;
    /// A mode out of range is reported and taken as filled.
    virtual void setPolygonMode(TPolygonMode mode) = 0;
    virtual TPolygonMode getPolygonMode() const = 0;
    virtual void getRenderedPrimitiveCounts(CPrimitiveCounts &in, CPrimitiveCounts &out) const = 0;
    virtual void profileTextureUsage(std::vector<std::string> &result) const = 0;
    /// Whether materials that use the texture operators 7, 8 and 9 can be drawn.
    virtual bool supportTexEnvOperator9() const = 0;

    /// Shared by every scene made here.
    virtual UShapeBank *getShapeBank() = 0;

    /// The caller deletes it through `deleteWaterEnvMap` of any driver user; the scenes that hold it let go. A map that
    /// outlives this driver user is left without a driver, and is neither made nor drawn.
    virtual UWaterEnvMap *createWaterEnvMap() = 0;
    virtual void deleteWaterEnvMap(UWaterEnvMap *map) = 0;

    // The asynchronous textures of every scene made here

    /// Levels left out of the coarse version, `baseLevel`, and of the fine one; `baseLevel` >= `maxLevel`.
    virtual void setupAsyncTextureLod(uint32 baseLevel, uint32 maxLevel) = 0;
    /// Bytes uploaded at each `updateAsyncTextures`; 0 keeps the budget.
    virtual void setupAsyncTextureUploadBudget(uint32 bytes) = 0;
    virtual void setupAsyncTextureTotalBudget(uint32 bytes) = 0;
    /// Pixels recoloured at each step; 0 keeps the budget.
    virtual void setupAsyncTextureColoringBudget(uint32 pixels) = 0;
    /// Once a frame.
    virtual void updateAsyncTextures() = 0;
    virtual uint32 getAsyncTextureRequestedSize() const = 0;
    virtual uint32 getAsyncTextureCurrentSize() const = 0;
    /// Adds a bank of colourisable textures. A bank that cannot be found, opened or read throws and adds nothing.
    virtual void loadHLSBank(const std::string &fileName) = 0;

    // Events

    /// Registered on EventServer. The caller deletes it through `delete3dMouseListener` of any driver user; one that
    /// outlives this driver user is taken off its server.
    virtual U3dMouseListener *create3dMouseListener() = 0;
    virtual void delete3dMouseListener(U3dMouseListener *listener) = 0;
};

} // namespace KV3D
