/*
 * Lays out strings with a real font against a recording driver and compares the resulting quads,
 * colours and draws with numbers worked out from the glyph bitmaps. A context turns text into an
 * index and keeps a computed string behind it; that string either draws itself at once or adds its
 * quads to a buffer, which a later flush turns into a draw. The font manager owns the material and
 * texture that those quads point into. The recorded draws pile up until a test takes them away, so
 * the order of drawing, flushing and clearing matters throughout.
 */
#include "support/3d/font.h"
#include "support/3d/recording_driver.h"
#include "support/expected_assertion.h"
#include "wyx/3d/text/font_generator.h"
#include "wyx/3d/text/glyph_cache_manager.h"
#include "wyx/3d/text/render_string_buffer.h"
#include "wyx/3d/text/text_context.h"
#include "wyx/3d/texture/texture_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

using CDraw = CRecordingDriver::CDraw;

// In a window of 800 x 600 the scaling rule leaves a font size as it is, so glyphs asked of the
// font at 30 can be compared directly. It also makes a position of 0.5, 0.5 the pixel 400, 300.
struct Text : testing::Test
{
    Text()
    {
        Driver.Caps.Width = 800;
        Driver.Caps.Height = 600;
        Context.init(&Driver, &Fonts);
        Context.setFontGenerator(FontPath);
        Context.setFontSize(30);
        Context.setColor(CRGBA::White);
    }

    // The string stays in the context's cache under a new index, so a test can change it through
    // the reference and still print it by that index.
    CComputedString &layOut(const std::string &text) { return *Context.getCachedString(Context.textPush(text)); }

    // Empties the driver's whole list but returns only the last draw, so earlier draws on screen
    // are dropped too. When nothing was recorded the result is an empty draw.
    CDraw flush()
    {
        Buffer.flush(Driver, Fonts.fontMaterial());
        return Driver.Draws.empty() ? CDraw() : std::exchange(Driver.Draws, {}).back();
    }

    // Members are destroyed in reverse order, so the context goes before the font manager and the
    // driver whose addresses it was given. Keep it declared after both.
    CRecordingDriver Driver;
    CGlyphCacheManager Fonts;
    CTextContext Context;
    CRenderStringBuffer Buffer;
};

TEST_F(Text, LayoutFollowsTheFontsMetrics)
{
    CFontGenerator font(FontPath);
    const auto tall = font.getBitmap('H', 30);
    const auto blank = font.getBitmap(' ', 30);
    const auto deep = font.getBitmap('g', 30);

    CComputedString &string = layOut("H g");
    EXPECT_EQ(string.Width, tall.AdvX + blank.AdvX + deep.AdvX);
    // The baseline is how far the deepest glyph hangs below the writing line: the part of the g's
    // bitmap that its top does not account for.
    EXPECT_EQ(string.Baseline, sint32(deep.Height) - deep.Top);
    EXPECT_EQ(string.Height, float(tall.Top) + string.Baseline);
    // The blank advances the pen but makes no quad, so three characters give two quads of four
    // vertices.
    ASSERT_EQ(string.Quads.getNumVertices(), 8u);
    // Vertex 7 is the top left corner of the g: the pen stands after the H and the blank, the
    // glyph's own left offset is added, and z counts upwards from the baseline.
    EXPECT_EQ(*CVertexBufferRead(string.Quads).getVertexCoordPointer(7),
              CVector(float(tall.AdvX + blank.AdvX + deep.Left), 0, float(deep.Top)));

    CComputedString measured(false);
    // Size 15 in a window 1200 high scales to 15 x 1200 / 600 = 30, so the measures must equal
    // those of the string above.
    Driver.Caps.Height = 1200;
    Fonts.measureString("H g", &font, CRGBA::Red, 15, &Driver, measured);
    EXPECT_EQ(CVector(measured.Width, measured.Height, measured.Baseline),
              CVector(string.Width, string.Height, string.Baseline));
    // However small the window, the glyphs keep a size of two pixels.
    Driver.Caps.Height = 100;
    // Scaled by 100 / 600, a size of 3 would be 0.5, which is raised to 2.
    Fonts.measureString("H", &font, CRGBA::Red, 3, &Driver, measured);
    EXPECT_EQ(measured.Width, font.getBitmap('H', 2).AdvX);

    // The last argument turns scaling off: the window is still 100 high, yet the blanks advance as
    // they do at size 30 and not at 5.
    Fonts.layoutString("  ", &font, CRGBA::Red, 30, &Driver, string, false);
    EXPECT_EQ(CVector(string.Width, string.Height, string.Baseline), CVector(2.f * float(blank.AdvX), 0, 0));
    EXPECT_EQ(string.Quads.getNumVertices(), 0u);

    Driver.Caps.Height = 0;
    Fonts.layoutString("H", &font, CRGBA::Blue, 30, &Driver, string);
    EXPECT_TRUE(string.Color == CRGBA::Blue && string.Height == 0);
}

