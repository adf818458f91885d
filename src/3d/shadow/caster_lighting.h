#pragma once

#include "wyx/3d/types.h"

namespace KV3D
{

class CScene;
class CTransform;

/// The mean direction of the lights on a caster, made as steep as the caster demands.
CVector computeCasterLightDirection(const CScene &scene, const CTransform &caster);

/// What a shadow multiplies its receivers by: about the share of the caster's light that is ambient, and white when
/// `fade` is 1.
CRGBA computeShadowColor(const CScene &scene, const CTransform &caster, float fade);

} // namespace KV3D
