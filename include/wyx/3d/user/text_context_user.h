/*
 * Puts one engine text context, held by value, behind the UTextContext interface. Text is either
 * pushed first and then named by the index that textPush returns, or given directly to a print
 * call. Clipped prints can collect into a render buffer that the caller creates, flushes and
 * releases.
 */
#pragma once

#include "wyx/3d/text/computed_string.h"
#include "wyx/3d/text/text_context.h"
#include "wyx/3d/user/u_text_context.h"

namespace KV3D
{

class CDriverUser;
class CGlyphCacheManager;

/// Borrows its user driver and that driver's glyph cache, and must not outlive them.
class CTextContextUser : public UTextContext
{
public:
    CTextContextUser(const std::string &fontFileName, const std::string &fontExFileName, CDriverUser *driver,
                     CGlyphCacheManager *fontManager);

    CTextContext &getTextContext() { return _TextContext; }

    void setColor(KVMISC::CRGBA color) override;
    void setFontSize(uint32 size) override;
    uint32 getFontSize() const override;
    void setHotSpot(THotSpot hotSpot) override;
    THotSpot getHotSpot() const override;
    void setScaleX(float scale) override;
    void setScaleY(float scale) override;
    float getScaleX() const override;
    float getScaleY() const override;
    void setShaded(bool on) override;
    bool getShaded() const override;
    void setShadeExtent(float extent) override;
    void setShadeColor(KVMISC::CRGBA color) override;
    KVMISC::CRGBA getShadeColor() const override;
    void setKeep800x600Ratio(bool on) override;
    bool getKeep800x600Ratio() const override;

    uint32 textPush(const KVMISC::ucstring &text) override;
    // The attribute counts the hidden `this` as argument 1, so `format` is 2 and the first
    // variable argument 3; printfAt has x and y in between, hence its 4 and 5. A string literal
    // picks this overload over the ucstring one, so a % in it is read as a conversion: pass such
    // text as a ucstring or through "%s".
    [[gnu::format(printf, 2, 3)]] uint32 textPush(const char *format, ...) override;
    void setCachedStringColor(uint32 index, KVMISC::CRGBA color) override;
    void setCachedStringSelection(uint32 index, uint32 start, uint32 size) override;
    void clearCachedStringSelection(uint32 index) override;
    void erase(uint32 index) override;
    CStringInfo getStringInfo(const KVMISC::ucstring &text) override;
    CStringInfo getStringInfo(uint32 index) override;
    void clear() override;

    void printAt(float x, float y, const KVMISC::ucstring &text) override;
    void printAt(float x, float y, uint32 index) override;
    void printClipAt(CRenderStringBuffer &buffer, float x, float y, uint32 index, float xMin, float yMin, float xMax,
                     float yMax) override;
    void printClipAtUnProjected(CRenderStringBuffer &buffer, const CFrustum &frustum, const CMatrix &scaleMatrix,
                                float x, float y, float depth, uint32 index, float xMin, float yMin, float xMax,
                                float yMax) override;
    void printClipAtWithOwnBuffer(float x, float y, uint32 index, float xMin, float yMin, float xMax,
                                  float yMax) override;
    [[gnu::format(printf, 4, 5)]] void printfAt(float x, float y, const char *format, ...) override;
    [[gnu::format(printf, 3, 4)]] void printInWorld(const CMatrix &matrix, const char *format, ...) override;
    void printInWorld(const CMatrix &matrix, const KVMISC::ucstring &text) override;
    float getLastXBound() const override;
    void writeGlyphCacheImage(const std::string &fileName) override;

    // Gives a raw pointer, while the clipped prints take a reference: dereference it there, and
    // pass the pointer itself to the flush calls and lastly to releaseRenderBuffer.
    CRenderStringBuffer *newRenderBuffer() override;
    void releaseRenderBuffer(CRenderStringBuffer *buffer) override;
    void flushRenderBuffer(CRenderStringBuffer *buffer) override;
    void flushRenderBufferUnProjected(CRenderStringBuffer *buffer, bool zWrite) override;

    void setLetterColors(const CLetterColors &colors, uint32 index) override;
    bool isSameLetterColors(const ULetterColors &colors, uint32 index) override;
    CLetterColors *createLetterColors() override;

    /// Formats as printf does, cut to 2047 characters, and widens each byte unchanged.
    [[gnu::format(printf, 1, 0)]] static KVMISC::ucstring formatText(const char *format, va_list arguments);

private:
    CComputedString *cachedString(uint32 index);

    // Members are built in the order declared here, whatever the order in the constructor's
    // initialiser list, so this one must not be initialised from the pointers below.
    CTextContext _TextContext;
    // This and the next two are plain pointers and the class declares no destructor, so destroying
    // the context leaves their targets alone.
    CDriverUser *_DriverUser;
    IDriver *_Driver;
    CGlyphCacheManager *_FontManager;
    CComputedString _Scratch{true};
};

} // namespace KV3D
