#pragma once

#include "wyx/3d/types.h"

#include <string>
#include <vector>

namespace KV3D
{

/// A small grey picture that roughens the ground under a tile. Only its name is stored; it is read on first use.
class CDisplacementMapEntry
{
public:
    static constexpr uint32 Side = 32;
    /// The value that stands for a full displacement, either way.
    static constexpr sint32 MaxValue = 127;

    const std::string &getFileName() const { return _FileName; }
    /// Values that are already loaded stay.
    void setFileName(const std::string &fileName) { _FileName = fileName; }

    /// Side x Side values, row by row; null before they are loaded.
    const sint8 *getValues() const { return _TileNoiseMap.empty() ? nullptr : _TileNoiseMap.data(); }

    /// Reads `directory` + the file name. A picture that is missing or has another size gives a warning and a
    /// pattern that stands out on the ground; a damaged one throws EStream.
    void load(const std::string &directory);

    /// Becomes the map that displaces nothing.
    void makeEmpty();
    /// Leaves neither name nor values.
    void release();

    void serial(IStream &stream);

private:
    std::vector<sint8> _TileNoiseMap;
    std::string _FileName;
};

} // namespace KV3D
