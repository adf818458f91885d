#pragma once

#include "wyx/3d/cloud/cloud_render_targets.h"
#include "wyx/3d/cloud/cloud_shape_mask.h"
#include "wyx/3d/cloud/cloud_volume.h"
#include "wyx/3d/cloud/sliced_noise.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/math/rgba.h"

#include <array>
#include <bitset>

namespace KV3D
{

class CCamera;
class IDriver;

/// What a sky looks like; a scape moves from one set to the next over the `TransitionTime` of the next.
struct CCloudScapeParams
{
    /// Seconds.
    float TransitionTime = 120;
    /// Units a second along +x.
    float DriftSpeed = 2;
    /// How fast the noise inside the clouds evolves.
    float ShapeSpeed = 5;
    /// Visible clouds, at most CCloudScape::MaxClouds.
    uint32 CloudCount = 25;
    KVMISC::CRGBA AmbientColor{120, 140, 160, 255};
    /// Of the light that enters the top of each cloud.
    KVMISC::CRGBA DiffuseColor = KVMISC::CRGBA::White;
};

/// A sky of volumetric clouds around a viewer who stays at the origin: only the rotation and the frustum of the camera
/// count. The clouds drift along +x and wrap around the viewer; each is redrawn, in two half steps spread over frames,
/// when a round robin of 512 slots picks it, near clouds more often than far ones. Clouds fade in and out as the count
/// changes, and wind, speeds and colours move from one set of parameters to the next.
///
/// All calls come from the thread that owns the driver.
class CCloudScape
{
public:
    static constexpr uint32 MaxClouds = 256;
    static constexpr uint32 ScheduleSize = 512;
    /// Beyond this rate the largest step of `anim` would take the schedule round more than once, making each cloud
    /// again within one frame, where only the last of its billboards shows.
    static constexpr uint32 MaxHalfCloudRate = 512;

    /// One coming half-cloud update, with what the cloud will be made with.
    struct CScheduleEntry
    {
        /// -1 for none.
        sint32 CloudIndex = -1;
        /// Frame-counter steps until the next entry of the same cloud; -1 until known.
        sint32 FramesToNext = -1;
        sint32 Frame = 0;
        KVMISC::CRGBA Ambient;
        KVMISC::CRGBA Diffuse;
        uint8 Alpha = 0;
    };

    /// Borrows the driver for its whole life. Without one, `init` warns and leaves the sky unmade.
    explicit CCloudScape(IDriver *driver);
    CCloudScape(const CCloudScape &) = delete;
    CCloudScape &operator=(const CCloudScape &) = delete;
    ~CCloudScape();

    /// Builds every cloud and fills the schedule, then runs 512 steps of 0.041 s so that the clouds exist at the first
    /// frame. Null params keep the defaults, as does a time or a speed that is not a finite number. The camera is held
    /// weakly, here and in `anim`.
    void init(const CCloudScapeParams *params, CCamera *camera);
    /// Taken once the running transition is over. A count above MaxClouds is taken as MaxClouds; a time or a speed
    /// that is not a finite number warns and keeps the one that the sky would have gone on with.
    void setParams(const CCloudScapeParams &params);
    /// Advances by `dt` seconds of scene time, at least 0.005. Before `init` it warns and does nothing, as `render`
    /// does.
    void anim(double dt, CCamera *camera);
    void makeHalfCloud();
    /// Draws the visible clouds into the current target with the camera's frustum and rotation; nothing without one.
    void render();
    /// Bytes of all the billboards.
    uint32 computeMemorySize() const;

    const CCloudScapeParams &getCurrentParams() const { return _CurrentParams; }
    const CCloudScapeParams &getTargetParams() const { return _TargetParams; }
    uint32 getScheduleSize() const { return _ScheduleCount; }
    /// From the front.
    const CScheduleEntry &getScheduleEntry(uint32 index) const;
    const CCloudVolume &getCloud(uint32 slot) const { return _Clouds.at(slot); }
    bool isActive(uint32 slot) const { return _CloudActive.test(slot); }
    uint8 getCloudAlphaTarget(uint32 slot) const { return _CloudAlphas.at(slot); }
    double getGlobalTime() const { return _GlobalTime; }
    double getLastStep() const { return _LastStep; }
    /// Seconds of the running transition.
    double getTransitionClock() const { return _TransitionClock; }

