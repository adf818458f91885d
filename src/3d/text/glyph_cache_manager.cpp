/*
 * Lays out text as textured quads, or only measures it, with glyphs from one font texture shared
 * by its callers. layoutString() and measureString() turn the size into pixels and run the same
 * pen along the text; they differ in whether quads are written. The texture and the material over
 * it are made on first use. Contexts are counted, and when the last one leaves, both are given up
 * together so that later strings start with an empty texture.
 */
#include "wyx/3d/text/glyph_cache_manager.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/text/computed_string.h"
#include "wyx/3d/texture/texture_font.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <limits>
#include <optional>

using namespace KVMISC;

namespace KV3D
{

namespace
{

using CLetterInfo = CTextureFont::CLetterInfo;

// Sizes are meant for a window of this height: 12 becomes 24 in a window 1200 high.
constexpr uint32 ReferenceWindowHeight = 600;
constexpr uint32 MinScaledSize = 2;

/// Nothing while the size depends on a window that is empty.
std::optional<uint32> toPixelSize(uint32 size, const IDriver *driver, bool keep800x600)
{
    // The driver is used only past this point, so a fixed size needs none.
    if (!keep800x600)
        return size;
    uint32 width = 0;
    uint32 height = 0;
    driver->getWindowSize(width, height);
    if (width == 0 || height == 0)
        return std::nullopt;
    // A size too large for 32 bits stays the largest, which no glyph fits, rather than wrap to a small one.
    const uint64 scaled =
        std::min<uint64>(uint64{size} * height / ReferenceWindowHeight, std::numeric_limits<uint32>::max());
    // The minimum holds for scaled sizes only: size 2 in a window 150 high comes to 0 and is
    // raised to 2.
    return std::max(MinScaledSize, static_cast<uint32>(scaled));
}

/// Runs the pen along the text, calls `onVisible(letter, pen)` for each glyph with pixels, and sets the sizes.
template <class TOnVisible>
void runPen(const ucstring &text, CTextureFont &glyphs, CFontGenerator *generator, uint32 size, CComputedString &output,
            TOnVisible onVisible)
{
    sint32 pen = 0;
    // Both limits start inside out, so a text without visible glyphs leaves bottom above top and
    // gets no height.
    sint32 bottom = std::numeric_limits<sint32>::max();
    sint32 top = std::numeric_limits<sint32>::min();
    glyphs.beginString();
    for (const char16_t character : text)
    {
        const CLetterInfo *letter = glyphs.getLetterInfo({character, generator, size});
        // A letter that the texture cannot supply is left out and does not move the pen.
        if (!letter)
            continue;
        // A space has no pixels and yields no quad, but its advance below still counts.
        if (letter->CharWidth != 0 && letter->CharHeight != 0)
        {
            onVisible(*letter, pen);
            // Top is measured up from the baseline. A letter with Top 7 and height 10 reaches down
            // to -3; if the highest Top is 10, the text is 13 high with a baseline of 3.
            bottom = std::min(bottom, letter->Top - static_cast<sint32>(letter->CharHeight));
            top = std::max(top, letter->Top);
        }
        pen += letter->AdvX;
    }

    // The width is the way the pen went, so it includes trailing spaces and can differ from the
    // box around the quads.
    output.Width = static_cast<float>(pen);
    output.Height = bottom < top ? static_cast<float>(top - bottom) : 0;
    output.Baseline = bottom < top ? static_cast<float>(-bottom) : 0;
}

/// What a string laid out in no window is: no size, whatever it held before.
void clearSizes(CComputedString &output)
{
    output.Width = 0;
    output.Height = 0;
    output.Baseline = 0;
}

/// Writes the quads of a string and keeps its box around them.
class CQuadWriter
{
public:
    CQuadWriter(CComputedString &string, size_t maxQuads) : _String(string)
    {
        // Starts inside out, so that the first corner sets all four limits.
        string.BoxXMin = string.BoxZMin = std::numeric_limits<float>::max();
        string.BoxXMax = string.BoxZMax = std::numeric_limits<float>::lowest();
        // One quad a character is the most there can be. The buffer is sized before it is locked,
        // and the destructor cuts off what was not used.
        string.Quads.setNumVertices(static_cast<uint32>(maxQuads) * CComputedString::VerticesPerQuad);
        string.Quads.lock(_Vertices);
    }

    ~CQuadWriter()
    {
        // The lock must be given up before the buffer changes its size.
        _Vertices.unlock();
        _String.Quads.setNumVertices(_VertexCount);
    }

