#pragma once

#include "wyx/3d/async/async_texture_manager.h"
#include "wyx/3d/character_lod/lod_character_manager.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/driver/vertex_stream_manager.h"
#include "wyx/3d/text/glyph_cache_manager.h"
#include "wyx/3d/user/animation_set_user.h"
#include "wyx/3d/user/ptr_set.h"
#include "wyx/3d/user/shape_bank_user.h"
#include "wyx/3d/user/text_context_user.h"
#include "wyx/3d/user/texture_user.h"
#include "wyx/3d/user/u_driver.h"

#include <memory>
#include <set>

namespace KV3D
{

class CEvent3dMouseListener;
class CSceneUser;
class CWaterEnvMapUser;
class UScene;

/// The only UDriver. It owns the driver, the user objects made through it, and the managers that its scenes share.
class CDriverUser : public UDriver
{
public:
    /// Loads the library of `kind`; its loader's exception leaves the constructor.
    CDriverUser(std::uintptr_t windowIcon, TDriverKind kind, TExitCallback exitCallback = nullptr);
    /// Over a driver already made, which it owns from now on.
    explicit CDriverUser(IDriver *driver, std::uintptr_t windowIcon = 0, TExitCallback exitCallback = nullptr);
    ~CDriverUser() override;

    IDriver *getDriver() const { return _Driver.get(); }
    bool isDisplayOpen() const { return _DisplayOpen; }

    // Display

    bool isDeviceLost() const override;
    bool setDisplay(std::uintptr_t window, const CDisplayMode &mode, bool show = true, bool resizeable = true) override;
    bool setDisplay(const CDisplayMode &mode, bool show = true, bool resizeable = true) override;
    bool setDisplayMode(const CDisplayMode &mode) override;
    bool getDisplayModes(std::vector<CDisplayMode> &modes) override;
    bool getCurrentDisplayMode(CDisplayMode &mode) override;
    void release() override;
    bool activate() override;
    bool isWindowActive() const override;

    // Frame

    void clearColorBuffer(KVMISC::CRGBA color) override;
    void clearDepthBuffer() override;
    void clearBuffers(KVMISC::CRGBA color) override;
    void swapBuffers() override;

    // Fog and lights

    bool isFogEnabled() const override;
    void enableFog(bool on) override;
    void setupFog(float start, float end, KVMISC::CRGBA color) override;
    void setLight(uint8 index, const CLight &light) override;
    void enableLight(uint8 index, bool on = true) override;
    void setAmbientLight(KVMISC::CRGBA color) override;
    void setCullMode(IDriver::TCullMode mode) override;
    IDriver::TCullMode getCullMode() const override;

    // Objects

    UScene *createScene(bool smallScene) override;
    void deleteScene(UScene *scene) override;
    using UDriver::createAnimationSet;
    UAnimationSet *createAnimationSet(const std::string &fileName) override;
    UAnimationSet *createAnimationSet(bool headerOptimisation = true) override;
    void deleteAnimationSet(UAnimationSet *animationSet) override;
    UTextContext *createTextContext(const std::string &fontFileName, const std::string &fontExFileName = {}) override;
    void deleteTextContext(UTextContext *textContext) override;
    void setGlyphCacheMaxMemory(uint32 bytes) override { _GlyphCache.MaxMemory = bytes; }
    std::string getGlyphCacheInformation() const override { return _GlyphCache.describeCache(); }
    UTextureFile *createTextureFile(const std::string &fileName) override;
    void deleteTextureFile(UTextureFile *texture) override;
    UTextureMem *createTextureMem(uint32 width, uint32 height, KVMISC::CBitmap::TPixelFormat format) override;
    void deleteTextureMem(UTextureMem *texture) override;
    UMaterial createMaterial() override;
    void deleteMaterial(UMaterial &material) override;

    // Render state

    void setViewport(const CViewRect &viewport) override;
    CViewRect getViewport() const override;
    void setScissor(const CScissorRect &scissor) override;
    CScissorRect getScissor() const override;
    void setFrustum(const CFrustum &frustum) override;
    CFrustum getFrustum() const override;
    void setFrustumMatrix(const CMatrix &matrix) override;
    CMatrix getFrustumMatrix() const override;
    void setViewMatrix(const CMatrix &matrix) override;
    CMatrix getViewMatrix() const override;
    void setModelMatrix(const CMatrix &matrix) override;
    CMatrix getModelMatrix() const override;
    void enter2DMode(const CFrustum &frustum) override;
    void enter3DMode(const UCameraRef &camera) override;
    void setDepthRange(float znear, float zfar) override;
    void getDepthRange(float &znear, float &zfar) const override;
    void setColorMask(bool red, bool green, bool blue, bool alpha) override;

