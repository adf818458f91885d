#pragma once

#include "vesk/interior_walkmesh_baker/indoor_config.h"
#include "wyx/vesk/types.h"

#include <string>
#include <vector>

namespace KVVESK
{

/// What became of one mesh.
struct CInterior
{
    std::string Name;
    /// From the world to its retriever's frame.
    CVector Translation;
    bool Failed = false;
};

/// Writes the ".lr" of each mesh. One that fails is logged and marked, and the others go on.
std::vector<CInterior> createRetriever(const CIndoorConfig &config);

/// Writes the bank and the global retriever, with the interiors that have not failed, and marks any that fails now.
/// Throws Exception when a merge input cannot be read, before writing anything, or an output cannot be written.
void makeGlobalRetriever(const CIndoorConfig &config, std::vector<CInterior> &interiors);

/// Since a reading of CTime::getLocalTime.
double getSecondsSince(sint64 start);

} // namespace KVVESK
