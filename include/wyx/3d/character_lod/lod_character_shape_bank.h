#pragma once

#include "wyx/3d/character_lod/lod_character_shape.h"

namespace KV3D
{

/// The content of a ".clodbank" file.
class CLodCharacterShapeBank
{
public:
    /// Appends an empty shape, to be filled through `getShape`, and returns its index.
    uint32 addShape();
    void reset();

    /// Makes the shapes' names known. True when one occurs twice, of which the first stays.
    bool compile();

    uint32 getNumShapes() const { return static_cast<uint32>(_ShapeArray.size()); }
    /// Null beyond the last.
    CLodCharacterShape *getShape(uint32 index) { return index < getNumShapes() ? &_ShapeArray[index] : nullptr; }
    const CLodCharacterShape *getShape(uint32 index) const
    {
        return index < getNumShapes() ? &_ShapeArray[index] : nullptr;
    }
    /// -1 for an unknown name.
    sint32 getShapeIdByName(const std::string &name) const;

    void serial(IStream &stream);

private:
    std::vector<CLodCharacterShape> _ShapeArray;
    std::map<std::string, uint32> _ShapeMap;
};

} // namespace KV3D
