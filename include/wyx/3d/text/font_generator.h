#pragma once

#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/types.h"

#include <memory>
#include <string>
#include <vector>

struct FT_FaceRec_;
struct FT_LibraryRec_;

namespace KV3D
{

/// Rasterises the glyphs of one font file at any pixel size. For the main thread only.
/// When FreeType fails, the operation makes an error report and throws Exception.
class CFontGenerator : public KVMISC::CRefCount
{
public:
    /// In pixels, one byte of coverage each.
    struct CGlyphBitmap
    {
        /// Valid until the next call on this generator; null for a size of 0.
        const uint8 *Pixels = nullptr;
        uint32 Width = 0;
        uint32 Height = 0;
        sint32 Pitch = 0;
        sint32 Left = 0;
        sint32 Top = 0;
        sint32 AdvX = 0;
        uint32 GlyphIndex = 0;
    };

    /// `fontFileName` is a path. Without a metrics file, the search paths are asked for the font's ".afm".
    explicit CFontGenerator(std::string fontFileName, std::string metricsFileName = {});

    /// Never the same for two generators of a process.
    uint32 getUID() const { return _UID; }
    const std::string &getFontFileName() const { return _FontFileName; }

    /// A character that the font lacks is shown as '.'.
    uint32 getCharIndex(uint16 character) const;
    void getSizes(uint16 character, uint32 size, uint32 &width, uint32 &height);
    CGlyphBitmap getBitmap(uint16 character, uint32 size);
    /// Between two glyph indices at the size last used, in 64ths of a pixel.
    sint32 getKerning(uint16 leftGlyph, uint16 rightGlyph);

    static std::string getErrorText(int freeTypeError);

private:
    struct CFaceCloser
    {
        void operator()(FT_FaceRec_ *face) const;
    };

    uint32 loadGlyph(uint16 character, uint32 size);

    uint32 _UID;
    std::string _FontFileName;
    /// Common to all generators, and declared before the face so that it outlives it.
    std::shared_ptr<FT_LibraryRec_> _Library;
    std::unique_ptr<FT_FaceRec_, CFaceCloser> _Face;
    /// The last glyph, when FreeType's bitmap was not one byte of coverage a pixel already.
    std::vector<uint8> _Coverage;
};

} // namespace KV3D
