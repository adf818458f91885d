#pragma once

namespace KV3D
{

/// Lets streams create the 3D classes by name. Call it before reading any 3D file; later calls do nothing.
/// Throws ERegisteredClass when one of the names is taken.
void register3dSerialClasses();

} // namespace KV3D
