#pragma once

#include "support/temp_dir.h"

namespace KVTEST
{

/// Two textured rooms with crates joined by a door, "house.ig" with its shapes and pictures, and portal_inspector's
/// "view_cs.txt", which looks from the first room through the door.
void writeHouse(const CTempDir &dir);

} // namespace KVTEST
