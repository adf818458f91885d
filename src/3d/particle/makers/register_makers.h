#pragma once

#include "wyx/misc/stream/class_registry.h"

namespace KV3D
{

/// Registers each maker class under its ClassName, in the order given; its default constructor builds what the
/// registry hands out.
template <class... Makers>
void registerMakerClasses()
{
    (KVMISC::CClassRegistry::registerClass<Makers>(Makers::ClassName), ...);
}

} // namespace KV3D
