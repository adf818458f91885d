#include "wyx/3d/texture/texture_font.h"

#include "wyx/3d/text/font_generator.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/math/rgba.h"

#include <algorithm>
#include <cstdlib>

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// A band of the texture, filled with cells of one size.
struct CCategory
{
    uint32 CellSize;
    uint32 Rows;
    uint32 Top;

    constexpr uint32 getColumns() const { return CTextureFont::Side / CellSize; }
    constexpr uint32 getBottom() const { return Top + Rows * CellSize; }
};

constexpr std::array<CCategory, TEXTUREFONT_NBCATEGORY> Categories = {
    {{8, 8, 0}, {16, 24, 64}, {24, 16, 448}, {32, 4, 832}, {64, 1, 960}}};
static_assert(Categories.back().getBottom() == CTextureFont::Side);

/// A glyph needs an empty row and column beside it, so that filtering does not pick up its neighbours.
constexpr uint32 Border = 1;

/// The number of the first category that passes, or the count of categories.
uint32 findCategory(auto predicate)
{
    return static_cast<uint32>(std::ranges::find_if(Categories, predicate) - Categories.begin());
}

void setMetrics(CTextureFont::CLetterInfo &letter, const CFontGenerator::CGlyphBitmap &glyph)
{
    letter.CharWidth = glyph.Width;
    letter.CharHeight = glyph.Height;
    letter.GlyphIndex = glyph.GlyphIndex;
    letter.Top = glyph.Top;
    letter.Left = glyph.Left;
    letter.AdvX = glyph.AdvX;
}

} // namespace

CTextureFont::CTextureFont()
{
    ITexture::setFilterMode(Linear, LinearNoMipMap);
    setUploadFormat(Alpha);
    // Glyphs are added to the pixels that are already there.
    setReleasable(false);
    resize(Side, Side, CBitmap::Alpha);

    for (uint32 number = 0; number < TEXTUREFONT_NBCATEGORY; ++number)
    {
        const CCategory &category = Categories[number];
        for (uint32 place = 0; place < category.Rows * category.getColumns(); ++place)
        {
            CCell &cell = _Cells[number].emplace_back();
            cell.Category = number;
            cell.X = place % category.getColumns() * category.CellSize;
            cell.Y = category.Top + place / category.getColumns() * category.CellSize;
            cell.U = static_cast<float>(cell.X) / Side;
            cell.V = static_cast<float>(cell.Y) / Side;
            _CellsByPlace[number].push_back(&cell);
        }
    }
}

const CTextureFont::CLetterInfo *CTextureFont::getLetterInfo(const CLetterKey &key)
{
    if (!key.FontGenerator)
        return nullptr;
    const TGlyphId id(key.FontGenerator->getUID(), key.Size, key.Char);
    if (!_Glyphs.contains(id) && !addGlyph(id, key))
        return nullptr;

    const TCells::iterator cell = _Glyphs.at(id);
    TCells &cells = _Cells[cell->Category];
    cells.splice(cells.begin(), cells, cell);
    cell->String = _String;
    return &*cell;
}

bool CTextureFont::addGlyph(const TGlyphId &id, const CLetterKey &key)
{
    // A glyph's bitmap covers at least its measures, so one that measures more than the largest cell is left out
    // before it is drawn: at the sizes a font takes, the drawing alone could take seconds, or fail.
    if (key.Size != 0)
    {
        uint32 width = 0;
        uint32 height = 0;
        key.FontGenerator->getSizes(key.Char, key.Size, width, height);
        if (std::max(width, height) + Border > Categories.back().CellSize)
            return false;
    }
    const CFontGenerator::CGlyphBitmap glyph = key.FontGenerator->getBitmap(key.Char, key.Size);
    const uint32 needed = std::max(glyph.Width, glyph.Height) + Border;
    // The cells that the string has asked for are at the front of their list: when the least recently used one is
    // among them, so are all, and a larger cell is taken rather than one of the string's letters.
    uint32 number = findCategory([&](const CCategory &category) { return category.CellSize >= needed; });
    while (number < TEXTUREFONT_NBCATEGORY && _String != 0 && _Cells[number].back().String == _String)
        ++number;
    if (number == TEXTUREFONT_NBCATEGORY)
        return false;

    const TCells::iterator cell = std::prev(_Cells[number].end());
    if (cell->Used)
        _Glyphs.erase(cell->Id);
    _Glyphs.emplace(id, cell);
    cell->Used = true;
    cell->Id = id;
    cell->Char = key.Char;
    cell->FontGenerator = key.FontGenerator;
    cell->Size = key.Size;
    setMetrics(*cell, glyph);
    touchRect(
        {static_cast<sint32>(cell->X), static_cast<sint32>(cell->Y), glyph.Width + Border, glyph.Height + Border});
    return true;
}

CTextureFont::CCell &CTextureFont::getCellAt(uint32 x, uint32 y)
{
    const uint32 number = findCategory([&](const CCategory &category) { return y < category.getBottom(); });
    const CCategory &category = Categories.at(number);
    const uint32 row = (y - category.Top) / category.CellSize;
    return *_CellsByPlace[number].at(row * category.getColumns() + x / category.CellSize);
}

void CTextureFont::renderCell(CCell &cell)
{
    if (!cell.FontGenerator)
        return;
    const CFontGenerator::CGlyphBitmap glyph = cell.FontGenerator->getBitmap(cell.Char, cell.Size);
    const uint32 rowLength = std::min<uint32>(glyph.Width, std::abs(glyph.Pitch));
    for (uint32 row = 0; row < glyph.Height + Border; ++row)
    {
        uint8 *texels = &getPixels()[(cell.Y + row) * Side + cell.X];
        std::fill_n(texels, glyph.Width + Border, 0);
        if (row < glyph.Height)
            std::copy_n(glyph.Pixels + static_cast<ptrdiff_t>(row) * glyph.Pitch, rowLength, texels);
    }
}

void CTextureFont::doGenerate(bool /*async*/)
{
    const bool wasReleased = getSize() == 0;
    if (wasReleased)
        resize(Side, Side, CBitmap::Alpha);

    if (wasReleased || getTouchedRects().empty())
        for (const auto &[id, cell] : _Glyphs)
            renderCell(*cell);
    else
        for (const CIntRect &rect : getTouchedRects())
            renderCell(getCellAt(rect.X, rect.Y));
}

void CTextureFont::dumpTextureFont(const std::string &fileName) const
{
    CBitmap picture;
    picture.resize(getWidth(), getHeight(), RGBA);
    std::ranges::transform(std::span(getPixels()).first(getSize()), picture.getColors().begin(),
                           [](uint8 coverage) { return CRGBA(coverage, coverage, coverage, coverage); });
    writeFile(fileName, [&](IStream &stream) { picture.writeTGA(stream, 32); });
}

void CTextureFont::serial(IStream &stream)
{
    throw EStream(stream, "A font texture cannot be serialised");
}

} // namespace KV3D
