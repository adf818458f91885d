#pragma once

#include "wyx/3d/texture/texture.h"

#include <array>
#include <list>
#include <map>
#include <string>
#include <tuple>

namespace KV3D
{

class CFontGenerator;

inline constexpr uint32 TEXTUREFONT_NBCATEGORY = 5;

/// The glyph cache: an alpha texture of square cells in five sizes, recycled least recently used first.
class CTextureFont : public ITexture
{
public:
    KVMISC_CLASS_NAME(CTextureFont)

    static constexpr uint32 Side = 1024;

    struct CLetterKey
    {
        uint16 Char = 0xFFFF;
        CFontGenerator *FontGenerator = nullptr;
        /// In pixels.
        uint32 Size = 0;
    };

    /// One cell. It describes its glyph until the cell is recycled.
    struct CLetterInfo
    {
        uint16 Char = 0xFFFF;
        /// Null for a free cell.
        KVMISC::CWeakRefPtr<CFontGenerator> FontGenerator;
        uint32 Size = 0;
        uint32 Category = 0;
        /// The top left corner, in texture space.
        float U = 0;
        float V = 0;
        uint32 CharWidth = 0;
        uint32 CharHeight = 0;
        uint32 GlyphIndex = 0;
        /// From the pen to the bitmap, and to the next pen position, in pixels.
        sint32 Top = 0;
        sint32 Left = 0;
        sint32 AdvX = 0;
    };

    CTextureFont();
    CTextureFont(const CTextureFont &) = delete;
    CTextureFont &operator=(const CTextureFont &) = delete;

    /// Finds or places a glyph; its pixels arrive with the next `generate`. Null when it is over 63 pixels a side.
    const CLetterInfo *getLetterInfo(const CLetterKey &key);

    /// From here to the next call, the glyphs asked for keep their cells: the letters of one string never take each
    /// other's place. A glyph that then finds every cell of its size and above in use is left out, as a null letter.
    void beginString() { ++_String; }

    /// Writes a 32-bit TGA with the coverage in all four channels.
    void dumpTextureFont(const std::string &fileName) const;

    void doGenerate(bool async = false) override;
    /// Throws EStream: there is no stored form.
    void serial(KVMISC::IStream &stream) override;

private:
    /// Generator, size and character.
    using TGlyphId = std::tuple<uint32, uint32, uint16>;

    struct CCell : CLetterInfo
    {
        TGlyphId Id{0, 0, 0};
        bool Used = false;
        /// The string that last asked for it.
        uint64 String = 0;
        uint32 X = 0;
        uint32 Y = 0;
    };

    using TCells = std::list<CCell>;

    bool addGlyph(const TGlyphId &id, const CLetterKey &key);
    void renderCell(CCell &cell);
    CCell &getCellAt(uint32 x, uint32 y);

    std::map<TGlyphId, TCells::iterator> _Glyphs;
    /// Most recently used first.
    std::array<TCells, TEXTUREFONT_NBCATEGORY> _Cells;
    /// The same cells, row by row.
    std::array<std::vector<CCell *>, TEXTUREFONT_NBCATEGORY> _CellsByPlace;
    /// The string being laid out; 0 before the first.
    uint64 _String = 0;
};

} // namespace KV3D
