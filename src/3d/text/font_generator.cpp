/*
 * Opens a font with FreeType and gives the sizes, coverage bitmaps and kerning of its glyphs. The
 * FreeType functions are bound on first use, and the generators alive at one time share one
 * library handle. A request for a size or a bitmap sets the pixel size and loads the glyph into
 * the one slot of the face, so it overwrites what the request before it left there. Errors go
 * through check(), which logs and throws, except for a metrics file that cannot be attached, which
 * only gives a warning.
 */
#include "wyx/3d/text/font_generator.h"

#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/runtime/late_library.h"
#include "wyx/misc/text/string_utils.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// FreeType measures in 64ths of a pixel.
constexpr int FractionBits = 6;

// Not given back when a generator dies, so a font made later does not take the number of an
// earlier one.
uint32 NextUID = 0;

/// The functions of FreeType that fonts call. Only the programs that make fonts need the library, so it is loaded
/// with the first font rather than at every program's start.
struct CFreeType : CLateLibrary
{
    CFreeType() : CLateLibrary(WYX_FREETYPE_LIBRARY) {}

    KV_LATE_FUNCTION(InitFreeType, FT_Init_FreeType);
    KV_LATE_FUNCTION(DoneFreeType, FT_Done_FreeType);
    KV_LATE_FUNCTION(NewFace, FT_New_Face);
    KV_LATE_FUNCTION(DoneFace, FT_Done_Face);
    KV_LATE_FUNCTION(AttachFile, FT_Attach_File);
    KV_LATE_FUNCTION(SelectCharmap, FT_Select_Charmap);
    KV_LATE_FUNCTION(GetCharIndex, FT_Get_Char_Index);
    KV_LATE_FUNCTION(SetPixelSizes, FT_Set_Pixel_Sizes);
    KV_LATE_FUNCTION(LoadGlyph, FT_Load_Glyph);
    KV_LATE_FUNCTION(RenderGlyph, FT_Render_Glyph);
    KV_LATE_FUNCTION(GetKerning, FT_Get_Kerning);
};

const CFreeType &freeType()
{
    // Built on the first call, which is when the library gets loaded.
    static const CFreeType functions;
    return functions;
}

/// `format` ends with a %s for FreeType's message.
void check(FT_Error error, const char *format, auto... arguments)
{
    // Returns only on success, so callers can use the result of the FreeType call straight after.
    if (error == 0)
        return;
    const std::string message = formatText(format, arguments..., CFontGenerator::getErrorText(error).c_str());
    kverror("%s", message.c_str());
    throw Exception(message);
}

std::shared_ptr<FT_LibraryRec_> acquireLibrary()
{
    // A weak pointer does not keep the library open by itself: it closes with the last generator,
    // and the next one opens it anew.
    static std::weak_ptr<FT_LibraryRec_> current;
    std::shared_ptr<FT_LibraryRec_> library = current.lock();
    if (!library)
    {
        FT_Library handle = nullptr;
        // Checked before the handle is owned, so a failed start leaves nothing for DoneFreeType to
        // close.
        check(freeType().InitFreeType(&handle), "FT_Init_FreeType() failed: %s");
        library.reset(handle, freeType().DoneFreeType);
        current = library;
    }
    return library;
}

std::string findMetricsFile(const std::string &fontFileName)
{
    // Keeps the name without its folder and swaps the extension: "fonts/a.pfb" looks for "a.afm".
    // A name without a dot is kept whole, as substr() then runs to the end.
    const std::string name = CFile::getFilename(fontFileName);
    return CPath::lookup(name.substr(0, name.rfind('.')) + ".afm", false, false, true);
}

