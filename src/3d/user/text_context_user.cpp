/*
 * Measures and draws text through a _TextContext, which holds the font, colour, size and pushed
 * strings, and a font manager, which lays out glyphs. Text can be drawn at once, pushed and later
 * drawn by its index, or clipped into a render buffer that reaches the driver when flushed. The
 * printf-style methods first turn their arguments into a ucstring with formatText and then follow
 * the same path as ready text. Direct prints finish by restoring the driver matrices through
 * _DriverUser.
 */
#include "wyx/3d/user/text_context_user.h"

#include "wyx/3d/text/glyph_cache_manager.h"
#include "wyx/3d/text/letter_colors.h"
#include "wyx/3d/text/render_string_buffer.h"
#include "wyx/3d/user/driver_user.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/h_timer.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace KV3D
{

using KVMISC::CRGBA;
using KVMISC::ucstring;

// Compares the number of hot spots and not their order, so an entry moved in one enumeration has
// to be moved in the other by hand.
static_assert(uint32(UTextContext::HotSpotCount) == uint32(CComputedString::HotSpotCount));

namespace
{

// With constinit the timer needs no code run at startup, so it's ready whatever order static
// objects are constructed in.
constinit KVMISC::CHTimer InWorldTimer("KV3D_Render_TextContext_3D");

// Counts the terminating zero, so formatted text is cut after 2047 characters.
constexpr size_t FormatBufferSize = 2048;

// One buffer serves every context and is built on the first call. It's a static object and must
// never be given to releaseRenderBuffer, which deletes its argument.
CRenderStringBuffer &sharedRenderBuffer()
{
    static CRenderStringBuffer buffer;
    return buffer;
}

UTextContext::CStringInfo infoOf(const CComputedString &string)
{
    return {string.Width, string.Height, string.Baseline};
}

} // namespace

CVector UTextContext::CStringInfo::getHotSpotVector(THotSpot hotSpot) const
{
    KV_TIMED_SCOPE("KV3D::UTextContext::CStringInfo::getHotSpotVector");
    // A hot spot's number is column * 3 + row. Number 5 gives column 1 and row 2, so a string 100
    // wide and 20 high yields (-50, 0, -20): half the width back and the full height down.
    // Renumbering the enumeration would break this.
    const uint32 column = uint32(hotSpot) / 3;
    const uint32 row = uint32(hotSpot) % 3;
    return {-StringWidth * float(column) / 2, 0, -StringHeight * float(row) / 2};
}

// Changes the sizes in place, so a second call would divide them again. A width of 200 in a window
// 800 wide becomes 0.25; the baseline is a vertical measure and goes by the window height.
void UTextContext::CStringInfo::convertToWindowFraction(UDriver &driver)
{
    // A window side of 0 gives a fraction of 0 instead of a division by zero.
    const auto fractionOf = [](float pixels, uint32 side) { return side == 0 ? 0 : pixels / float(side); };
    const uint32 width = driver.getWindowWidth();
    const uint32 height = driver.getWindowHeight();
    StringWidth = fractionOf(StringWidth, width);
    StringHeight = fractionOf(StringHeight, height);
    StringLine = fractionOf(StringLine, height);
}

// Undoes convertToWindowFraction as long as the window keeps its size: 0.25 of 800 is 200 again.
// Sizes that were turned into 0 by an empty window can't be recovered.
void UTextContext::CStringInfo::convertToPixels(UDriver &driver)
{
    const float width = float(driver.getWindowWidth());
    const float height = float(driver.getWindowHeight());
    StringWidth *= width;
    StringHeight *= height;
    StringLine *= height;
}

CTextContextUser::CTextContextUser(const std::string &fontFileName, const std::string &fontExFileName,
                                   CDriverUser *driver, CGlyphCacheManager *fontManager)
    : _DriverUser(driver), _Driver(driver ? driver->getDriver() : nullptr), _FontManager(fontManager)
{
    kvassertAs(driver, "drv");
    _TextContext.init(_Driver, fontManager);
    _TextContext.setFontGenerator(fontFileName, fontExFileName);
}

// Consumes the argument list; the caller owns va_start and va_end and must not read from the list
// again in between.
ucstring CTextContextUser::formatText(const char *format, va_list arguments)
{
    char buffer[FormatBufferSize];
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    // vsnprintf returns the length the whole text would have had, not what it stored. A result of
    // 3000 must be cut to 2047 or the loop would read past the buffer; a negative result means an
    // error and gives empty text.
    const size_t length = written < 0 ? 0 : std::min(size_t(written), FormatBufferSize - 1);
    ucstring text;
    text.reserve(length);
    // Each byte becomes one 16-bit character, with no decoding of multi-byte sequences. Going
    // through unsigned char keeps byte 0xE9 at 0x00E9; where char is signed it would otherwise
    // widen to 0xFFE9.
    for (size_t i = 0; i < length; ++i)
        text.push_back(char16_t(static_cast<unsigned char>(buffer[i])));
    return text;
}

// Can yield null, so callers in this class test the pointer before they use it.
CComputedString *CTextContextUser::cachedString(uint32 index)
{
    return _TextContext.getCachedString(index);
}

void CTextContextUser::setColor(CRGBA color)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::setColor");
    _TextContext.setColor(color);
}