    IDriver &getDriver() const { return *_Driver; }
    CVertexBuffer &getQuadBuffer() { return _QuadBuffer; }
    CMaterial &getClearMaterial() { return _ClearMaterial; }
    CMaterial &getBillboardMaterial() { return _BillboardMaterial; }
    CMaterial &getWireframeMaterial() { return _WireframeMaterial; }
    CMaterial &getNoiseDebugMaterial() { return _NoiseDebugMaterial; }

    /// Half-cloud steps for each 0.04 s of scene time, at most MaxHalfCloudRate; 0 stops the clouds changing, and
    /// the time that passes meanwhile is not made up once they change again.
    uint32 HalfCloudRate = 1;
    /// Turns the angular size of a cloud into the size of its billboard.
    float BillboardQuality = 160;
    /// `render` also outlines each billboard.
    bool DebugWireframe = false;

private:
    struct CLastEntry
    {
        bool InList = false;
        /// In `_Schedule`.
        uint32 Position = 0;
    };

    double getHalfStep() const { return 0.04 / HalfCloudRate; }
    /// Warns when not, naming the operation.
    bool isInitialised(const char *operation) const;
    void placeClouds();
    void fillSchedule();
    void adaptStepBudget(double dt);
    void advanceParams();
    void fadeAppearingClouds(uint32 previous, uint32 target, float clock, float transition);
    void fadeDisappearingClouds(uint32 previous, uint32 target, float clock, float transition);
    void finishFadesAtOnce(uint32 previous, uint32 target);
    void makeFirstHalf();
    void makeSecondHalf();
    sint32 chooseCloudByPriority();
    void startCloud(sint32 slot, const CScheduleEntry &entry, sint32 multiplier);
    void regenerateLostBillboards();
    /// Returns where it went.
    uint32 appendEntry(const CScheduleEntry &entry);
    void removeFrontEntry();
    CScheduleEntry &entryAt(uint32 index) { return _Schedule[(_ScheduleHead + index) % _Schedule.size()]; }

    double _GlobalTime = 0;
    double _LastStep = 0;
    double _HalfCloudAccumulator = 0;
    bool _FirstHalf = true;
    CCloudVolume *_CurrentCloud = nullptr;
    double _CurrentCloudStep = 0;
    std::array<uint8, MaxClouds> _CloudAlphas{};
    std::bitset<MaxClouds> _CloudActive;
    CCloudScapeParams _CurrentParams;
    CCloudScapeParams _TargetParams;
    CCloudScapeParams _PreviousParams;
    double _TransitionClock = 3600;
    bool _Queued = false;
    CCloudScapeParams _QueuedParams;
    CSlicedNoise _Noise;
    std::vector<CCloudVolume> _Clouds;
    /// A ring: entries never move, so that the last entry of each cloud can name its place. It holds one more than
    /// the schedule for the moment between an append and the removal of the front.
    std::array<CScheduleEntry, ScheduleSize + 1> _Schedule{};
    uint32 _ScheduleHead = 0;
    uint32 _ScheduleCount = 0;
    std::array<CLastEntry, MaxClouds> _LastEntries{};
    sint32 _FrameCounter = 0;
    std::array<float, MaxClouds> _Priorities{};
    std::array<std::pair<CCloudVolume *, float>, MaxClouds> _RenderOrder{};
    IDriver *_Driver;
    CVertexBuffer _QuadBuffer;
    CMaterial _ClearMaterial;
    CMaterial _BillboardMaterial;
    CMaterial _WireframeMaterial;
    CMaterial _NoiseDebugMaterial;
    KVMISC::CWeakRefPtr<CCamera> _Camera;
    CCloudRenderTargets _RenderTargets;
    CCloudShapeMask _ShapeMask;
    uint32 _DriverResetCount = 0;
    double _LastAnimDuration = 0;
    double _StepBudget = 0.1;
};

} // namespace KV3D
