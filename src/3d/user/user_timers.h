#pragma once

#include "wyx/misc/runtime/h_timer.h"

namespace KV3D
{

// The operations that these timers measure are spread over several files. Timers are told apart by identity, so each
// name is one object here, and the reports give one line for all its operations.

/// Every forwarding operation of the user driver but its clears, swaps and textures.
extern KVMISC::CHTimer UIDriverTimer;
/// The forwarding operations of the user scene that no timer of their own measures.
extern KVMISC::CHTimer UISceneTimer;

} // namespace KV3D
