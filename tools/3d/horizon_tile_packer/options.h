#pragma once

#include <optional>
#include <string>
#include <vector>

struct COptions
{
    /// The arguments that are no options: the tile bank, then the far bank.
    std::vector<std::string> Paths;
    bool DropDirectories = false;
    bool Force = false;
    bool ShowVersion = false;
    bool ShowHelp = false;
    std::optional<std::string> RootDirectory;
    std::optional<std::string> Suffix;
};

COptions parseOptions(const std::vector<std::string> &arguments);

void printHelp();