/// The coverage of pixel `x` of `row`, from 0 to 255, or nothing for a pixel mode that holds no coverage.
std::optional<uint8> coverageAt(const FT_Bitmap &bitmap, const uint8 *row, uint32 x)
{
    switch (bitmap.pixel_mode)
    {
    case FT_PIXEL_MODE_MONO:
        // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5. A set
        // bit becomes 255.
        return uint8((row[x / 8] >> (7 - x % 8) & 1) * 255);
    case FT_PIXEL_MODE_GRAY2:
        // Four pixels a byte: x = 5 reads byte 1, shifted right by 4. The factor takes the highest
        // level, 3, to 255.
        return uint8((row[x / 4] >> (6 - 2 * (x % 4)) & 3) * 85);
    case FT_PIXEL_MODE_GRAY4:
        // Two pixels a byte, the left one in the high half. The highest level, 15, times 17 gives
        // 255.
        return uint8((row[x / 2] >> (4 - 4 * (x % 2)) & 15) * 17);
    case FT_PIXEL_MODE_GRAY:
    {
        // At least two levels are assumed, so the division below cannot be by zero. With 17 levels
        // the brightest is 16, and a value of 8 gives 8 * 255 / 16 = 127.
        const uint32 brightest = std::max<uint32>(bitmap.num_grays, 2) - 1;
        return uint8(std::min<uint32>(row[x], brightest) * 255 / brightest);
    }
    case FT_PIXEL_MODE_BGRA:
        // The fourth byte is alpha, which serves as coverage; the colour is dropped.
        return row[4 * x + 3];
    default:
        return std::nullopt;
    }
}

/// One byte of coverage a pixel, top row first, from any bitmap that FreeType renders: the strikes of a bitmap font,
/// and those that an outline font holds for small sizes, keep their own depth, often one bit a pixel.
std::vector<uint8> coverageOf(const FT_Bitmap &bitmap)
{
    const uint32 width = bitmap.width;
    // A negative pitch stores the bottom row first; going down a row still adds the pitch.
    const uint8 *top = bitmap.buffer + (bitmap.pitch < 0 ? -ptrdiff_t(bitmap.pitch) * (bitmap.rows - 1) : 0);
    // Rows are packed without padding, so the pitch of the result is its width.
    std::vector<uint8> coverage(size_t(width) * bitmap.rows);
    for (uint32 y = 0; y < bitmap.rows; ++y)
        for (uint32 x = 0; x < width; ++x)
        {
            const auto value = coverageAt(bitmap, top + ptrdiff_t(y) * bitmap.pitch, x);
            // A glyph without pixels, such as a space, never gets here, so its mode does not
            // matter.
            if (!value)
            {
                const std::string message = toString("FT_Render_Glyph() gave pixels of the unknown mode %u",
                                                     static_cast<unsigned>(bitmap.pixel_mode));
                kverror("%s", message.c_str());
                throw Exception(message);
            }
            coverage[size_t(y) * width + x] = *value;
        }
    return coverage;
}

} // namespace

// FreeType destroys the faces still open when its library closes, so a face must be closed while
// the library handle is alive.
void CFontGenerator::CFaceCloser::operator()(FT_FaceRec_ *face) const
{
    freeType().DoneFace(face);
}

CFontGenerator::CFontGenerator(std::string fontFileName, std::string metricsFileName)
    : _UID(NextUID++), _FontFileName(std::move(fontFileName)), _Library(acquireLibrary())
{
    const char *name = _FontFileName.c_str();
    FT_Face face = nullptr;
    check(freeType().NewFace(_Library.get(), name, 0, &face), "FT_New_Face() failed with file '%s': %s", name);
    // Owned from here on, so the face is closed if a later step throws.
    _Face.reset(face);

    if (metricsFileName.empty())
        metricsFileName = findMetricsFile(_FontFileName);
    // An empty name means that no metrics were found, which is no error. If attaching fails, the
    // font works on without the extra metrics.
    if (const FT_Error error = metricsFileName.empty() ? 0 : freeType().AttachFile(face, metricsFileName.c_str()))
        kvwarning("FT_Attach_File() failed with file '%s': %s", metricsFileName.c_str(), getErrorText(error).c_str());

    // getCharIndex() passes UTF-16 units as character codes, so a font without a Unicode map is
    // refused.
    check(freeType().SelectCharmap(face, FT_ENCODING_UNICODE), "FT_Select_Charmap() failed with file '%s': %s", name);
}

