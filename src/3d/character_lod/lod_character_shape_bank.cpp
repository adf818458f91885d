/*
 * Keeps shapes in an array, where a shape's index is its id, and a name map that compile() has to
 * rebuild after shapes are added or renamed.
 */
#include "wyx/3d/character_lod/lod_character_shape_bank.h"

#include "stored_maps.h"
#include "wyx/misc/log/debug.h"

namespace KV3D
{

uint32 CLodCharacterShapeBank::addShape()
{
    _ShapeArray.emplace_back();
    return getNumShapes() - 1;
}

void CLodCharacterShapeBank::reset()
{
    _ShapeArray.clear();
    _ShapeMap.clear();
}

// Returns true when a name is repeated; its first shape keeps the name, so the map ends up smaller
// than the array.
bool CLodCharacterShapeBank::compile()
{
    _ShapeMap.clear();
    for (uint32 index = 0; index < getNumShapes(); ++index)
        if (const std::string &name = _ShapeArray[index].getName(); !_ShapeMap.emplace(name, index).second)
            kvwarning("Found a CLod with same name in the bank: %s", name.c_str());
    return _ShapeMap.size() != _ShapeArray.size();
}

sint32 CLodCharacterShapeBank::getShapeIdByName(const std::string &name) const
{
    return findIndexByName(_ShapeMap, name);
}

void CLodCharacterShapeBank::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(_ShapeArray, _ShapeMap);
    checkIndexMap(stream, _ShapeMap, _ShapeArray.size());
}

} // namespace KV3D
