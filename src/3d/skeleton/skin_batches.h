#pragma once

#include "wyx/3d/driver/vertex_stream_manager.h"
#include "wyx/3d/scene/transform.h"

#include <span>
#include <vector>

namespace KV3D
{

/// Lets as many skins as fit write their vertices into the stream, has that batch drawn, and goes on with the others.
///
/// `writeVertices(skin, room, destination)` answers how many it wrote, or -1 for want of room.
/// `drawBatch(skins, baseVertices)` finds the stream active.
template <class WriteVertices, class DrawBatch>
void renderSkinsInBatches(CVertexStreamManager &stream, std::span<CTransform *const> skins, WriteVertices writeVertices,
                          DrawBatch drawBatch)
{
    static thread_local std::vector<uint32> baseVertices;
    while (!skins.empty())
    {
        uint8 *const vertices = stream.lock();
        uint32 used = 0;
        baseVertices.clear();
        for (CTransform *skin : skins)
        {
            const sint32 written =
                writeVertices(*skin, stream.getMaxVertices() - used, vertices + size_t{used} * stream.getVertexSize());
            if (written < 0)
                break;
            baseVertices.push_back(used);
            used += written;
        }
        stream.unlock(used);

        if (baseVertices.empty())
        {
            kvwarning("A skin has more than the %u vertices of the stream, and is not drawn", stream.getMaxVertices());
            skins = skins.subspan(1);
        }
        else
        {
            stream.activate();
            drawBatch(skins.first(baseVertices.size()), baseVertices);
            skins = skins.subspan(baseVertices.size());
        }
        stream.swapVBHard();
    }
}

} // namespace KV3D