TEST_F(Text, TheSelectionStopsAtTheLastLetter)
{
    const struct
    {
        uint32 Start;
        uint32 Size;
        // The quads left once the selection is cut to the six letters. For {2, ~0u}, start plus
        // size wraps to 1 in 32 bits, so the end cannot be found by a plain sum; four letters
        // remain.
        uint32 Drawn;
    } cases[] = {{0, ~0u, 6}, {2, 3, 3}, {2, ~0u, 4}, {5, 1, 1}, {6, 1, 0}, {~0u, ~0u, 0}, {0, 0, 0}};
    CComputedString &string = layOut("abcdef");
    for (const auto &[start, size, drawn] : cases)
    {
        string.SelectionStart = start;
        string.SelectionSize = size;
        string.drawOnScreen(Driver, 0, 0);
        EXPECT_EQ(Driver.Draws.empty() ? 0 : Driver.Draws[0].getPrimitiveCount(), drawn);
        // Each letter owns four vertices, so a selection starting at letter 2 must begin with
        // index 8.
        EXPECT_TRUE(Driver.Draws.empty() || Driver.Draws[0].Indexes[0] == 4 * start);
        string.drawClippedToBuffer(Driver, Buffer, 0.5f, 0.5f, 0, 0, 1, 1);
        EXPECT_EQ(Buffer.NumQuads, drawn);
        // Clears both the draw on screen and the buffered quads; otherwise the next row would read
        // this row's first draw and add to its quad count.
        flush();
    }
}

TEST_F(Text, AViewOfNoSizeOrBeyondAnyDrawsNothingOnScreen)
{
    CComputedString &string = layOut("abc");
    // NaN compares false with every number, so a check such as side <= 0 does not catch it.
    // Infinity and 1e10 pass that check as well and need an upper bound.
    const float sides[] = {0, -1, std::nanf(""), INFINITY, 1e10f};
    for (const float side : sides)
    {
        Driver.State.Viewport.SizeX = side;
        string.drawOnScreen(Driver, 0.5f, 0.5f);
        EXPECT_TRUE(std::exchange(Driver.Draws, {}).empty()) << side;
    }
    // The same call with a usable size does draw, which shows that the empty results above came
    // from the viewport and not from the string.
    Driver.State.Viewport.SizeX = 1;
    string.drawOnScreen(Driver, 0.5f, 0.5f);
    EXPECT_EQ(Driver.Draws.size(), 1u);
}

