#pragma once

#include "wyx/misc/stream/stream_traits.h"

#include <memory>
#include <unordered_map>

namespace KVMISC
{

/// The objects that a stream has met through pointers.
class CPointerTable
{
public:
    struct CReadObject
    {
        CPointedObject Object;
        /// Raw until an owning pointer takes the object.
        TPointerOwnership Owner = TPointerOwnership::Raw;
        /// False while its content is being read: a pointer to it then closes a cycle.
        bool Complete = false;
        /// Keeps a counted object alive for the pointers still to come.
        std::shared_ptr<void> Reference;
    };

    std::unordered_map<uint64, CReadObject> Read;
    std::unordered_map<const void *, uint32> Written;
};

} // namespace KVMISC
