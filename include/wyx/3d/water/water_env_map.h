#pragma once

#include "wyx/3d/texture/texture.h"
#include "wyx/3d/types.h"
#include "wyx/misc/container/smart_ptr.h"

#include <array>

namespace KV3D
{

class IDriver;

/// The reflection of the surroundings that water shapes may take from their scene: the upper hemisphere, flattened
/// into a 2D texture. The surroundings are drawn into five faces of a cube, which a disc-shaped mesh then projects
/// onto the texture. One refresh is six steps, five faces then the projection, spread over the update period so that
/// each frame pays for at most one of them.
///
/// What each face shows is the job of `render`; faces are numbered as the cameras of CWaterEnvMapRenderHelper look:
/// 0 along -x, 1 along +x, 2 along +y, 3 along -y, 4 up and 5 down, which is never drawn.
class CWaterEnvMap
{
public:
    static constexpr uint32 FaceCount = 6;
    /// Sectors around the flatten mesh, and the rings of each from its centre out to its square edge.
    static constexpr uint32 FVB_NUM_SECTORS = 32;
    static constexpr uint32 FVB_NUM_SECTIONS = 10;

    CWaterEnvMap();
    CWaterEnvMap(const CWaterEnvMap &) = delete;
    CWaterEnvMap &operator=(const CWaterEnvMap &) = delete;
    virtual ~CWaterEnvMap();

    /// Both sizes are powers of two. With a period of 0 or less every `update` at a new time is a whole refresh.
    /// The driver keeps the textures, which hold no pixels of their own once it has them.
    void init(uint32 cubeMapSize, uint32 projection2DSize, double updatePeriod, IDriver &driver);
    /// Takes the steps that became due since the last call: one every period / 6 seconds of `time`. All the faces of
    /// a refresh are drawn for the time at which it began, and each face and the projection over its whole texture.
    /// Draws where it was drawing afterwards, the display or a texture, through the viewport and scissor it was given.
    /// A time that is no number takes no step. Before `init` it warns and draws nothing, since it has no texture to
    /// draw into. Once the driver has recreated its resources, which lost what the textures held, it makes a whole
    /// refresh.
    void update(double time, IDriver &driver);
    /// The next `update` at a new time makes a whole refresh.
    void invalidate();
    /// Draws the surroundings seen from face `cubeFace` into the current target.
    virtual void render(uint32 cubeFace, double time) = 0;

    /// Null before `init`.
    ITexture *getEnvCubic() const { return _EnvCubic; }
    /// What water samples; null before `init`.
    ITexture *getEnvMap2D() const { return _Env2D; }
    /// Of every texel of the projection.
    void setAlpha(uint8 alpha) { _Alpha = alpha; }
    uint8 getAlpha() const { return _Alpha; }

    /// The vertex of the flatten mesh on ring `section` of sector `sector`; sectors wrap around.
    static uint32 getFVBVertex(uint32 section, uint32 sector);
    /// Where face f lies in the cube texture: there the texture's lookup of (-x, z, -y) finds what the face's camera
    /// saw in direction (x, y, z).
    static constexpr std::array<uint32, FaceCount> TextureFaceOfRenderFace{0, 1, 5, 4, 2, 3};

private:
    void renderProjection(IDriver &driver);

    KVMISC::CCountedPtr<ITexture> _EnvCubic;
    KVMISC::CCountedPtr<ITexture> _Env2D;
    sint64 _LastRenderTick = -1;
    double _LastUpdateTime = -1;
    double _UpdatePeriod = 0;
    double _StartRenderTime = -1;
    /// 0 to 4 are faces, 5 the projection.
    uint32 _CurrentStep = 0;
    uint32 _CubeSize = 0;
    uint32 _ProjectionSize = 0;
    uint8 _Alpha = 255;
    /// The driver's reset counter when the textures last held what was drawn into them.
    uint32 _DriverResetCount = 0;
    /// Set by `invalidate`: the next step taken is a whole refresh.
    bool _WholeRefreshDue = true;
};

} // namespace KV3D
