#pragma once

#include "wyx/misc/types.h"

#include <string>

namespace DELTA_PORTER
{

/// The path components by which the working copies of two branches differ.
struct CBranchTokens
{
    std::string First;
    std::string Second;

    bool areSet() const { return !First.empty() && !Second.empty(); }

    /// Takes the components in which the directories differ. Changes nothing when one only continues the other.
    void extract(const std::string &source, const std::string &target);

    /// Sets `target` to the other branch's counterpart of `source`, when that holds a token between two slashes.
    void deriveTarget(const std::string &source, std::string &target) const;
};

/// What is kept in the user's settings.
struct CPorterSettings
{
    std::string SourceDir;
    std::string TargetDir;
    CBranchTokens Tokens;
    /// Empty to look for patch in PATH.
    std::string PatchExeDir;
    /// How many leading components patch strips from the names in the difference.
    uint32 CvsDiffDirLevel = 0;

    /// Throws when the level is no number.
    static CPorterSettings load();
    bool saveDirectories() const;
    bool saveTokens() const;
};

} // namespace DELTA_PORTER
