#pragma once

#include "wyx/3d/light/point_light_named.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/plane.h"
#include "wyx/misc/math/triangle.h"

#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace KV3D
{

class CLandscape;
class CMaterial;
class CWorkerTeam;
class CZone;
class CZoneLighting;
class IShape;
struct CPositionsAhead;

/// Bakes the static light of one zone: sun and sky in its lumels, the point lights of its tile corners, the water
/// state of its tiles, and the light maps of the water on it. The result does not depend on the number of workers.
///
/// One illuminator serves one run, and keeps its threads from one step to the next:
///
///     illuminator.prepareTessellation(landscape, zone, zoneCount, description);  // then load the other zones
///     illuminator.init();
///     illuminator.addTriangles(landscape, zoneIds, 0, obstacles);
///     illuminator.addTriangles(shape, matrix, obstacles);       // and register water and lights
///     illuminator.light(landscape, litZone, zoneId, description, obstacles, zoneIds);
class CTerrainIlluminator
{
public:
    /// Lengths are in metres and angles in radians.
    struct CLightDesc
    {
        /// The grid in which point lights are looked up.
        uint32 GridSize = 512;
        float GridCellSize = 4;
        /// The square of ground, centred on the zone, that may hide the sky.
        float GlobalIlluminationLength = 200;
        float GlobalIlluminationCellSize = 20;

        bool Shadow = true;
        /// The way that sunlight travels.
        CVector SunDirection{1, 1, -1};
        /// The sun is a projector that stands this far back from SunCenter.
        float SunDistance = 50000;
        float SunFov = std::numbers::pi_v<float> / 6;
        CVector SunCenter;
        /// The side of the square over which the samples of a soft shadow are spread.
        float SunRadius = 5000;
        /// Pixels across the whole of SunFov. Only those that see the zone are stored.
        uint32 ZBufferLandscapeSize = 32768;
        uint32 ZBufferObjectSize = 98304;
        uint32 SoftShadowSamplesSqrt = 4;
        /// From 0, where the samples weigh the same, to 1, where their weights are wholly random.
        float SoftShadowJitter = 0.4f;

        bool SunContribution = true;
        bool SkyContribution = true;
        float SkyIntensity = 0.25f;

        /// The height at which water is sampled.
        float WaterShadowBias = 0;
        float WaterAmbient = 0;
        float WaterDiffuse = 1;
        bool SkyContributionForWater = false;
        /// Multiplies the colour map by the light instead of replacing it.
        bool ModulateWaterColor = false;
        /// Water this far above a tile still crosses its plants.
        float VegetableHeight = 0;

        /// 0 for one worker on each processor. At most 10 are used.
        uint32 CpuNum = 0;

        /// Throws an Exception that names, by its key in the parameter file, the first setting out of range.
        void check() const;
        bool operator==(const CLightDesc &) const = default;
    };

    /// How a surface stops light.
    struct CSurface
    {
        static constexpr uint8 Landscape = 1;
        static constexpr uint8 DoubleSided = 2;
        static constexpr uint8 ClampU = 4;
        static constexpr uint8 ClampV = 8;

        /// An RGBA picture that the illuminator owns; null for an opaque surface.
        const KVMISC::CBitmap *Texture = nullptr;
        uint8 Flags = 0;
        /// Texels whose alpha is lower let light through.
        uint8 AlphaTestThreshold = 0;

        bool has(uint8 flag) const { return (Flags & flag) != 0; }
    };

    /// An obstacle, in world space.
    struct CTriangle : CSurface
    {
        KVMISC::CTriangle Triangle;
        float U[3] = {};
        float V[3] = {};
        /// Set by `light`, or for the shapes while the landscape refines before it.
        CPlane Plane;

        CTriangle(const CSurface &surface, const KVMISC::CTriangle &corners) : CSurface(surface), Triangle(corners) {}

        void getBounds(CVector &min, CVector &max) const;
    };

    struct CShapeInfo
    {
        /// Borrowed for the whole run.
        const IShape *Shape = nullptr;
        CMatrix WorldMatrix;
    };

    CTerrainIlluminator();
    virtual ~CTerrainIlluminator();

    /// Has the workers lay out, while the caller goes on loading the zones around `zone`, the memory that lighting it
    /// will refine the landscape into. `zoneCount` counts them all, each taken to be the size of `zone`.
    void prepareTessellation(CLandscape &landscape, const CZone &zone, size_t zoneCount, const CLightDesc &description);

    /// Forgets the textures of earlier obstacles, which must not be used again.
    void init() { _Bitmaps.clear(); }

    // Inputs

    /// Appends the faces of the listed zones. The landscape must then be left to the illuminator until the run: its
    /// faces are merged back on a thread of their own, after `prepareTessellation`, or else by the run.
    void addTriangles(CLandscape &landscape, const std::vector<uint32> &zoneIds, uint32 tileMaxSubdivision,
                      std::vector<CTriangle> &obstacles);
    /// The same in two halves, between which the caller may append other obstacles: the first starts the refine, on a
    /// thread of its own when the team has several workers, and the second puts the faces where `obstacles` ended at
    /// the first, before those appended since. Until the second the landscape is the illuminator's alone.
    void startAddingTriangles(CLandscape &landscape, const std::vector<uint32> &zoneIds, uint32 tileMaxSubdivision,
                              const std::vector<CTriangle> &obstacles);
    void finishAddingTriangles(std::vector<CTriangle> &obstacles);
    /// Appends what CShapeTriangles finds in the shape, with its cut-out textures.
    void addTriangles(const IShape &shape, const CMatrix &worldMatrix, std::vector<CTriangle> &obstacles);

    /// Whether the shape is water that asks for a light map, and has a colour map on file to hold it.
    static bool isLightableShape(const IShape &shape);
    void registerLightableShape(const IShape *shape, const CMatrix &worldMatrix);
    /// Other shapes than water are ignored.
    void registerWaterShape(const IShape *shape, const CMatrix &worldMatrix);
    bool hasWaterShapes() const { return !_WaterShapeList.empty(); }
    void addStaticPointLight(const CPointLightNamed &light) { _StaticPointLights.push_back(light); }

    // Runs. `zoneIds` lists every zone of the landscape, which is left refined and with new tile flags.

    /// Builds `output`, and rewrites the colour maps of the lightable shapes. False when one of those failed, which
    /// is logged and stops nothing. Throws Exception for a bad setting, a zone that is missing or has no patch, and
    /// more than 254 point lights in use.
    bool light(CLandscape &landscape, CZone &output, uint32 zoneToLight, const CLightDesc &description,
               std::vector<CTriangle> &obstacles, const std::vector<uint32> &zoneIds);

    /// Gives a zone that was lit earlier the water states that `light` would give it now. Throws Exception, with
    /// `litZone` unchanged, when it is another zone or its patches are not those of the landscape's zone.
    void computeTileFlagsOnly(CLandscape &landscape, CZone &litZone, uint32 zoneToLight, const CLightDesc &description,
                              const std::vector<uint32> &zoneIds);

    static void copyTileFlags(CZone &destZone, const CZone &srcZone);

    /// Only ever called on the thread that called the run. `fraction` goes from 0 to 1 within each step.
    virtual void progress(const char * /*step*/, float /*fraction*/) {}

private:
    /// Merges the faces that `addTriangles` split, once.
    void coarsenRefinedLandscape();
    /// Waits for the refine that startAddingTriangles began, and forgets it.
    void abandonAddingTriangles();
    /// Lets what the team still does with the landscape end, dropping its exceptions, so that a caller may destroy the
    /// landscape once a run is refused.
    void finishWorkOnLandscape();
    /// The one of the run, with description.CpuNum workers.
    CWorkerTeam &getTeam(const CLightDesc &description);
    /// Begins lighting the zone that prepareTessellation named, while the landscape refines, unless the settings are
    /// out of range or the sun's buffers too large, which `light` reports. The other workers empty the buffers and make
    /// the positions of the refine to the lumels in the background.
    void beginLighting(const CLandscape &landscape);
    /// Puts the positions that beginLighting had made in place, when they are for `zone` and the landscape refines only
    /// it; false otherwise. They are dropped either way.
    bool useLumelPositionsAhead(const CLandscape &landscape, CZone &zone);
    /// What was begun, if it was for this zone, these settings and as many obstacles; null otherwise.
    std::unique_ptr<CZoneLighting> takeBegunLighting(const CZone &zone, const CLightDesc &description,
                                                     const std::vector<CTriangle> &obstacles);
    CSurface describeSurface(const CMaterial &material);
    const KVMISC::CBitmap *getTexture(const CMaterial &material);

    /// By share name.
    std::map<std::string, KVMISC::CBitmap> _Bitmaps;
    std::vector<CShapeInfo> _WaterShapeList;
    std::vector<CShapeInfo> _LightableShapeList;
    std::vector<CPointLightNamed> _StaticPointLights;
    /// Named by prepareTessellation, with the settings that it was given.
    uint32 _ZoneToLight = 0;
    std::unique_ptr<CLightDesc> _LightingDescription;
    /// Begun beside the refine, with the obstacles other than the landscape drawn by finishAddingTriangles, of which
    /// there were then so many, landscape included. Before the team, which may still be emptying its buffers.
    std::unique_ptr<CZoneLighting> _Lighting;
    /// Made in the background by beginLighting, patch by patch, for the zone to light as it was then. Before the team,
    /// which may still be making them.
    std::vector<CPositionsAhead> _LumelPositions;
    const CZone *_LumelPositionsZone = nullptr;
    const std::vector<CTriangle> *_LitObstacles = nullptr;
    size_t _LitObstacleCount = 0;
    std::unique_ptr<CWorkerTeam> _Team;
    /// Left refined by `addTriangles`.
    CLandscape *_RefinedLandscape = nullptr;
    /// Between startAddingTriangles and finishAddingTriangles: what is refined, whether on the team's own thread, and
    /// where its faces go.
    CLandscape *_TrianglesLandscape = nullptr;
    bool _RefinesAside = false;
    size_t _TrianglesAt = 0;
    /// Two for each tile, at each level below them twice as many. Only room is made for them: the count may be wrong.
    size_t _ExpectedFaces = 0;
};

} // namespace KV3D