TEST_F(Text, ClippingKeepsTheMapFromPositionToTexture)
{
    const CComputedString &string = layOut("MWM");
    string.drawClippedToBuffer(Driver, Buffer, 0.5f, 0.5f, 0, 0, 1, 1);
    const CDraw whole = flush();

    // Strictly inside the middle letter.
    const CVector min = whole.Positions[4] + CVector(3, 0, 2);
    const CVector max = whole.Positions[6] - CVector(5, 0, 7);
    // Clip bounds are fractions of the window, hence the division of pixels by 800 and 600.
    string.drawClippedToBuffer(Driver, Buffer, 0.5f, 0.5f, min.x / 800, min.z / 600, max.x / 800, max.z / 600);
    const CDraw cut = flush();

    string.drawClippedToBuffer(Driver, Buffer, 0.5f, 0.5f, max.x / 800, min.z / 600, min.x / 800, max.z / 600);
    EXPECT_EQ(Buffer.NumQuads, 0u) << "a clip whose sides cross holds nothing";

    ASSERT_EQ(cut.Positions.size(), 4u);
    const CVector corners[] = {min, {max.x, 0, min.z}, max, {min.x, 0, max.z}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_LT((cut.Positions[i] - corners[i]).norm(), 1e-3f);
        const CVector pixels = corners[i] - whole.Positions[4];
        // The texture is 1024 texels wide and a glyph is drawn one texel to a pixel, so cutting 3
        // pixels off the left moves u by 3 / 1024. In v the sign turns, because z grows upwards
        // while texture rows run down.
        EXPECT_NEAR(cut.UVs[i].u, whole.UVs[4].u + pixels.x / 1024, 1e-6f);
        EXPECT_NEAR(cut.UVs[i].v, whole.UVs[4].v - pixels.z / 1024, 1e-6f);
    }
}

TEST_F(Text, LetterColoursHoldAcrossLettersThatAreClippedAway)
{
    Driver.Caps.ColorFormat = CVertexBuffer::BGRA;
    const uint32 index = Context.textPush("HHHH");
    CLetterColors colors;
    colors.pushLetterColor(0, CRGBA::Red);
    // A colour holds from its letter until the next one pushed: letters 0 to 2 are red and letter
    // 3 is green.
    colors.pushLetterColor(3, CRGBA::Green);
    Context.setLetterColors(colors, index);
    EXPECT_TRUE(Context.isSameLetterColors(colors, index));

    // Four equal letters make half the width exactly two letters. Clipping there leaves letters 2
    // and 3, and letter 2 must still be red though its colour was set on a letter that is gone.
    const float twoLetters = Context.getCachedString(index)->Width / 2 / 800;
    Context.printClipAt(Buffer, 0, 0, index, twoLetters, 0, 1, 1);
    ASSERT_EQ(Buffer.NumQuads, 2u);
    const CVertexBufferRead vertices(Buffer.Quads);
    // The driver asks for BGRA, so red lands in the third byte. Full channels come out as 254,
    // which is what 255 x 255 >> 8 gives.
    EXPECT_EQ(*vertices.getColorPointer(0), CRGBA(0, 0, 254, 254));
    EXPECT_EQ(*vertices.getColorPointer(4), CRGBA(0, 254, 0, 254));

    Context.erase(index);
    // An erased slot compares equal to having no letter colours, while an index that was not
    // handed out compares equal to nothing, even to an empty set.
    EXPECT_TRUE(Context.isSameLetterColors(CLetterColors(), index));
    EXPECT_FALSE(Context.isSameLetterColors(CLetterColors(), 9));
}

TEST_F(Text, UnprojectedLettersProjectBackOntoTheirPixels)
{
    CFrustum frustum;
    frustum.initCentered(0.4f, 0.3f, 0.1f, 100);
    const uint32 index = Context.textPush("ab");
    Context.printClipAt(Buffer, 0.25f, 0.5f, index, 0, 0, 1, 1);
    const CDraw flat = flush();

    // Places the same string at depth 7 in front of the camera. With an identity view, projecting
    // its corners through the same frustum must give back the flat pixels.
    Context.printClipAtUnProjected(Buffer, frustum, CMatrix::Identity, 0.25f, 0.5f, 7, index, 0, 0, 1, 1);
    Buffer.flushUnProjected(Driver, Fonts.fontMaterial(), true);
    const CDraw &deep = Driver.Draws.at(0);
    EXPECT_TRUE(deep.Material.getZWrite() && !flat.Material.getZWrite());
    ASSERT_EQ(deep.Positions.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        // Projection yields fractions of the window, so they are scaled to pixels before the
        // comparison.
        const CVector screen = frustum.project(deep.Positions[i]);
        EXPECT_FLOAT_EQ(deep.Positions[i].y, 7);
        EXPECT_LT((CVector(screen.x * 800, 0, screen.y * 600) - flat.Positions[i]).norm(), 1e-2f);
    }
}

