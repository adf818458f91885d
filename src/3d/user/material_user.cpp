/*
 * Forwards the material calls of the user interface to the engine material, first turning the
 * driver and texture interfaces into their engine counterparts.
 */
#include "wyx/3d/user/driver_user.h"
#include "wyx/3d/user/texture_user.h"
#include "wyx/3d/user/u_material.h"

namespace KV3D
{

bool UMaterial::isSupportedByDriver(UDriver &driver, bool forceBaseCaps) const
{
    return _Material->isSupportedByDriver(*static_cast<CDriverUser &>(driver).getDriver(), forceBaseCaps);
}

void UMaterial::setTexture(uint8 stage, UTexture *texture)
{
    _Material->setTexture(stage, CTextureUser::engineTextureOf(texture));
}

} // namespace KV3D