    void add(const CLetterInfo &letter, sint32 pen)
    {
        const auto width = static_cast<float>(letter.CharWidth);
        const auto height = static_cast<float>(letter.CharHeight);
        const auto left = static_cast<float>(pen + letter.Left);
        const auto top = static_cast<float>(letter.Top);
        const float rightU = letter.U + width / CTextureFont::Side;
        // V grows downwards in the texture while z grows upwards, so the bottom of the glyph has
        // the larger V. Dividing by the side turns texels into texture coordinates.
        const float bottomV = letter.V + height / CTextureFont::Side;

        // The order, bottom left, bottom right, top right, top left, is what the clipping code
        // relies on when it takes corners 0 and 2 as opposite.
        addCorner(left, top - height, letter.U, bottomV);
        addCorner(left + width, top - height, rightU, bottomV);
        addCorner(left + width, top, rightU, letter.V);
        addCorner(left, top, letter.U, letter.V);
    }

private:
    void addCorner(float x, float z, float u, float v)
    {
        _Vertices.setVertexCoord(_VertexCount, x, 0, z);
        _Vertices.setTexCoord(_VertexCount++, 0, u, v);
        _String.BoxXMin = std::min(_String.BoxXMin, x);
        _String.BoxXMax = std::max(_String.BoxXMax, x);
        _String.BoxZMin = std::min(_String.BoxZMin, z);
        _String.BoxZMax = std::max(_String.BoxZMax, z);
    }

    CComputedString &_String;
    CVertexBufferReadWrite _Vertices;
    uint32 _VertexCount = 0;
};

} // namespace

CGlyphCacheManager::CGlyphCacheManager() = default;
CGlyphCacheManager::~CGlyphCacheManager() = default;

CTextureFont &CGlyphCacheManager::glyphTexture()
{
    if (!_Texture)
        _Texture = new CTextureFont;
    return *_Texture;
}

CMaterial &CGlyphCacheManager::fontMaterial()
{
    if (!_Material)
    {
        _Material = new CMaterial;
        _Material->initUnlit();
        _Material->setBlendFunc(CMaterial::TBlend::SrcAlpha, CMaterial::TBlend::InvSrcAlpha);
        _Material->setBlend(true);
        // Ties the material to the present texture, which is why resetTexture() has to drop the
        // material as well.
        _Material->setTexture(0, &glyphTexture());
        // The colour comes from the vertices alone, so one texture serves text of any colour.
        _Material->texEnvOpRGB(0, CMaterial::TTexOperator::Replace);
        _Material->texEnvArg0RGB(0, CMaterial::TTexSource::Diffuse, CMaterial::SrcColor);
    }
    return *_Material;
}

void CGlyphCacheManager::layoutString(const ucstring &text, CFontGenerator *generator, CRGBA color, uint32 size,
                                      IDriver *driver, CComputedString &output, bool keep800x600)
{
    output.Color = color;
    const std::optional<uint32> pixelSize = toPixelSize(size, driver, keep800x600);
    if (!pixelSize)
    {
        // A cached string laid out again keeps nothing of the text that it held.
        clearSizes(output);
        // An inside-out box counts as missed by the clip test, like that of a text without visible
        // glyphs.
        output.BoxXMin = output.BoxZMin = std::numeric_limits<float>::max();
        output.BoxXMax = output.BoxZMax = std::numeric_limits<float>::lowest();
        output.Quads.setNumVertices(0);
        return;
    }

    output.FontMaterial = &fontMaterial();
    // Lives until the end of the method, where its destructor unlocks and trims the buffer after
    // the pen has run.
    CQuadWriter quads(output, text.size());
    runPen(text, glyphTexture(), generator, *pixelSize, output,
           [&quads](const CLetterInfo &letter, sint32 pen) { quads.add(letter, pen); });
}

void CGlyphCacheManager::measureString(const ucstring &text, CFontGenerator *generator, CRGBA color, uint32 size,
                                       IDriver *driver, CComputedString &output, bool keep800x600)
{
    output.Color = color;
    // Glyphs are still requested from the texture, but the quads, box and material of the output
    // stay as they were.
    if (const std::optional<uint32> pixelSize = toPixelSize(size, driver, keep800x600))
        runPen(text, glyphTexture(), generator, *pixelSize, output, [](const CLetterInfo &, sint32) {});
    else
        clearSizes(output);
}

void CGlyphCacheManager::writeCacheImage(const std::string &fileName)
{
    // Makes an empty texture first if no text has been laid out yet.
    glyphTexture().dumpTextureFont(fileName);
}

std::string CGlyphCacheManager::describeCache() const
{
    return "MaxMemory: " + toString(MaxMemory) + " MemSize: " + toString(MemSize) + " NbChar: " + toString(NbChar);
}

void CGlyphCacheManager::removeContext()
{
    kvassert(_Contexts > 0);
    // Tested again besides the assertion, so a surplus call does not wrap the count in a build
    // without assertions.
    if (_Contexts > 0 && --_Contexts == 0)
        resetTexture();
}

void CGlyphCacheManager::resetTexture()
{
    _Texture = new CTextureFont;
    // Strings laid out before keep the material they hold, and with it the glyphs that their quads name.
    _Material = nullptr;
}

} // namespace KV3D
