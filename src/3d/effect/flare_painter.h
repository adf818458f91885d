#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/vec2.h"

namespace KV3D
{

class CFlareShape;
class CRenderTrav;
class CTransform;
class IDriver;

/// Draws the quads of one flare in one frame.
class CFlarePainter
{
public:
    /// `viewPos` is the flare's position in camera space, beyond the near plane.
    CFlarePainter(const CRenderTrav &view, const CTransform &model, const CFlareShape &shape, const CVector &viewPos,
                  float intensity);

    void paint() const;

private:
    float getDistanceFactor() const;
    /// Negative where the flare is not drawn.
    float getBorderFactor() const;
    void paintFirstFlare() const;
    void paintOtherFlares() const;
    /// `right` and `up` lead from the centre to the sides.
    void paintQuad(uint32 flare, const CVector &center, const CVector &right, const CVector &up) const;

    const CRenderTrav &_View;
    IDriver &_Driver;
    const CTransform &_Model;
    const CFlareShape &_Shape;
    float _Depth;
    float _Intensity;
    /// In pixels from the top left.
    KVMISC::CVec2 _WindowSize;
    KVMISC::CVec2 _WindowCenter;
    KVMISC::CVec2 _ScreenPos;
};

} // namespace KV3D
