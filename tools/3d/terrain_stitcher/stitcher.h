#pragma once

#include <string>

namespace KV3D
{

/// Welds the zone in `inputPath` to those of its neighbours that lie in the directory of `outputPath` and have its
/// extension, and writes it and them there. False after a conflict, when nothing is written, and when a neighbour had
/// to be left out as unreadable. Any other failure throws.
bool weldZones(const std::string &inputPath, const std::string &outputPath, float weldThreshold);

} // namespace KV3D
