#pragma once

#include "wyx/3d/landscape/patch_triangle.h"
#include "wyx/misc/runtime/exception.h"

#include <vector>

namespace KV3D
{

/// Patch edges whose binds are wrong.
class EBadBind : public KVMISC::Exception
{
public:
    /// A patch is listed once for each such edge.
    explicit EBadBind(std::vector<CPatchIdent> errors);

    const std::vector<CPatchIdent> &getErrors() const { return _Errors; }

private:
    std::vector<CPatchIdent> _Errors;
};

} // namespace KV3D
