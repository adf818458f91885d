#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/vector.h"

#include <string>

namespace KV3D
{

/// A bound object that carries one direction, which some kinds can take from a named global vector value.
class CPSDirection
{
public:
    virtual ~CPSDirection() = default;

    /// Kept as given: the kinds that need a unit direction expect the caller to give one.
    virtual void setDirection(const CVector &direction) = 0;
    virtual CVector getDirection() const = 0;

    virtual bool canUseGlobalVectorValue() const { return false; }
    /// An empty name returns to the stored direction.
    virtual void useGlobalVectorValue(const std::string & /*name*/) {}
    /// Empty when no global value is used.
    virtual std::string getUsedGlobalVectorValueName() const { return {}; }
};

} // namespace KV3D
