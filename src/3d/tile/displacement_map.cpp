/*
 * Turns a square grey picture into signed heights, one byte per cell, and puts a visible warning
 * pattern in place of a missing or wrongly sized one. Only the file name is streamed: reading one
 * drops the values, so load has to run again before they can be used.
 */
#include "wyx/3d/tile/displacement_map.h"

#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{

namespace
{

constexpr uint32 Side = CDisplacementMapEntry::Side;
constexpr uint32 ValueCount = Side * Side;

/// Empty when the file is missing. Not a CTextureFile, whose placeholders would pass for real maps.
CBitmap loadLuminance(const std::string &path)
{
    CBitmap bitmap;
    bitmap.setLoadGreyAsAlpha(false);
    const std::string location = CPath::lookup(path, false, false);
    if (CIFile file; !location.empty() && file.open(location))
        bitmap.load(file);
    if (CBitmap::isCompressed(bitmap.getPixelFormat()))
        bitmap.convertToType(CBitmap::RGBA);
    bitmap.convertToType(CBitmap::Luminance);
    return bitmap;
}

/// Two nested angles in the first corner, and the same in the opposite one.
std::vector<sint8> makeWarningPattern()
{
    constexpr sint8 height = 99;
    constexpr uint32 armEnd = 8;
    std::vector<sint8> values(ValueCount);
    // Inset 1 fills cells 1 to 8 of row 1 and column 1, inset 3 fills cells 3 to 8 of row 3 and
    // column 3. ValueCount - 1 - cell is the same cell after a half turn.
    for (const uint32 inset : {1u, 3u})
    {
        for (uint32 along = inset; along <= armEnd; ++along)
        {
            for (const uint32 cell : {inset * Side + along, along * Side + inset})
                values[cell] = values[ValueCount - 1 - cell] = height;
        }
    }
    return values;
}

} // namespace

void CDisplacementMapEntry::load(const std::string &directory)
{
    const std::string path = directory + _FileName;
    const CBitmap bitmap = loadLuminance(path);
    if (bitmap.getWidth() == Side && bitmap.getHeight() == Side)
    {
        _TileNoiseMap.resize(ValueCount);
        // Grey 128 becomes height 0 and 255 becomes 127; the dark end is cut off at -MaxValue.
        for (uint32 cell = 0; cell < ValueCount; ++cell)
            _TileNoiseMap[cell] = static_cast<sint8>(std::max(bitmap.getPixels()[cell] - 128, -MaxValue));
        return;
    }

    if (bitmap.getSize() == 0)
        kvwarning("TileNoiseMap not found: %s.", path.c_str());
    else
        kvwarning("Bad TileNoiseMap size: %s.", path.c_str());
    _TileNoiseMap = makeWarningPattern();
}

void CDisplacementMapEntry::makeEmpty()
{
    // The name must not be empty, because CTileBank takes an entry without a name for a free one.
    _FileName = "EmptyDisplacementMap";
    _TileNoiseMap.assign(ValueCount, 0);
}

void CDisplacementMapEntry::release()
{
    *this = {};
}

void CDisplacementMapEntry::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(_FileName);
    if (stream.isReading())
        _TileNoiseMap.clear();
}

} // namespace KV3D
