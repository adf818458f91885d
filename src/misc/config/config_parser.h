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

/// Carries out each statement of a preprocessed UTF-8 text as soon as it is read, up to the first error.
/// `isFirstFile` is false for a root file, whose statements add to `firstFileValues` the records of the first file
/// that they take over.
std::optional<CParseFailure> parseConfigText(std::string_view text, std::deque<CVar> &variables,
                                             std::vector<CVar> &firstFileValues, bool isFirstFile);

} // namespace KVMISC::CONFIG
