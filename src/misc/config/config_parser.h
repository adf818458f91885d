#pragma once

#include "config_value.h"

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KVMISC::CONFIG
{

struct CParseFailure
{
    /// The place, as the "#fileline" markers tell it.
    std::string FileName;
    sint32 Line = 0;
    std::string Reason;
};

/// What the files of one chain change, and share.
struct CParseTarget
{
    std::deque<CVar> &Variables;
    /// The first file's records of the variables that the root files take over.
    std::vector<CVar> &FirstFileValues;
    /// Grows each time the variables are emptied.
    const uint32 &ClearCount;
    /// The bytes of text that the copies and concatenations of the chain's files have built together.
    size_t &BuiltText;
};

/// Carries out each statement of a preprocessed UTF-8 text as soon as it is read, up to the first error.
/// `isFirstFile` is false for a root file.
std::optional<CParseFailure> parseConfigText(std::string_view text, const CParseTarget &target, bool isFirstFile);

} // namespace KVMISC::CONFIG