TEST_F(Text, TheShadeGoesFirstAndTheHotSpotLandsOnThePosition)
{
    Context.setShaded(true);
    Context.setShadeExtent(0.01f);
    Context.setShadeColor({0, 0, 9, 128});
    Context.setHotSpot(CComputedString::TopRight);
    const CComputedString &string = layOut("Hi");
    Context.printAt(0.5f, 0.5f, 0);

    ASSERT_EQ(Driver.Draws.size(), 2u);
    // The hot spot is the string's top right corner, so the origin lies a full width to the left
    // of and a full height below pixel 400, 300.
    const CVector position(400 - string.Width, 0, 300 - string.Height);
    EXPECT_EQ(Driver.Draws[0].Material.getColor(), CRGBA(0, 0, 9, 127));
    // The extent is a fraction of each side: 0.01 is 8 pixels across and 6 down. The shade is
    // recorded first so that the letters cover it.
    EXPECT_EQ(Driver.Draws[0].State.Model.getPos(), position + CVector(8, 0, -6));
    EXPECT_EQ(Driver.Draws[1].Material.getColor(), CRGBA::White);
    EXPECT_EQ(Driver.Draws[1].State.Model.getPos(), position);

    Context.setShadeColor({0, 0, 9, 1});
    Driver.Draws.clear();
    Context.printAt(0.5f, 0.5f, 0);
    ASSERT_EQ(Driver.Draws.size(), 2u);
    // Without the added 1, 255 >> 8 would be 0 and the faintest shade would vanish.
    EXPECT_EQ(Driver.Draws[0].Material.getColor().A, 1) << "(255 x 1 + 1) >> 8";
}

TEST_F(Text, ErasedIndexesComeBackOnceEach)
{
    for (const uint32 expected : {0, 1, 2})
        EXPECT_EQ(Context.textPush("a"), expected);
    // Freed indexes are reused last in, first out. Erasing 0 twice must list it only once, or two
    // later strings would share a slot; so 2 and 0 come back, then the new index 3.
    for (const uint32 index : {0, 2, 0})
        Context.erase(index);
    for (const uint32 expected : {2, 0, 3})
        EXPECT_EQ(Context.textPush("b"), expected);

    const CExpectedAssertion unknown("_CacheStrings.size()");
    Context.erase(4);
    Context.printAt(0, 0, 4);
    // Indexes 0 to 3 are in use, so 4 is out of range: the erase and the print each raise the
    // assertion once.
    EXPECT_EQ(unknown.count(), 2);

    Context.clear();
    // Formatted text is cut to 2047 letters, and after a clear the indexes start again from 0.
    EXPECT_EQ(Context.textPush("%s", std::string(3000, 'x').c_str()), 0u);
    EXPECT_EQ(Context.getCachedString(0)->countSelectedQuads(), 2047u);
}

