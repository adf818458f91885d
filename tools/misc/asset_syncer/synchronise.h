#pragma once

#include "differences.h"
#include "wyx/misc/runtime/progress_callback.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace ASSET_SYNCER
{

/// The relative names to act on, by kind.
using TPendingNames = std::array<std::vector<std::string>, KindCount>;

/// Copies the modified and the added files to the mirror, where they get the present time, deletes the removed ones,
/// and saves the ignore list. A step that fails is reported, leaves its file as it was, and stops nothing.
void synchronise(const CMirrorSettings &settings, const TPendingNames &pending, KVMISC::IProgressCallback &progress,
                 const std::function<void(const std::string &)> &reportFailure);

} // namespace ASSET_SYNCER
