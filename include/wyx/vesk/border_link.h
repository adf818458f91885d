#pragma once

#include "wyx/vesk/types.h"

namespace KVVESK
{

/// What lies across a border chain, in a neighbouring instance. A door's link has only an instance and a surface.
struct CBorderLink
{
    uint16 Instance = NoIndex;
    uint16 BorderChain = NoIndex;
    uint16 Chain = NoIndex;
    uint16 Surface = NoIndex;

    bool isUnlinked() const { return *this == CBorderLink(); }
    bool operator==(const CBorderLink &) const = default;
    void serial(IStream &stream);
};

} // namespace KVVESK
