#pragma once

#include "support/3d/meshes.h"
#include "support/temp_dir.h"
#include "wyx/3d/scene/shape_stream.h"

#include <string>
#include <utility>
#include <vector>

namespace KVTEST
{

/// Shape files that cannot be read, each after what is wrong with it: one that is not a shape file at all, and a
/// mesh file whose mesh is of a class that no program registers.
inline std::vector<std::pair<std::string, std::string>> damagedShapeFiles()
{
    CTempDir folder;
    KV3D::writeShapeFile(folder / "box.shape", *makeMesh(describeBox()));
    const Bytes box = folder.readBytes("box.shape");
    std::string unknownClass(box.begin(), box.end());
    const auto className = unknownClass.find("CMesh");
    if (className != std::string::npos)
        unknownClass[className + 4] = '?';
    return {{"not a shape", "not a shape"}, {"of an unknown class", unknownClass}};
}

} // namespace KVTEST
