#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/math/uv.h"

#include <optional>
#include <vector>

namespace KV3D
{

class CLodCharacterManager;

/// What one character needs to be drawn as a character LOD. A manager prepares it with `initInstance`.
class CLodCharacterInstance
{
public:
    static constexpr uint32 NoShape = 0xFFFFFFFF;

    uint32 ShapeId = NoShape;
    uint32 AnimId = 0;
    /// In seconds.
    double AnimTime = 0;
    bool WrapMode = true;
    /// 0 hides a vertex. Ignored unless there is one for each.
    std::vector<uint8> VertexAlphas;

    CLodCharacterInstance() = default;
    CLodCharacterInstance(const CLodCharacterInstance &) = delete;
    ~CLodCharacterInstance();

private:
    friend class CLodCharacterManager;

    CWeakRefPtr<CLodCharacterManager> _Owner;
    /// Its cell of the atlas, if one was free.
    std::optional<uint32> _TextureId;
    std::vector<CUV> _UVs;
    /// The shape and the bank that `_UVs` were made for; a bank loaded later in the same place may bring another.
    uint32 _PreparedShapeId = NoShape;
    uint64 _PreparedBank = 0;
};

} // namespace KV3D
