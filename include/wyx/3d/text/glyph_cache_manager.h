#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/text/ucstring.h"

#include <string>

namespace KV3D
{

class CComputedString;
class CFontGenerator;
class CMaterial;
class CTextureFont;
class IDriver;

/// The font manager: it lays strings out, and owns the glyph texture and the material that they are drawn with.
/// It must outlive them.
class CGlyphCacheManager
{
public:
    /// Only reported, by `describeCache`.
    uint32 MemSize = 0;
    uint32 MaxMemory = 1000000;
    uint32 NbChar = 0;

    CGlyphCacheManager();
    CGlyphCacheManager(const CGlyphCacheManager &) = delete;
    ~CGlyphCacheManager();

    CMaterial &fontMaterial();

    /// An 8-bit text is read as Latin-1. `size` is in pixels; with `keep800x600`, in those of a window 600 high, and
    /// then an empty window gives `output` the colour, no size and no quad.
    void layoutString(const KVMISC::ucstring &text, CFontGenerator *generator, CRGBA color, uint32 size,
                      IDriver *driver, CComputedString &output, bool keep800x600 = true);
    /// The same for the colour, `Width`, `Height` and `Baseline` alone.
    void measureString(const KVMISC::ucstring &text, CFontGenerator *generator, CRGBA color, uint32 size,
                       IDriver *driver, CComputedString &output, bool keep800x600 = true);

    std::string describeCache() const;
    /// The cache's picture as a TGA file, the coverage in all four channels.
    void writeCacheImage(const std::string &fileName);

    /// Forgets every glyph. Strings that were laid out before must be laid out again.
    void resetTexture();

    /// The text contexts that keep strings laid out here. The last to go forgets the glyphs, which no string of
    /// another context may then still need.
    void addContext() { ++_Contexts; }
    void removeContext();

private:
    CTextureFont &glyphTexture();

    CCountedPtr<CMaterial> _Material;
    CCountedPtr<CTextureFont> _Texture;
    uint32 _Contexts = 0;
};

} // namespace KV3D
