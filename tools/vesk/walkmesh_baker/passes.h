#pragma once

#include "vesk/walkmesh_baker/settings.h"

#include <string>

// The passes give false when they went on past an input that they could not use, having said which.
namespace KVVESK
{

class CPrimChecker;

/// Runs the passes that are switched on: the flag grid, each zone, then the world.
bool moulineZones(const CBakerSettings &settings);

/// Writes the ".lr" file of one zone. A zone that fails gets no file; one that does not exist is no failure.
bool processAllPasses(std::string zoneName, const CBakerSettings &settings, CPrimChecker &primChecker);

/// Links the ".lr" files of the global rectangle into a global retriever and its bank. A failed write throws.
bool processGlobalRetriever(const CBakerSettings &settings);

/// Reads the bank and writes it back, in the present version of the format.
void updateRetrieverBank(const CBakerSettings &settings);

} // namespace KVVESK
