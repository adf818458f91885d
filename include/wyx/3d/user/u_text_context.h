#pragma once

#include "wyx/3d/text/computed_string.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/text/ucstring.h"

namespace KV3D
{

class CFrustum;
class CLetterColors;
class CRenderStringBuffer;
class UDriver;
class ULetterColors;

/// Text in one font, printed at fractions of the screen or in the world. Made and deleted by the user driver.
class UTextContext
{
public:
    using THotSpot = CComputedString::THotSpot;
    static constexpr uint32 HotSpotCount = CComputedString::HotSpotCount;

    /// The sizes of a laid-out string: its width, its height, and how far it reaches below its base line.
    struct CStringInfo
    {
        float StringWidth = 0;
        float StringHeight = 0;
        float StringLine = 0;

        /// From the hot spot to the bottom-left corner.
        CVector getHotSpotVector(THotSpot hotSpot) const;
        /// Pixels to fractions of the window of `driver`, and back. A string is no fraction of a window without pixels:
        /// its sizes along a side of 0 pixels become 0.
        void convertToWindowFraction(UDriver &driver);
        void convertToPixels(UDriver &driver);
    };

    virtual ~UTextContext() = default;

    virtual void setColor(KVMISC::CRGBA color) = 0;
    virtual void setFontSize(uint32 size) = 0;
    virtual uint32 getFontSize() const = 0;
    virtual void setHotSpot(THotSpot hotSpot) = 0;
    virtual THotSpot getHotSpot() const = 0;
    virtual void setScaleX(float scale) = 0;
    virtual void setScaleY(float scale) = 0;
    virtual float getScaleX() const = 0;
    virtual float getScaleY() const = 0;
    virtual void setShaded(bool on) = 0;
    virtual bool getShaded() const = 0;
    virtual void setShadeExtent(float extent) = 0;
    virtual void setShadeColor(KVMISC::CRGBA color) = 0;
    virtual KVMISC::CRGBA getShadeColor() const = 0;
    virtual void setKeep800x600Ratio(bool on) = 0;
    virtual bool getKeep800x600Ratio() const = 0;

    // The cache of laid-out strings. Out-of-range indexes do nothing or give zeros.

    virtual uint32 textPush(const KVMISC::ucstring &text) = 0;
    /// At most 2047 characters, each byte one character.
    [[gnu::format(printf, 2, 3)]] virtual uint32 textPush(const char *format, ...) = 0;
    virtual void setCachedStringColor(uint32 index, KVMISC::CRGBA color) = 0;
    virtual void setCachedStringSelection(uint32 index, uint32 start, uint32 size) = 0;
    virtual void clearCachedStringSelection(uint32 index) = 0;
    virtual void erase(uint32 index) = 0;
    virtual CStringInfo getStringInfo(const KVMISC::ucstring &text) = 0;
    virtual CStringInfo getStringInfo(uint32 index) = 0;
    virtual void clear() = 0;

    // Printing. The immediate forms leave the user driver's render state as it was.

    virtual void printAt(float x, float y, const KVMISC::ucstring &text) = 0;
    virtual void printAt(float x, float y, uint32 index) = 0;
    virtual void printClipAt(CRenderStringBuffer &buffer, float x, float y, uint32 index, float xMin, float yMin,
                             float xMax, float yMax) = 0;
    virtual void printClipAtUnProjected(CRenderStringBuffer &buffer, const CFrustum &frustum,
                                        const CMatrix &scaleMatrix, float x, float y, float depth, uint32 index,
                                        float xMin, float yMin, float xMax, float yMax) = 0;
    virtual void printClipAtWithOwnBuffer(float x, float y, uint32 index, float xMin, float yMin, float xMax,
                                          float yMax) = 0;
    [[gnu::format(printf, 4, 5)]] virtual void printfAt(float x, float y, const char *format, ...) = 0;
    /// Centred on the matrix's position.
    [[gnu::format(printf, 3, 4)]] virtual void printInWorld(const CMatrix &matrix, const char *format, ...) = 0;
    virtual void printInWorld(const CMatrix &matrix, const KVMISC::ucstring &text) = 0;
    virtual float getLastXBound() const = 0;
    virtual void writeGlyphCacheImage(const std::string &fileName) = 0;

    /// The caller owns the buffer and releases it here.
    virtual CRenderStringBuffer *newRenderBuffer() = 0;
    virtual void releaseRenderBuffer(CRenderStringBuffer *buffer) = 0;
    /// Draws and empties it.
    virtual void flushRenderBuffer(CRenderStringBuffer *buffer) = 0;
    virtual void flushRenderBufferUnProjected(CRenderStringBuffer *buffer, bool zWrite) = 0;

    virtual void setLetterColors(const CLetterColors &colors, uint32 index) = 0;
    virtual bool isSameLetterColors(const ULetterColors &colors, uint32 index) = 0;
    /// The caller owns them.
    virtual CLetterColors *createLetterColors() = 0;
};

} // namespace KV3D
