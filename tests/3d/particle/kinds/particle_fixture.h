#pragma once

#include "support/3d/recording_driver.h"
#include "wyx/3d/particle/kinds/ps_dot.h"
#include "wyx/3d/particle/kinds/ps_fan_light.h"
#include "wyx/3d/particle/kinds/ps_quad.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_util.h"

#include <functional>

namespace KVTEST
{

/// One system with one located, drawn on a recording driver from a camera at the origin looking along y.
class CParticleFixture
{
public:
    explicit CParticleFixture(uint32 capacity = 2048)
    {
        KV3D::CPSRotated2DParticle::initRotTable();
        KV3D::CPSUtil::buildCosSinTables();
        KV3D::CPSFanLight::initRandomPhaseTable();
        KV3D::CPSDot::initVertexBuffers();
        KV3D::CPSQuad::buildVertexBuffers();
        Located = new KV3D::CPSLocated;
        System.attach(Located);
        System.setDriver(&Driver);
        System.setSysMat(&Identity);
        System.setViewMat(KVMISC::CMatrix());
        Located->resize(capacity);
    }

    /// Binds `kind`, which the located then owns.
    template <class T>
    T &bind(T *kind)
    {
        Located->bind(kind);
        return *kind;
    }

    /// `count` particles, at the positions given by their number.
    void add(uint32 count, const std::function<KVMISC::CVector(uint32)> &position = {})
    {
        for (uint32 k = 0; k < count; ++k)
            Located->newElement(position ? position(k) : KVMISC::CVector(float(k), 10, 0), KVMISC::CVector::Null,
                                nullptr, 0, KV3D::PSSystemBasis);
    }

    void draw(KV3D::CPSParticle &kind, KV3D::PSPass pass = KV3D::PSPassTransparent)
    {
        Driver.Draws.clear();
        kind.step(pass);
    }

    KVMISC::CMatrix Identity;
    CRecordingDriver Driver;
    KV3D::CParticleSystem System;
    /// Owned by the system.
    KV3D::CPSLocated *Located = nullptr;
};

} // namespace KVTEST
