#pragma once

#include "wyx/3d/shadow/shadow_map.h"

#include <algorithm>
#include <array>
#include <span>

namespace KV3D
{

/// The faces of a shadow's volume in a receiver's space, to reject the triangles that lie outside one of them.
class CShadowClipper
{
public:
    /// A clip code has one bit for each plane, and one more to tell that it was computed.
    static constexpr uint32 MaxPlanes = 7;
    static constexpr uint8 Computed = 1 << MaxPlanes;

    CShadowClipper(const CShadowMap &map, const CVector &casterPos, const CMatrix &receiverWorldMatrix)
        : _Count(std::min<std::size_t>(map.ClipPlanes.size(), MaxPlanes))
    {
        CMatrix toCaster = receiverWorldMatrix;
        toCaster.movePos(-casterPos);
        for (std::size_t i = 0; i < _Count; ++i)
            _Planes[i] = map.ClipPlanes[i] * toCaster;
    }

    std::span<const CPlane> getPlanes() const { return {_Planes.data(), _Count}; }

    /// The planes that `position` is outside of. `cachedCode` starts at 0 and spares the next call the work.
    uint8 getOutsideBits(const CVector &position, uint8 &cachedCode) const
    {
        if (cachedCode == 0)
        {
            cachedCode = Computed;
            for (std::size_t i = 0; i < _Count; ++i)
                cachedCode |= (_Planes[i].distance(position) > 0) << i;
        }
        return cachedCode & ~Computed;
    }

private:
    std::array<CPlane, MaxPlanes> _Planes;
    std::size_t _Count;
};

} // namespace KV3D
