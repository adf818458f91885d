/*
 * Builds strings with the current font, size and colour, keeps them in numbered slots, and prints
 * them directly or into a render buffer. textPush() has the font manager lay a text out and
 * returns its slot, which the print methods take; text printed without a slot goes through one
 * scratch string. All printing runs through drawShaded(), which adds the shadow. init() and
 * setFontGenerator() must come before the first text.
 */
#include "wyx/3d/text/text_context.h"

#include "wyx/3d/text/font_generator.h"
#include "wyx/3d/text/glyph_cache_manager.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cstdarg>

using namespace KVMISC;

namespace KV3D
{

CTextContext::CTextContext() = default;

CTextContext::~CTextContext()
{
    // The glyphs go with the last context: the cached strings of the others still draw from them.
    if (_FontManager)
        _FontManager->removeContext();
}

void CTextContext::init(IDriver *drv, CGlyphCacheManager *fmg)
{
    kvassert(drv && fmg);
    // The new manager is joined before the old one is left. With the same manager given twice, the
    // count would otherwise touch 0 and throw its glyphs away.
    if (fmg)
        fmg->addContext();
    if (_FontManager)
        _FontManager->removeContext();
    _Driver = drv;
    _FontManager = fmg;
}

void CTextContext::setFontGenerator(const std::string &fontFileName, const std::string &metricsFileName)
{
    // The new font is complete before it replaces the old one, so a file that fails to load leaves
    // the old font in use.
    _FontGen = std::make_unique<CFontGenerator>(fontFileName, metricsFileName);
}

void CTextContext::buildComputedString(const ucstring &text, CComputedString &output)
{
    kvassert(_FontGen);
    kvassert(_Driver && _FontManager);
    // The settings are read here, so a later change of font, size or colour does not reach strings
    // already built. Without a driver or a manager the output stays untouched.
    if (_Driver && _FontManager)
        _FontManager->layoutString(text, _FontGen.get(), _Color, _FontSize, _Driver, output, _Keep800x600Ratio);
}

uint32 CTextContext::textPush(const ucstring &text)
{
    // A new slot is entered as free first, so new and reused slots take the same path below.
    if (_FreeSlots.empty())
    {
        _FreeSlots.push_back(static_cast<uint32>(_CacheStrings.size()));
        _CacheStrings.emplace_back();
    }
    const uint32 index = _FreeSlots.back();
    // A slot handed out again starts as a new string: whole, in its own colour, whatever was set on it before.
    CComputedString &string = _CacheStrings[index];
    string.SelectionStart = 0;
    string.SelectionSize = 0xFFFFFFFF;
    string.LetterColors.clear();
    buildComputedString(text, string);
    // The slot leaves the free list only after the build, so it is not lost if FreeType throws.
    _FreeSlots.pop_back();
    return index;
}

uint32 CTextContext::textPush(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = toStringV(format, arguments);
    va_end(arguments);
    return textPush(ucstring(text));
}

void CTextContext::erase(uint32 i)
{
    kvassertMessage((i < _CacheStrings.size()), "try to erase an unknown text");
    // A slot erased twice would be listed twice and later handed to two strings, so the second
    // call does nothing.
    if (i >= _CacheStrings.size() || std::ranges::find(_FreeSlots, i) != _FreeSlots.end())
        return;
    _CacheStrings[i].LetterColors.clear();
    _FreeSlots.push_back(i);
}

void CTextContext::clear()
{
    // Both lists go together, since the free slots are indices into the strings. Indices handed
    // out earlier become invalid.
    _FreeSlots.clear();
    _CacheStrings.clear();
}

CComputedString *CTextContext::getCachedString(uint32 index)
{
    // Checks the range only: an erased slot still gives its old string until it is reused.
    return index < _CacheStrings.size() ? &_CacheStrings[index] : nullptr;
}

void CTextContext::setLetterColors(const CLetterColors &colors, uint32 index)
{
    if (CComputedString *string = getCachedString(index))
        string->LetterColors = colors;
}

bool CTextContext::isSameLetterColors(const ULetterColors &colors, uint32 index)
{
    const CComputedString *string = getCachedString(index);
    return string && string->LetterColors.isSameLetterColors(colors);
}

CComputedString *CTextContext::findStringToPrint(uint32 index)
{
    kvassert(index < _CacheStrings.size());
    return getCachedString(index);
}

template <class TDraw>
void CTextContext::drawShaded(CComputedString &string, float x, float y, TDraw draw) const
{
    if (!_Driver)
        return;
    // The shadow is drawn first so that the text covers it. It borrows the string itself with
    // another colour, which is put back before the text is drawn.
    if (_Shaded)
    {
        const CRGBA color = string.Color;
        string.Color = _ShadeColor;
        // Multiplies the two opacities, so faint text casts a faint shadow. With 255 and 128 this
        // gives 32641 >> 8 = 127.
        string.Color.A = static_cast<uint8>((color.A * _ShadeColor.A + 1) >> 8);
        // Right and down, as y grows upwards.
        draw(x + _ShadeExtent, y - _ShadeExtent);
        string.Color = color;
    }
    draw(x, y);
}

void CTextContext::printOnScreen(CComputedString &string, float x, float y)
{
    drawShaded(string, x, y,
               [&](float atX, float atY) { string.drawOnScreen(*_Driver, atX, atY, _HotSpot, _ScaleX, _ScaleZ); });
}

void CTextContext::printAt(float x, float y, uint32 index)
{
    if (CComputedString *string = findStringToPrint(index))
        printOnScreen(*string, x, y);
}

void CTextContext::printAt(float x, float y, const ucstring &text)
{
    // The scratch string is overwritten by each such call, so no slot is used up.
    buildComputedString(text, _ScratchString);
    printOnScreen(_ScratchString, x, y);
}

void CTextContext::printfAt(float x, float y, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = toStringV(format, arguments);
    va_end(arguments);
    printAt(x, y, ucstring(text));
}

void CTextContext::printClipAt(CRenderStringBuffer &buffer, float x, float y, uint32 index, float xMin, float yMin,
                               float xMax, float yMax)
{
    // The hot spot and the scale are not applied here: x and y place the start of the baseline.
    // The text shows once the buffer is flushed.
    if (CComputedString *string = findStringToPrint(index))
        drawShaded(*string, x, y,
                   [&](float atX, float atY)
                   { string->drawClippedToBuffer(*_Driver, buffer, atX, atY, xMin, yMin, xMax, yMax); });
}

void CTextContext::printClipAtUnProjected(CRenderStringBuffer &buffer, const CFrustum &frustum,
                                          const CMatrix &scaleMatrix, float x, float y, float depth, uint32 index,
                                          float xMin, float yMin, float xMax, float yMax)
{
    if (CComputedString *string = findStringToPrint(index))
        drawShaded(*string, x, y,
                   [&](float atX, float atY) {
                       // Shadow and text get the same depth. The less-or-equal test of
                       // flushUnProjected() lets the text, which comes second, cover the shadow.
                       string->drawUnprojectedToBuffer(*_Driver, buffer, frustum, scaleMatrix, atX, atY, depth, xMin,
                                                       yMin, xMax, yMax);
                   });
}

} // namespace KV3D
