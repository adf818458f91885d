#pragma once

#include "../kinds/particle_fixture.h"
#include "wyx/3d/particle/kinds/ps_ribbon_base.h"
#include "wyx/3d/particle/system/particle_system.h"

#include <map>
#include <vector>

namespace KVTEST
{

/// Moves particle 0 of the fixture's located along `path` and samples the trail at each date of `dates`, as the
/// simulation pass would: the system's date stays 0 and the step's elapsed time gives the date sampled.
template <class TPath>
void sampleAlong(CParticleFixture &fixture, KV3D::CPSRibbonBase &trail, const std::vector<float> &dates, TPath path)
{
    for (const float date : dates)
    {
        KV3D::CParticleSystem::RealEllapsedTime = date;
        for (uint32 k = 0; k < fixture.Located->getSize(); ++k)
            fixture.Located->getPos()[k] = path(k, date);
        trail.step(KV3D::PSPassSimulate);
    }
    KV3D::CParticleSystem::RealEllapsedTime = 0;
}

/// Dates from `step` to `last`, `step` apart.
inline std::vector<float> datesUpTo(float last, float step)
{
    std::vector<float> dates;
    for (uint32 k = 1; float(k) * step <= last + 0.0001f; ++k)
        dates.push_back(float(k) * step);
    return dates;
}

/// The drawn points of particle `index`, newest first.
inline std::vector<KVMISC::CVector> trailOf(KV3D::CPSRibbonBase &trail, uint32 index)
{
    trail.updateLOD();
    std::vector<KVMISC::CVector> points(trail.getLODNbSegs() + 1, KVMISC::CVector(-99, -99, -99));
    trail.computeRibbon(index, points.data(), sizeof(KVMISC::CVector));
    return points;
}

/// The position of each vertex that a recorded draw used.
inline std::map<uint32, KVMISC::CVector> verticesOf(const CRecordingDriver::CDraw &draw)
{
    std::map<uint32, KVMISC::CVector> vertices;
    for (uint32 k = 0; k < draw.Indexes.size(); ++k)
        vertices[draw.Indexes[k]] = draw.Positions[k];
    return vertices;
}

} // namespace KVTEST