void CTextContextUser::setFontSize(uint32 size)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::setFontSize");
    _TextContext.setFontSize(size);
}

uint32 CTextContextUser::getFontSize() const
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::getFontSize");
    return _TextContext.getFontSize();
}

void CTextContextUser::setHotSpot(THotSpot hotSpot)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::setHotSpot");
    _TextContext.setHotSpot(hotSpot);
}

UTextContext::THotSpot CTextContextUser::getHotSpot() const
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::getHotSpot");
    return _TextContext.getHotSpot();
}

void CTextContextUser::setScaleX(float scale)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::setScaleX");
    _TextContext.setScaleX(scale);
}

void CTextContextUser::setScaleY(float scale)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::setScaleY");
    // Text lies in the x-z plane, as the zero y of getHotSpotVector shows, so the vertical scale
    // is Z in the context. getScaleY reads the same one back.
    _TextContext.setScaleZ(scale);
}

float CTextContextUser::getScaleX() const
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::getScaleX");
    return _TextContext.getScaleX();
}

float CTextContextUser::getScaleY() const
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::getScaleY");
    return _TextContext.getScaleZ();
}

void CTextContextUser::setShaded(bool on)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::setShaded");
    _TextContext.setShaded(on);
}

bool CTextContextUser::getShaded() const
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::getShaded");
    return _TextContext.getShaded();
}

void CTextContextUser::setShadeExtent(float extent)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::setShadeExtent");
    _TextContext.setShadeExtent(extent);
}

void CTextContextUser::setShadeColor(CRGBA color)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::setShadeColor");
    _TextContext.setShadeColor(color);
}

CRGBA CTextContextUser::getShadeColor() const
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::getShadeColor");
    return _TextContext.getShadeColor();
}

void CTextContextUser::setKeep800x600Ratio(bool on)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::setKeep800x600Ratio");
    _TextContext.setKeep800x600Ratio(on);
}

bool CTextContextUser::getKeep800x600Ratio() const
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::getKeep800x600Ratio");
    return _TextContext.getKeep800x600Ratio();
}

uint32 CTextContextUser::textPush(const ucstring &text)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::textPush");
    return _TextContext.textPush(text);
}

// A plain char string picks this overload, as it needs no conversion to ucstring. A percent sign
// in it is therefore read as a format: pass 100%% to show 100%.
uint32 CTextContextUser::textPush(const char *format, ...)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::textPush");
    va_list arguments;
    va_start(arguments, format);
    const ucstring text = formatText(format, arguments);
    va_end(arguments);
    return _TextContext.textPush(text);
}

void CTextContextUser::setCachedStringColor(uint32 index, CRGBA color)
{
    // An index without a string is silently ignored.
    if (CComputedString *string = cachedString(index))
        string->Color = color;
}

void CTextContextUser::setCachedStringSelection(uint32 index, uint32 start, uint32 size)
{
    if (CComputedString *string = cachedString(index))
    {
        string->SelectionStart = start;
        string->SelectionSize = size;
    }
}

void CTextContextUser::clearCachedStringSelection(uint32 index)
{
    // The cleared state is start 0 with the largest uint32 as size, not a size of 0.
    setCachedStringSelection(index, 0, 0xFFFFFFFF);
}

void CTextContextUser::erase(uint32 index)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::erase");
    _TextContext.erase(index);
}

UTextContext::CStringInfo CTextContextUser::getStringInfo(const ucstring &text)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::getStringInfo");
    // The measurement uses the colour, font size and ratio set at this moment, so set them before
    // asking. _Scratch is overwritten by each call, and the result is copied out of it.
    _FontManager->measureString(text, _TextContext.getFontGenerator(), _TextContext.getColor(),
                                _TextContext.getFontSize(), _Driver, _Scratch, _TextContext.getKeep800x600Ratio());
    return infoOf(_Scratch);
}

UTextContext::CStringInfo CTextContextUser::getStringInfo(uint32 index)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::getStringInfo");
    const CComputedString *string = cachedString(index);
    // An index without a string gives a value-initialised result, so the caller gets no error to
    // test for.
    return string ? infoOf(*string) : CStringInfo{};
}

void CTextContextUser::clear()
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::clear");
    _TextContext.clear();
}

void CTextContextUser::printAt(float x, float y, const ucstring &text)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::printAt");
    _TextContext.printAt(x, y, text);
    // Puts the driver matrices back, so that later drawing doesn't depend on what the print has
    // set.
    _DriverUser->restoreDriverMatrices();
}

