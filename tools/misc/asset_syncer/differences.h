#pragma once

#include "mirror_settings.h"
#include "wyx/misc/types.h"

#include <array>
#include <string>
#include <vector>

namespace ASSET_SYNCER
{

enum TDifferenceKind
{
    Modified,
    Added,
    Removed,
    KindCount
};

/// "New" is the main file and "old" the mirror's. Where one of them is missing, its fields repeat the other's.
struct CMirrorEntry
{
    /// Relative to both roots, as spelled on disk.
    std::string Name;
    uint64 NewSize = 0;
    uint64 OldSize = 0;
    /// Nanoseconds since 1970.
    sint64 NewTime = 0;
    sint64 OldTime = 0;
};

struct CDifferences
{
    std::array<std::vector<CMirrorEntry>, KindCount> Entries;
    /// What could not be examined. Nothing is listed on the strength of it.
    std::vector<std::string> Errors;
};

/// Compares the two trees below the current directory. With BinaryCompare, a mirror file that differs by its date alone
/// is given the date of its main file.
CDifferences scanDirectories(const CMirrorSettings &settings);

/// Kilobytes, rounded up.
std::string sizeText(uint64 size);
/// In local time; empty when there is no such date.
std::string dateText(sint64 time);

} // namespace ASSET_SYNCER
