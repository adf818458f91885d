#pragma once

#include "wyx/misc/types.h"

#include <string>

namespace KV3D
{

/// Lets the application choose another shape for an instance that has a name.
class IInstanceGroupShapeName
{
public:
    virtual ~IInstanceGroupShapeName() = default;

    /// An empty answer leaves the instance without a model.
    virtual std::string getShapeName(uint32 index, const std::string &instanceName, const std::string &shapeName) = 0;
};

class IInstanceGroupAddRemove
{
public:
    virtual ~IInstanceGroupAddRemove() = default;

    virtual void onAdded() = 0;
    virtual void onRemoved() = 0;
};

class IInstanceGroupAddBegin
{
public:
    virtual ~IInstanceGroupAddBegin() = default;

    /// Comes before any model is created.
    virtual void onAddBegin(uint32 instanceCount) = 0;
};

} // namespace KV3D