TEST_F(Text, AStringLaidOutInNoWindowKeepsNothingOfTheStringBefore)
{
    const uint32 index = Context.textPush(std::string(16, 'W'));
    CComputedString scratch(false);
    Fonts.measureString(std::string(16, 'W'), Context.getFontGenerator(), CRGBA::White, 30, &Driver, scratch);
    ASSERT_GT(scratch.Width, 0);
    Context.erase(index);

    // Minimised, say: the 800 x 600 rule has no height to scale the font by.
    Driver.Caps.Width = 0;
    Driver.Caps.Height = 0;
    // Reuses the object that just measured the wide string, so its old width has to be overwritten
    // even though no glyph is laid out this time.
    Fonts.measureString("i", Context.getFontGenerator(), CRGBA::Red, 30, &Driver, scratch);
    EXPECT_EQ(CVector(scratch.Width, scratch.Height, scratch.Baseline), CVector::Null);
    EXPECT_EQ(scratch.Color, CRGBA::Red);

    // Getting the same index back is what makes the check meaningful: the slot held sixteen
    // letters before.
    ASSERT_EQ(Context.textPush("i"), index);
    const CComputedString &pushed = *Context.getCachedString(index);
    EXPECT_EQ(CVector(pushed.Width, pushed.Height, pushed.Baseline), CVector::Null);
    EXPECT_EQ(pushed.Quads.getNumVertices(), 0u);
    Context.printAt(0.5f, 0.5f, index);
    EXPECT_TRUE(Driver.Draws.empty());
}

TEST_F(Text, AStringPushedIntoAnErasedSlotIsDrawnWhole)
{
    const uint32 index = Context.textPush("abc");
    CComputedString &erased = *Context.getCachedString(index);
    erased.SelectionStart = 1;
    erased.SelectionSize = 1;
    Context.erase(index);
    CLetterColors colors;
    colors.pushLetterColor(0, CRGBA::Red);
    // Set after the erase on purpose: colours given to a free slot must not reach the next string
    // pushed into it, and neither may the selection of one letter above.
    Context.setLetterColors(colors, index);

    ASSERT_EQ(Context.textPush("xyz"), index);
    const CComputedString &pushed = *Context.getCachedString(index);
    EXPECT_EQ(pushed.countSelectedQuads(), 3u);
    EXPECT_TRUE(Context.isSameLetterColors(CLetterColors(), index));
    Context.printAt(0.5f, 0.5f, index);
    ASSERT_EQ(Driver.Draws.size(), 1u);
    EXPECT_EQ(Driver.Draws[0].Positions.size(), 12u);
}

TEST_F(Text, GlyphsTooLargeForTheCacheAreLeftOutWithoutBeingDrawn)
{
    Context.setKeep800x600Ratio(false);
    for (const uint32 size : {100u, 65535u, 0xFFFFFFFFu})
    {
        Context.setFontSize(size);
        const CComputedString &string = layOut("W");
        EXPECT_EQ(string.Quads.getNumVertices(), 0u) << size;
        EXPECT_EQ(string.Width, 0) << size;
    }
    // Scaled to a window twice as high, a size of 2^31 is no smaller.
    Context.setKeep800x600Ratio(true);
    Driver.Caps.Height = 1200;
    // Doubling 2^31 gives 2^32, which wraps to 0 in 32 bits and would then pass for a small size.
    Context.setFontSize(0x80000000u);
    EXPECT_EQ(layOut("W").Quads.getNumVertices(), 0u);
}

TEST_F(Text, LettersOfOneStringNeverTakeEachOthersCells)
{
    // Sixteen cells hold glyphs of 60 pixels: the letters after them find none left and are left out.
    Context.setKeep800x600Ratio(false);
    Context.setFontSize(60);
    const CComputedString &string = layOut("ABCDEFGHIJKLMNOPQRST");
    ASSERT_EQ(string.Quads.getNumVertices(), 16u * 4);
    auto &glyphs = static_cast<CTextureFont &>(*string.FontMaterial->getTexture(0));
    // Fills the texture's pixels in memory, which the comparison below reads.
    glyphs.generate();

    CFontGenerator font(FontPath);
    CVertexBufferRead quads(string.Quads);
    for (uint32 letter = 0; letter < 16; ++letter)
    {
        const auto glyph = font.getBitmap(static_cast<uint16>('A' + letter), 60);
        // The fourth corner of a quad is the glyph's top left.
        const CUV corner = *quads.getTexCoordPointer(letter * 4 + 3);
        // Texture coordinates times 1024 give the texel's column and row; rounding absorbs float
        // error that truncation would turn into the texel before.
        const uint8 *cell = &glyphs.getPixels()[std::lround(corner.v * 1024) * 1024 + std::lround(corner.u * 1024)];
        // Rows lie 1024 bytes apart in the texture but Pitch bytes apart in the font's bitmap. Had
        // two letters shared a cell, one of them would find the other's pixels here.
        for (size_t row = 0; row < glyph.Height; ++row)
            ASSERT_TRUE(
                std::equal(cell + row * 1024, cell + row * 1024 + glyph.Width, glyph.Pixels + row * glyph.Pitch))
                << char('A' + letter);
    }
}

