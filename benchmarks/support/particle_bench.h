#pragma once

#include "goal.h"
#include "support/3d/recording_driver.h"
#include "wyx/3d/particle/system/ps_located.h"

#include <string>

namespace KVTEST
{

/// Keeps nothing of a draw but its count, so that the particles' own work is what is measured.
class CCountingDriver : public CRecordingDriver
{
public:
    bool activeVertexBuffer(KV3D::CVertexBuffer &) override { return true; }
    bool setIndexBuffer(KV3D::CIndexBuffer &) override { return true; }
    bool drawPoints(KV3D::CMaterial &, uint32, uint32 count) override { return count != 0 && ++Calls; }
    bool drawQuads(KV3D::CMaterial &, uint32, uint32 count) override { return count != 0 && ++Calls; }
    bool drawIndexedLines(KV3D::CMaterial &, uint32, uint32 count) override { return count != 0 && ++Calls; }
    bool drawIndexedTriangles(KV3D::CMaterial &, uint32, uint32 count) override { return count != 0 && ++Calls; }

    uint32 Calls = 0;
};

/// Gives `located` `count` particles of speed `speed`, in rows of 100 one unit apart along x, from (0, 10, 0) on.
inline void addParticleRows(KV3D::CPSLocated &located, uint32 count, const KVMISC::CVector &speed)
{
    for (uint32 k = 0; k < count; ++k)
        located.newElement(KVMISC::CVector(float(k % 100), 10 + float(k / 100), 0), speed, nullptr, 0,
                           KV3D::PSSystemBasis);
}

/// Reports, against a goal of none, how often 100 frames of the warm `scene` allocate.
template <class TScene>
void reportWarmAllocations(const std::string &name, TScene &scene)
{
    reportAtMost("allocations of 100 warm frames of " + name,
                 double(allocationsOf(
                     [&]
                     {
                         for (int frame = 0; frame < 100; ++frame)
                             scene.frame();
                     })),
                 0);
}

} // namespace KVTEST
