#pragma once

namespace KV3D
{

/// Registers the fan lights, shock waves, faces, dots and camera-facing quads under their class names, each made
/// with its default settings. Run once, with the registration of the particle classes.
void registerBasicParticleKinds();

} // namespace KV3D
