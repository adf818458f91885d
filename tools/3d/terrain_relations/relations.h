#pragma once

#include <string>

namespace KV3D
{

/// Writes a dependency file for each zone of the rectangle that exists. The zones' files have the directory and
/// extension of `firstZonePath`, the outputs those of `outputModel`. False when a name is no zone's, or something
/// could not be read or written; a bad configuration throws.
bool writeRelations(const std::string &configPath, const std::string &firstZonePath, const std::string &lastZonePath,
                    const std::string &outputModel);

} // namespace KV3D