uint32 CFontGenerator::getCharIndex(uint16 character) const
{
    // Index 0 is FreeType's missing glyph, for which a dot stands in. If the font lacks the dot
    // too, the result is 0 and the missing glyph itself is loaded.
    const uint32 index = freeType().GetCharIndex(_Face.get(), character);
    return index != 0 ? index : freeType().GetCharIndex(_Face.get(), '.');
}

uint32 CFontGenerator::loadGlyph(uint16 character, uint32 size)
{
    // The size has to be set first, because FreeType scales the glyph while loading it.
    check(freeType().SetPixelSizes(_Face.get(), size, size), "FT_Set_Pixel_Sizes() failed: %s");
    const uint32 index = getCharIndex(character);
    check(freeType().LoadGlyph(_Face.get(), index, FT_LOAD_DEFAULT), "FT_Load_Glyph() failed: %s");
    return index;
}

void CFontGenerator::getSizes(uint16 character, uint32 size, uint32 &width, uint32 &height)
{
    loadGlyph(character, size);
    // The shift drops the fraction: 650 / 64 is 10.15 and gives 10 pixels.
    width = static_cast<uint32>(_Face->glyph->metrics.width >> FractionBits);
    height = static_cast<uint32>(_Face->glyph->metrics.height >> FractionBits);
}

CFontGenerator::CGlyphBitmap CFontGenerator::getBitmap(uint16 character, uint32 size)
{
    const uint32 index = loadGlyph(character, size);
    // Size 0 gives an empty bitmap, but the glyph index is still filled in.
    if (size == 0)
        return {.GlyphIndex = index};

    FT_GlyphSlot slot = _Face->glyph;
    check(freeType().RenderGlyph(slot, FT_RENDER_MODE_NORMAL), "FT_Render_Glyph() failed: %s");
    // Only 8-bit coverage with 256 levels and the top row first can be handed out as it is.
    // Anything else is converted into _Coverage.
    const bool isCoverage =
        slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && slot->bitmap.num_grays == 256 && slot->bitmap.pitch >= 0;
    if (!isCoverage)
        _Coverage = coverageOf(slot->bitmap);
    // The pixels belong to the glyph slot or to _Coverage, so the caller must use or copy them
    // before the next glyph is loaded.
    return {.Pixels = isCoverage ? slot->bitmap.buffer : _Coverage.data(),
            .Width = slot->bitmap.width,
            .Height = slot->bitmap.rows,
            .Pitch = isCoverage ? slot->bitmap.pitch : static_cast<sint32>(slot->bitmap.width),
            .Left = slot->bitmap_left,
            .Top = slot->bitmap_top,
            .AdvX = static_cast<sint32>(slot->advance.x >> FractionBits),
            .GlyphIndex = index};
}

// Takes glyph indices, not characters, and depends on the pixel size set last. The result stays in
// 64ths of a pixel, unlike AdvX of getBitmap().
sint32 CFontGenerator::getKerning(uint16 leftGlyph, uint16 rightGlyph)
{
    if (!FT_HAS_KERNING(_Face.get()))
        return 0;
    FT_Vector kerning{};
    check(freeType().GetKerning(_Face.get(), leftGlyph, rightGlyph, FT_KERNING_DEFAULT, &kerning),
          "FT_Get_Kerning() failed: %s");
    return static_cast<sint32>(kerning.x);
}

std::string CFontGenerator::getErrorText(int freeTypeError)
{
    // FreeType may be built without its messages, but its header expands into them when included again.
#undef FTERRORS_H_
// The three macros turn FreeType's error list into a switch in which each error is a case that
// returns its text. A code outside the list falls through to the line after the include.
#define FT_ERROR_START_LIST                                                                                            \
    switch (freeTypeError)                                                                                             \
    {
#define FT_ERRORDEF(name, code, text)                                                                                  \
    case code:                                                                                                         \
        return text;
#define FT_ERROR_END_LIST }
#include FT_ERRORS_H
    return toString("Unknown freetype2 error, errcode: 0x%x", static_cast<unsigned>(freeTypeError));
}

} // namespace KV3D
