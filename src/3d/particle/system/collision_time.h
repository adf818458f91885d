#pragma once

namespace KV3D
{

/// The integration time from a collision to the end of the step, for a particle `ageInSeconds` old that moved at
/// `speed` and reached the collision `distance` from where it started in the step; 0 at a speed of 0.
float timeAfterCollisionAt(float distance, float speed, float ageInSeconds);

} // namespace KV3D
