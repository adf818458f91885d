#pragma once

#include <string>

namespace KV3D
{

/// Writes the shape with the texture description of that character LOD in it. A failure is logged.
bool computeOneShape(const std::string &clodPath, const std::string &shapeInPath, const std::string &shapeOutPath);

struct CBakeFolders
{
    std::string FilterFile;
    std::string ClodDirectory;
    std::string InputDirectory;
    std::string OutputDirectory;
};

/// Bakes the shapes that a filter matches, and copies the others and those that fail. False after any failure.
bool bakeDirectory(const CBakeFolders &folders);

} // namespace KV3D