    /// The unit square, and the unit square widened to 4:3.
    void enter2DModeUnit();
    void enter2DMode4By3();
    /// Sends viewport, scissor, frustum, view and model matrix to the driver, in that order; those who drove the
    /// driver themselves call it when they are done.
    void restoreDriverMatrices();
    /// Frustum, view and model matrix only.
    void restoreDriverMatricesOnly();

    // Immediate drawing

    void drawLine(float x0, float y0, float x1, float y1, KVMISC::CRGBA color = KVMISC::CRGBA::White) override;
    void drawLine(const CLineColorUV &line, UMaterial material) override;
    void drawLine(const CLineUV &line, UMaterial material) override;
    void drawLine(const CLineColor &line, UMaterial material) override;
    void drawLine(const CLine &line, UMaterial material) override;
    void drawTriangle(float x0, float y0, float x1, float y1, float x2, float y2, KVMISC::CRGBA color) override;
    void drawTriangle(const CTriangleColorUV &triangle, UMaterial material) override;
    void drawTriangle(const CTriangleUV &triangle, UMaterial material) override;
    void drawTriangle(const CTriangleColor &triangle, UMaterial material) override;
    void drawTriangle(const KVMISC::CTriangle &triangle, UMaterial material) override;
    void drawQuad(float x, float y, float radius, KVMISC::CRGBA color) override;
    void drawQuad(float x0, float y0, float x1, float y1, KVMISC::CRGBA color) override;
    void drawQuad(const CQuadColorUV &quad, UMaterial material) override;
    void drawQuad(const CQuadUV &quad, UMaterial material) override;
    void drawQuad(const CQuadColor &quad, UMaterial material) override;
    void drawQuad(const CQuad &quad, UMaterial material) override;
    void drawQuads(const CQuadColorUV2 *quads, uint32 count, UMaterial material) override;
    void drawQuads(const CQuadColorUV *quads, uint32 count, UMaterial material) override;
    void drawQuads(const std::vector<CQuadColorUV2> &quads, UMaterial material) override;
    void drawQuads(const std::vector<CQuadColorUV> &quads, UMaterial material) override;
    void drawTriangles(const CTriangleColorUV *triangles, uint32 count, UMaterial material) override;
    void drawTriangles(const std::vector<CTriangleColorUV> &triangles, UMaterial material) override;
    void drawBitmap(float x, float y, float width, float height, UTexture &texture, bool blend = true,
                    KVMISC::CRGBA color = KVMISC::CRGBA::White) override;
    void drawWiredQuad(float x, float y, float radius, KVMISC::CRGBA color) override;
    void drawWiredQuad(float x0, float y0, float x1, float y1, KVMISC::CRGBA color) override;

    /// By the driver, or else drawn through `scene`'s camera. False when neither could copy.
    virtual bool copyTextureRect(UScene &scene, UTexture &source, const KVMISC::CIntRect &sourceRect,
                                 UTexture &destination, const KVMISC::CIntRect &destinationRect);
    /// Null as `texture` names the frame buffer. Afterwards the scissor is the whole target.
    virtual bool setRenderTarget(UTexture *texture, uint32 x = 0, uint32 y = 0, uint32 width = 0, uint32 height = 0,
                                 uint32 mipmapLevel = 0, uint32 cubeFace = 0);

    // Queries

    uint32 getTextureStageCount() const override;
    void getWindowSize(uint32 &width, uint32 &height) const override;
    uint32 getWindowWidth() const override;
    uint32 getWindowHeight() const override;
    void getColorBuffer(KVMISC::CBitmap &bitmap) override;
    void getDepthBuffer(std::vector<float> &depths) override;
    void getColorBufferPart(KVMISC::CBitmap &bitmap, const KVMISC::CIntRect &rect) override;
    void getDepthBufferPart(std::vector<float> &depths, const KVMISC::CIntRect &rect) override;
    TMessageBoxId systemMessageBox(const char *message, const char *title, TMessageBoxType type = IDriver::okType,
                                   TMessageBoxIcon icon = IDriver::noIcon) override;
    void setPolygonMode(TPolygonMode mode) override;
    TPolygonMode getPolygonMode() const override;
    void getRenderedPrimitiveCounts(CPrimitiveCounts &in, CPrimitiveCounts &out) const override;
    void profileTextureUsage(std::vector<std::string> &result) const override;
    bool supportTexEnvOperator9() const override;

