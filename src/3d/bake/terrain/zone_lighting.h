#pragma once

#include "wyx/3d/bake/terrain/patch_lumels.h"
#include "wyx/3d/bake/terrain/sky_light.h"
#include "wyx/3d/bake/terrain/sun_shadows.h"
#include "wyx/3d/bake/terrain/worker_team.h"

#include <functional>
#include <span>
#include <vector>

namespace KV3D
{

struct CZoneInfo;

/// The sun and the sky on the lumels of one zone. Its passes are called in the order in which they stand here.
class CZoneLighting
{
public:
    using TObstacle = CTerrainIlluminator::CTriangle;

    /// All three are borrowed. The zone is in a landscape.
    CZoneLighting(const CZone &zone, const CTerrainIlluminator::CLightDesc &description, const CWorkerTeam &team);
    CZoneLighting(const CZoneLighting &) = delete;
    CZoneLighting &operator=(const CZoneLighting &) = delete;
    /// Waits for what it began in the background.
    ~CZoneLighting();

    /// Reads the tessellation, which must be at the level of the tiles.
    void placeLumels();
    /// The same but for its last step, which reads only the lumels and is left to a hand-out of the caller's.
    CWorkerTeam::CStep beginPlacingLumels();

    // These leave the landscape alone, so it may be refined meanwhile.

    /// Also gives the obstacles their planes.
    void addObstacles(std::span<TObstacle> obstacles);
    /// The same in three steps, the first two of which may come before the landscape's faces are among the obstacles,
    /// which may then move, unchanged. First the buffers are emptied, by the jobs of this step, which the caller may
    /// give the team to do in the background: what the team is given next then waits for them. No jobs without shadows.
    CWorkerTeam::CStep clearingBuffers();
    /// The obstacles other than the landscape's: the other workers draw them while the caller does `meanwhile`, which
    /// must leave them where they are. Reports nothing.
    void addShapes(std::span<TObstacle> obstacles, CWorkerTeam &team, const std::function<void()> &meanwhile);
    /// May come first: the other workers give the landscape's faces their planes, sort them for the sun's buffers and
    /// raise the sky by them while the caller goes on, until the team is given more. `addLandscape` then takes the
    /// same obstacles.
    void addLandscapeInBackground(std::span<TObstacle> obstacles, CWorkerTeam &team);
    /// Then sums the lumels' positions, the first half of `placeLumels`, once the team's tasks aside are finished:
    /// they must leave the tessellation at the level of the tiles. Returns with them finished.
    void addLandscape(std::span<TObstacle> obstacles);

    /// Then sums the lumels' normals, from the tessellation, which must be at the level of the lumels once the team's
    /// tasks aside are done: they may refine it meanwhile. Returns with those tasks finished. The `first` jobs, of some
    /// other step, come before the lumels in the same hand-out.
    void lookAtSunAndSkyThenSumNormals(size_t firstCount, const CWorkerTeam::TJob &first);
    /// Finishes the normals and stores the lumels in `info`, which was extracted from the zone. The jobs of `after`, of
    /// some other step, come last in the same hand-out.
    void orientAndStoreLumels(CZoneInfo &info, const CWorkerTeam::CStep &after);

    /// With several workers, the two above in one: the thread aside, whose task before refines the tessellation to
    /// the lumels, goes on to sum and finish the normals patch by patch, and the workers that run out of slices to
    /// light take the patches left once `waitForRefine`, which waits for that refine, says that it succeeded. A slice
    /// is stored by whichever comes later, its exposures or its patch's normals. The `after` jobs, which need the
    /// `first` ones, come after the slices. Returns with the tasks aside finished, also when it throws, and passes an
    /// exception of theirs on as `finishAside` does.
    void lookAtSunAndSkyThenStoreLumels(size_t firstCount, const CWorkerTeam::TJob &first,
                                        const CWorkerTeam::CStep &after, const std::function<bool()> &waitForRefine,
                                        CZoneInfo &info, CWorkerTeam &team);

    const CZone &getZone() const { return _Zone; }
    const CSunShadows &getSun() const { return _Sun; }
    const CSkyLight &getSky() const { return _Sky; }
    size_t countLumels() const { return _LumelCount; }

private:
    /// What a lumel sees, whichever way it faces.
    struct CExposure
    {
        uint8 Shadow = 255;
        CSkyLight::CView Sky;
    };

    /// A run of one patch's lumels. Whole patches are too few to keep the workers evenly busy.
    struct CSlice
    {
        size_t Patch;
        size_t FirstInPatch;
        size_t FirstInZone;
        size_t Count;
        std::vector<CExposure> Exposures;
    };

    static constexpr size_t ObstaclesPerRun = 4096;
    static constexpr const char *SumPositionsStep = "Precompute lumel position";

    static size_t countRuns(std::span<const TObstacle> obstacles);
    static std::span<TObstacle> getRun(std::span<TObstacle> obstacles, size_t run);
    /// The planes of the obstacles of those kinds in a run, and the landscape's in the sky's height field.
    CWorkerTeam::TJob makeRunJob(std::span<TObstacle> obstacles, CSunShadows::TCasters kinds);
    /// Those of all runs. Jobs past the obstacles empty so many buffers.
    void addRuns(const char *step, std::span<TObstacle> obstacles, CSunShadows::TCasters kinds, size_t buffers);
    std::span<const CLumelRecord> getRecords(const CSlice &slice) const;
    void forEachPatch(const char *step, void (CPatchLumels::*pass)());
    void lookFrom(CSlice &slice) const;
    void storeSlice(const CSlice &slice, CZoneInfo &info) const;
    uint8 computeLumel(const CVector &normal, const CExposure &exposure) const;

    const CZone &_Zone;
    const CTerrainIlluminator::CLightDesc &_Description;
    const CWorkerTeam &_Team;
    CVector _SunDirection;
    CSunShadows _Sun;
    CSkyLight _Sky;

    std::vector<CPatchLumels> _Patches;
    std::vector<CSlice> _Slices;
    /// The first slice of each patch, and the end of the last.
    std::vector<size_t> _FirstSlices;
    size_t _LumelCount = 0;
    /// The landscape's casters, sorted run by run in the background.
    std::vector<CSunShadows::CCasters> _LandscapeCasters;
    bool _LandscapeRunsStarted = false;
    bool _LumelPositionsSummed = false;
};

} // namespace KV3D
