#pragma once

#include "wyx/3d/text/computed_string.h"
#include "wyx/misc/text/ucstring.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace KV3D
{

class CFontGenerator;
class CGlyphCacheManager;

/// The settings that text is drawn with, and a cache of strings that are laid out once and drawn many times.
/// Positions and rectangles are fractions of the screen, from its bottom left.
class CTextContext
{
public:
    using THotSpot = CComputedString::THotSpot;

    CTextContext();
    CTextContext(const CTextContext &) = delete;
    /// The last context of a font manager resets its texture.
    ~CTextContext();

    /// Both are borrowed.
    void init(IDriver *drv, CGlyphCacheManager *fmg);
    /// Takes paths. A font that does not load throws, and the previous one stays.
    void setFontGenerator(const std::string &fontFileName, const std::string &metricsFileName = {});
    CFontGenerator *getFontGenerator() const { return _FontGen.get(); }

    // These act when a string is laid out.

    void setFontSize(uint32 size) { _FontSize = size; }
    uint32 getFontSize() const { return _FontSize; }
    void setColor(CRGBA color) { _Color = color; }
    CRGBA getColor() const { return _Color; }
    /// While on, the size is that for a window 600 high, and grows with the window.
    void setKeep800x600Ratio(bool on) { _Keep800x600Ratio = on; }
    bool getKeep800x600Ratio() const { return _Keep800x600Ratio; }

    // These act when it is drawn. Clipped strings take neither the hot spot nor the scales.

    void setHotSpot(THotSpot hotSpot) { _HotSpot = hotSpot; }
    THotSpot getHotSpot() const { return _HotSpot; }
    void setScaleX(float scale) { _ScaleX = scale; }
    float getScaleX() const { return _ScaleX; }
    void setScaleZ(float scale) { _ScaleZ = scale; }
    float getScaleZ() const { return _ScaleZ; }
    void setShaded(bool on) { _Shaded = on; }
    bool getShaded() const { return _Shaded; }
    /// How far right and down the shade lies.
    void setShadeExtent(float extent) { _ShadeExtent = extent; }
    float getShadeExtent() const { return _ShadeExtent; }
    void setShadeColor(CRGBA color) { _ShadeColor = color; }
    CRGBA getShadeColor() const { return _ShadeColor; }

    // The cache. The index that was erased last is handed out first, as a new string: whole and without letter
    // colours.

    uint32 textPush(const KVMISC::ucstring &text);
    /// The text is cut at 2047 characters.
    [[gnu::format(printf, 2, 3)]] uint32 textPush(const char *format, ...);
    /// Ignores an index that is already free.
    void erase(uint32 i);
    void clear();
    /// Null for an index out of range.
    CComputedString *getCachedString(uint32 index);

    void setLetterColors(const CLetterColors &colors, uint32 index);
    bool isSameLetterColors(const ULetterColors &colors, uint32 index);

    // Drawing

    void printAt(float x, float y, uint32 index);
    void printAt(float x, float y, const KVMISC::ucstring &text);
    [[gnu::format(printf, 4, 5)]] void printfAt(float x, float y, const char *format, ...);
    void printClipAt(CRenderStringBuffer &buffer, float x, float y, uint32 index, float xMin, float yMin, float xMax,
                     float yMax);
    void printClipAtUnProjected(CRenderStringBuffer &buffer, const CFrustum &frustum, const CMatrix &scaleMatrix,
                                float x, float y, float depth, uint32 index, float xMin, float yMin, float xMax,
                                float yMax);

    /// Lays the text out with the present settings.
    void buildComputedString(const KVMISC::ucstring &text, CComputedString &output);

private:
    CComputedString *findStringToPrint(uint32 index);
    void printOnScreen(CComputedString &string, float x, float y);
    template <class TDraw>
    void drawShaded(CComputedString &string, float x, float y, TDraw draw) const;

    IDriver *_Driver = nullptr;
    CGlyphCacheManager *_FontManager = nullptr;
    std::unique_ptr<CFontGenerator> _FontGen;

    uint32 _FontSize = 12;
    CRGBA _Color = CRGBA::Black;
    THotSpot _HotSpot = CComputedString::BottomLeft;
    float _ScaleX = 1;
    float _ScaleZ = 1;
    bool _Shaded = false;
    float _ShadeExtent = 0.001f;
    CRGBA _ShadeColor = CRGBA::Black;
    bool _Keep800x600Ratio = true;

    /// A deque, so that growing copies no vertices and moves no string that a caller points to.
    std::deque<CComputedString> _CacheStrings;
    std::vector<uint32> _FreeSlots;
    CComputedString _ScratchString;
};

} // namespace KV3D