void CTextContextUser::printAt(float x, float y, uint32 index)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::printAt");
    _TextContext.printAt(x, y, index);
    _DriverUser->restoreDriverMatrices();
}

// Adds to the caller's buffer; the text appears once that buffer is flushed, which is also where
// the matrices are restored.
void CTextContextUser::printClipAt(CRenderStringBuffer &buffer, float x, float y, uint32 index, float xMin, float yMin,
                                   float xMax, float yMax)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::printClipAt");
    _TextContext.printClipAt(buffer, x, y, index, xMin, yMin, xMax, yMax);
}

void CTextContextUser::printClipAtUnProjected(CRenderStringBuffer &buffer, const CFrustum &frustum,
                                              const CMatrix &scaleMatrix, float x, float y, float depth, uint32 index,
                                              float xMin, float yMin, float xMax, float yMax)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::printClipAtUnProjected");
    _TextContext.printClipAtUnProjected(buffer, frustum, scaleMatrix, x, y, depth, index, xMin, yMin, xMax, yMax);
}

void CTextContextUser::printClipAtWithOwnBuffer(float x, float y, uint32 index, float xMin, float yMin, float xMax,
                                                float yMax)
{
    CRenderStringBuffer &buffer = sharedRenderBuffer();
    printClipAt(buffer, x, y, index, xMin, yMin, xMax, yMax);
    // Flushing within the same call keeps this text from waiting in the shared buffer for another
    // context.
    flushRenderBuffer(&buffer);
}

void CTextContextUser::printfAt(float x, float y, const char *format, ...)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::printfAt");
    va_list arguments;
    va_start(arguments, format);
    const ucstring text = formatText(format, arguments);
    va_end(arguments);
    _TextContext.printAt(x, y, text);
    _DriverUser->restoreDriverMatrices();
}

// The formatted form is measured by the form that it calls.
void CTextContextUser::printInWorld(const CMatrix &matrix, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const ucstring text = formatText(format, arguments);
    va_end(arguments);
    printInWorld(matrix, text);
}

void CTextContextUser::printInWorld(const CMatrix &matrix, const ucstring &text)
{
    // The scope lasts to the end of the method, so layout, drawing and the restoring of matrices
    // are all timed.
    const KVMISC::CHTimerScope timer(InWorldTimer);
    // The string lives on the stack and is laid out anew at each call, without an index to draw it
    // by later.
    CComputedString string(true);
    _FontManager->layoutString(text, _TextContext.getFontGenerator(), _TextContext.getColor(),
                               _TextContext.getFontSize(), _Driver, string, _TextContext.getKeep800x600Ratio());
    // The centre is fixed here, so setHotSpot has no influence on text in the world.
    string.drawInWorld(*_Driver, matrix, CComputedString::Centre);
    _DriverUser->restoreDriverMatrices();
}

float CTextContextUser::getLastXBound() const
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::getLastXBound");
    return 0;
}

void CTextContextUser::writeGlyphCacheImage(const std::string &fileName)
{
    _FontManager->writeCacheImage(fileName);
}

// The caller owns the buffer and gives it back through releaseRenderBuffer.
CRenderStringBuffer *CTextContextUser::newRenderBuffer()
{
    return new CRenderStringBuffer;
}

void CTextContextUser::releaseRenderBuffer(CRenderStringBuffer *buffer)
{
    delete buffer;
}

void CTextContextUser::flushRenderBuffer(CRenderStringBuffer *buffer)
{
    kvassertAs(buffer, "buffer");
    // Null is tested again for builds or settings in which the assertion lets execution go on. A
    // buffer without quads leaves the driver and its matrices untouched.
    if (!buffer || buffer->NumQuads == 0)
        return;
    buffer->flush(*_Driver, _FontManager->fontMaterial());
    _DriverUser->restoreDriverMatricesOnly();
}

void CTextContextUser::flushRenderBufferUnProjected(CRenderStringBuffer *buffer, bool zWrite)
{
    kvassertAs(buffer, "buffer");
    if (!buffer || buffer->NumQuads == 0)
        return;
    buffer->flushUnProjected(*_Driver, _FontManager->fontMaterial(), zWrite);
}

void CTextContextUser::setLetterColors(const CLetterColors &colors, uint32 index)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::setLetterColors");
    _TextContext.setLetterColors(colors, index);
}

bool CTextContextUser::isSameLetterColors(const ULetterColors &colors, uint32 index)
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::isSameLetterColors");
    return _TextContext.isSameLetterColors(colors, index);
}

CLetterColors *CTextContextUser::createLetterColors()
{
    KV_TIMED_SCOPE("KV3D::CTextContextUser::createLetterColors");
    // The context keeps no pointer to the new object; it belongs to the caller.
    return new CLetterColors;
}

} // namespace KV3D
