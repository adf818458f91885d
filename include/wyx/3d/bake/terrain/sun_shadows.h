#pragma once

#include "wyx/3d/bake/terrain/depth_buffer.h"
#include "wyx/misc/math/random.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace KV3D
{

class CWorkerTeam;

/// Where the sun shines on a zone. The landscape is drawn from many places across the sun, which softens its shadows,
/// and shapes are drawn once from the centre, more finely.
class CSunShadows
{
public:
    /// Normalises `direction`. The third axis of the result points at the sun.
    static CMatrix buildLightBasis(CVector &direction);

    /// Places the buffers, which `report` then names.
    CSunShadows(const CTerrainIlluminator::CLightDesc &description, const KVMISC::CAxisBox &zoneBox);

    /// Whether the buffers fit in memory. Only then may they be laid out.
    bool fitInMemory() const;
    /// Logs the buffers' sizes. Throws Exception when they would not fit in memory.
    void report() const;

    /// Takes the memory of every buffer, and says how many there are. Each must then be emptied by clearBuffer, on any
    /// thread, before `render`.
    size_t layOutBuffers();
    void clearBuffer(size_t index);
    /// Which of the obstacles a pass draws.
    enum TCasters
    {
        Landscape = 1,
        Shapes = 2,
        All = Landscape | Shapes
    };
    /// Jobs that the workers go on to as they run out of buffers to draw, once the team's tasks aside are finished.
    struct CLaterJobs
    {
        const char *Step = nullptr;
        size_t Count = 0;
        std::function<void(size_t index)> Job;
    };
    /// The obstacles need their planes. The landscape and the shapes may be drawn in passes of their own, in either
    /// order. A null `step` reports nothing.
    void render(std::span<const CTerrainIlluminator::CTriangle> obstacles, const CWorkerTeam &team,
                TCasters casters = All, const char *step = "Render triangles");
    /// The same, and then the `later` jobs. Returns with the tasks aside finished.
    void render(std::span<const CTerrainIlluminator::CTriangle> obstacles, const CWorkerTeam &team, TCasters casters,
                const char *step, const CLaterJobs &later);

    /// A shape's obstacle, with its corners in the shapes' buffer.
    struct CShapeCaster
    {
        const CTerrainIlluminator::CTriangle *Obstacle;
        CDepthBuffer::CCorners Corners;
    };
    /// The obstacles of a run of them that cast a shadow.
    struct CCasters
    {
        std::vector<KVMISC::CTriangle> Landscape;
        /// For each band of the shapes' buffer, those that may lie in its rows.
        std::vector<std::vector<CShapeCaster>> Shapes;
    };
    /// Those of the obstacles of a run that cast a shadow, on any thread once their planes are made. The shapes' point
    /// into `run`.
    CCasters sortCasters(std::span<const CTerrainIlluminator::CTriangle> run, TCasters kinds) const;
    /// Sorts the shapes among the obstacles into `casters`, then has the other workers draw them in the background, as
    /// `render` would, while the caller goes on. `casters` must outlive the team's finishBackground.
    void startRenderingShapes(std::span<const CTerrainIlluminator::CTriangle> obstacles, CWorkerTeam &team,
                              std::vector<CCasters> &casters);
    /// Draws the casters of the runs of the obstacles, sorted in their order, as `render` does, and then the `later`
    /// jobs.
    void render(std::span<const CCasters> casters, const CWorkerTeam &team, TCasters kinds, const char *step,
                const CLaterJobs &later);

    /// The jitter as it stands after so many points. Numbering the points gives each the same weights on any worker.
    KVMISC::CRandom getJitter(uint64 earlierPoints) const;

    /// From 0 in full shadow to 1. After `render`, on any thread.
    float computeSunVisibility(const CVector &point, KVMISC::CRandom &jitter) const;
    /// Whether some point was outside a buffer, and so taken to be lit.
    bool hasOverflowed() const { return _DepthBufferOverflow; }

private:
    void placeBuffers(const CTerrainIlluminator::CLightDesc &description, const KVMISC::CAxisBox &zoneBox);
    /// Why the buffers would not fit in memory, or null.
    const char *findOversizedBuffers() const;
    /// The shapes' buffer, then the landscape's.
    size_t countBuffers() const { return 1 + _LandscapeDepthBuffers.size(); }
    CDepthBuffer &getBuffer(size_t index);

    std::vector<CCasters> sortCasters(std::span<const CTerrainIlluminator::CTriangle> obstacles,
                                      const CWorkerTeam &team, TCasters kinds, const char *step) const;
    /// The rows of one of the _ShapeBands bands of the shapes' buffer.
    CDepthBuffer::CRows getShapeBand(size_t band) const;
    void renderShapes(std::span<const CCasters> casters, size_t band);
    /// Draws the landscape's casters in `buffers`, then widens them.
    static void renderLandscape(std::span<const CCasters> casters, std::span<CDepthBuffer> buffers);

    CVector _SunDirection;
    CMatrix _LightBasis;
    float _Jitter;
    std::vector<CDepthBuffer> _LandscapeDepthBuffers;
    CDepthBuffer _ObjectDepthBuffer;
    /// The shapes' buffer is drawn in bands of its rows, a job each. Some rows hold many more shapes than others, so
    /// with several workers there are more bands than workers, and each band draws only the shapes that may lie in it.
    size_t _ShapeBands;
    /// The pixels of all the buffers.
    std::unique_ptr<float[]> _Pixels;
    /// Where each buffer's pixels start in them.
    std::vector<float *> _BufferPixels;
    mutable std::atomic<bool> _DepthBufferOverflow = false;
};

} // namespace KV3D
