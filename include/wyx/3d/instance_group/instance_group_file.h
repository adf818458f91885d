#pragma once

#include <memory>
#include <string>

namespace KV3D
{

class CInstanceGroup;

/// Reads exactly that file, without the search paths. Null when it does not open or parse; `reason` then says why.
std::unique_ptr<CInstanceGroup> loadInstanceGroup(const std::string &fileName, std::string &reason);

} // namespace KV3D
