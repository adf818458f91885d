#pragma once

#include "support/bytes.h"

#include <string>
#include <utility>
#include <vector>

// Archives, bundles and sheet tables, spelled out without the engine's writers.
namespace KVTEST
{

/// Names with their content.
using TMembers = std::vector<std::pair<std::string, std::string>>;

Bytes archiveOf(const TMembers &members);
std::string bundleOf(const TMembers &members);
Bytes sheetTableOf(const std::vector<std::pair<uint32, std::string>> &sheets);

} // namespace KVTEST
