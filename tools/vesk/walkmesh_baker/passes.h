#pragma once

#include "vesk/walkmesh_baker/settings.h"

#include <string>

// The passes give false when they went on past an input that they could not use, having said which.
namespace KVVESK
{

class CPrimChecker;

/// Runs the passes that are switched on: the flag grid, each zone, then the world.
bool moulineZones(const CBakerSettings &settings);

enum class EZoneOutcome
{
    Baked,
    /// The zone has no file: a warning, not a failure, since a rectangle of zones may hold holes.
    Missing,
    Failed,
};

/// Writes the ".lr" file of one zone. A zone that fails gets no file.
EZoneOutcome processAllPasses(std::string zoneName, const CBakerSettings &settings, CPrimChecker &primChecker);

/// Links the ".lr" files of the global rectangle into a global retriever and its bank. A failed write throws.
bool processGlobalRetriever(const CBakerSettings &settings);

/// Reads the bank and writes it back, in the present version of the format.
void updateRetrieverBank(const CBakerSettings &settings);

} // namespace KVVESK