TEST(TextContexts, KeepTheirGlyphsUntilTheLastOfTheirFontManagerGoes)
{
    CRecordingDriver driver;
    driver.Caps.Width = 800;
    driver.Caps.Height = 600;
    CGlyphCacheManager fonts;
    const auto open = [&](CTextContext &context)
    {
        context.init(&driver, &fonts);
        context.setFontGenerator(FontPath);
    };
    const auto firstUV = [](const CComputedString &string)
    { return *CVertexBufferRead(string.Quads).getTexCoordPointer(0); };

    auto kept = std::make_unique<CTextContext>();
    open(*kept);
    const CComputedString &string = *kept->getCachedString(kept->textPush("ABC"));
    // The counted pointer keeps this texture alive to the end of the test, so a new texture cannot
    // take its address and make the last comparison fail by chance.
    const CCountedPtr<ITexture> glyphs = string.FontMaterial->getTexture(0);
    {
        // Opens and closes a second context on the same manager; its end must leave the glyphs
        // alone while the first context remains.
        CTextContext other;
        open(other);
        other.textPush("zzzyyy");
    }
    EXPECT_EQ(fonts.fontMaterial().getTexture(0), glyphs.get());
    // Laid out again, the letters are found where the cached string draws them from.
    CComputedString again;
    kept->buildComputedString(ucstring(u"ABC"), again);
    EXPECT_EQ(firstUV(again), firstUV(string));

    kept.reset();
    EXPECT_NE(fonts.fontMaterial().getTexture(0), glyphs.get()) << "the last context forgets the glyphs";
}

// A cached string draws with the texture it was laid out in, so moving its context to another
// manager, and even destroying the first manager, must not change what is printed.
TEST(TextContexts, DrawTheirCachedStringsWithTheirGlyphsOnceBoundToAnotherFontManager)
{
    CRecordingDriver driver;
    driver.Caps.Width = 800;
    driver.Caps.Height = 600;
    auto first = std::make_unique<CGlyphCacheManager>();
    CGlyphCacheManager second;
    CTextContext context;
    context.init(&driver, first.get());
    context.setFontGenerator(FontPath);
    const uint32 index = context.textPush("ABC");
    const CCountedPtr<ITexture> glyphs = context.getCachedString(index)->FontMaterial->getTexture(0);

    // The context was the first manager's last, which then forgets its glyphs, and is then gone.
    context.init(&driver, &second);
    EXPECT_NE(first->fontMaterial().getTexture(0), glyphs.get());
    first.reset();
    context.printAt(0.5f, 0.5f, index);
    ASSERT_EQ(driver.Draws.size(), 1u);
    EXPECT_EQ(driver.Draws[0].Material.getTexture(0), glyphs.get());
}

TEST_F(Text, AResetGivesTheMaterialTheNewTexture)
{
    const CCountedPtr<ITexture> old = layOut("a").FontMaterial->getTexture(0);
    Fonts.resetTexture();
    // The string laid out after the reset has to reach the new texture through its material, and
    // its glyph has to be drawn there: a brightest pixel of 255 shows that it was.
    ITexture *fresh = layOut("b").FontMaterial->getTexture(0);
    ASSERT_NE(fresh, old.get());
    fresh->generate();
    EXPECT_EQ(std::ranges::max(fresh->getPixels()), 255);
    EXPECT_EQ(Fonts.describeCache(), "MaxMemory: 1000000 MemSize: 0 NbChar: 0");
}

} // namespace