    UShapeBank *getShapeBank() override { return &_ShapeBank; }
    CShapeBankUser &getShapeBankUser() { return _ShapeBank; }

    UWaterEnvMap *createWaterEnvMap() override;
    void deleteWaterEnvMap(UWaterEnvMap *map) override;
    /// Called by a map made here as it goes, whoever deletes it: the scenes that reflect it let it go.
    void forgetWaterEnvMap(CWaterEnvMapUser &map);
    /// Called by a listener made here as it goes, whoever deletes it.
    void forget3dMouseListener(CEvent3dMouseListener &listener);
    void setupAsyncTextureLod(uint32 baseLevel, uint32 maxLevel) override;
    void setupAsyncTextureUploadBudget(uint32 bytes) override;
    void setupAsyncTextureTotalBudget(uint32 bytes) override;
    void setupAsyncTextureColoringBudget(uint32 pixels) override;
    void updateAsyncTextures() override;
    uint32 getAsyncTextureRequestedSize() const override;
    uint32 getAsyncTextureCurrentSize() const override;
    void loadHLSBank(const std::string &fileName) override;

    // Events

    U3dMouseListener *create3dMouseListener() override;
    void delete3dMouseListener(U3dMouseListener *listener) override;

    // The managers that every scene made here shares.

    CVertexStreamManager &getMeshSkinManager() { return _MeshSkinManager; }
    CVertexStreamManager &getShadowMeshSkinManager() { return _ShadowMeshSkinManager; }
    CAsyncTextureManager &getAsyncTextureManager() { return _AsyncTextureManager; }
    CLodCharacterManager &getLodCharacterManager() { return _LodCharacterManager; }
    /// The scenes made here and not yet deleted.
    const CPtrSet<CSceneUser> &getScenes() const { return _Scenes; }

private:
    void registerClassesOnce();
    void setupDrawingBuffers();
    void prepareDrawingMaterials();
    void applyFlatColor(KVMISC::CRGBA color);
    /// False, and nothing is drawn, while no display is open or without a material.
    bool canDrawWith(const UMaterial &material) const;
    /// Writes a line, a triangle or a quad into the drawing buffer of its vertex format and draws it.
    template <class TShape>
    void drawShape(const TShape &shape, UMaterial material);
    /// Writes `count` triangles or quads into `buffer` and draws them in one call.
    template <class TShape>
    void drawShapes(CVertexBuffer &buffer, const TShape *shapes, uint32 count, UMaterial material);

    CViewRect _Viewport;
    CScissorRect _Scissor;
    CFrustum _Frustum;
    CMatrix _ViewMatrix;
    CMatrix _ModelMatrix;

    CGlyphCacheManager _GlyphCache;
    CPtrSet<CTextureUser> _Textures;
    CPtrSet<CTextContextUser> _TextContexts;
    CPtrSet<CSceneUser> _Scenes;
    CPtrSet<CAnimationSetUser> _AnimationSets;
    /// Not owned: the application deletes its maps, which may outlive this driver user.
    std::set<CWaterEnvMapUser *> _WaterEnvMaps;
    /// Not owned: the application deletes its listeners, which may outlive this driver user.
    std::set<CEvent3dMouseListener *> _MouseListeners;
    CShapeBankUser _ShapeBank{*this};

    CVertexStreamManager _MeshSkinManager;
    CVertexStreamManager _ShadowMeshSkinManager;
    CAsyncTextureManager _AsyncTextureManager;
    CLodCharacterManager _LodCharacterManager;

    CVertexBuffer _VBFlat;
    CVertexBuffer _VBColor;
    CVertexBuffer _VBUv;
    CVertexBuffer _VBColorUv;
    CVertexBuffer _VBQuadsColUv;
    CVertexBuffer _VBQuadsColUv2;
    CVertexBuffer _VBTrisColUv;
    CIndexBuffer _PBLine;
    CIndexBuffer _PBTri;

    UMaterial _MatFlat;
    UMaterial _MatText;
    UMaterial _MatCopy;
    CMaterial _MatFlatInternal;
    CMaterial _MatTextInternal;
    CMaterial _MatCopyInternal;

    std::unique_ptr<IDriver> _Driver;
    bool _DisplayOpen = false;
};

} // namespace KV3D
