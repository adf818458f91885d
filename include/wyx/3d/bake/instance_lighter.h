#pragma once

#include "wyx/3d/bake/cube_grid.h"
#include "wyx/3d/bake/search_grid.h"
#include "wyx/3d/bake/shape_cache.h"
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/misc/math/bound_sphere.h"
#include "wyx/misc/math/triangle.h"

#include <array>
#include <functional>
#include <vector>

namespace KV3D
{

class CIGSurfaceLightBuild;
class CLandscape;
class CSurfaceCellCursor;

/// Bakes the static lighting of one instance group: for each instance, and for each corner of its surface grids, how
/// much sun reaches it, its two best point lights and the ambient light that it stands in.
///
/// Gather the obstacles, call addStaticPointLight for each light, then `light`, once.
class CInstanceLighter
{
public:
    static constexpr uint32 MaxOverSamples = 16;
    using TOverSamples = std::array<CVector, MaxOverSamples>;

    /// For a triangle or a position that belongs to no instance of the group.
    static constexpr sint32 NoInstance = -1;

    struct CLightDesc
    {
        bool NoSunContribution = false;
        /// The way the light travels; of any length.
        CVector SunDirection{1, 1, -1};
        /// Of the grids that find obstacles and lights: cells a side, a power of two, and their size in metres.
        uint32 GridSize = 512;
        float GridCellSize = 4;
        bool Shadow = true;
        /// Sun samples for each instance: 0, 2, 4, 8 or 16.
        uint32 OverSampling = 0;
        /// Shapes that need not be read from their files.
        CShapeCache::TShapeMap UserShapeMap;
    };

    /// An obstacle, in the world.
    struct CTriangle
    {
        KVMISC::CTriangle Triangle;
        sint32 InstanceId = NoInstance;
        /// Set by `light`.
        CPlane Plane{};

        /// An instance casts no shadow on itself, so nothing of `litInstance` blocks a segment.
        bool blocks(const CVector &from, const CVector &to, sint32 litInstance) const
        {
            CVector hit;
            return (litInstance < 0 || InstanceId != litInstance) && Triangle.intersect(from, to, hit, Plane);
        }
    };

    /// A point light made ready for ray tests.
    struct CPointLightRT
    {
        CPointLightNamed PointLight;
        float InvAttenuationRange = 0;
        KVMISC::CBoundSphere BoundSphere;
        CCubeGrid<const CTriangle *> OccluderGrid;
        uint32 UseCount = 0;
        /// Among the lights that are in use.
        uint8 OutputId = NoLight;

        explicit CPointLightRT(const CPointLightNamed &light);

        bool isAmbient() const { return PointLight.getType() == CPointLight::AmbientLight; }
        /// Never true of an ambient light.
        bool isPointLit(const CVector &position, sint32 instanceComputed) const;
    };

    /// The lights of one place, null for none. They belong to the lighter.
    struct CLightChoice
    {
        std::array<CPointLightRT *, CInstanceGroup::NumStaticLightPerInstance> Light{};
        CPointLightRT *LocalAmbientLight = nullptr;
    };

    CInstanceLighter() = default;
    CInstanceLighter(const CInstanceLighter &) = delete;
    CInstanceLighter &operator=(const CInstanceLighter &) = delete;
    virtual ~CInstanceLighter() = default;

    /// Told which step is running and how far it is, from 0 to 1.
    virtual void progress(const char * /*message*/, float /*fraction*/) {}
    void progressAt(const char *message, size_t done, size_t total)
    {
        progress(message, static_cast<float>(done) / static_cast<float>(total));
    }

    // These append to `obstacles`.

    static void addTrianglesFromLandscape(CLandscape &landscape, const std::vector<uint32> &zoneIds, uint32 subdivision,
                                          std::vector<CTriangle> &obstacles);
    /// Only meshes have triangles: see forEachShapePass. Their materials make no difference.
    static void addTriangles(const IShape &shape, const CMatrix &matrix, std::vector<CTriangle> &obstacles,
                             sint32 instanceId);
    /// Those of one instance of any group, unless its shape is nowhere.
    static void addInstanceTriangles(const CInstanceGroup &group, uint32 index, CShapeCache &shapes,
                                     std::vector<CTriangle> &obstacles, sint32 instanceId);

    /// The lit group holds those of these lights that reach something in it, and no other. Throws an Exception once the
    /// lighter has lit its group.
    void addStaticPointLight(const CPointLightNamed &light, const char *igName);

    /// An instance that stands over `landscape` takes its sun from the light map below it. The cells of `build` receive
    /// their own results as well. Throws an Exception for a damaged shape file, and, doing nothing, when a grid of
    /// `build` is not well formed or its cell size is not above 0 and finite, or when the lighter has lit a group
    /// before: its lights are that group's, and their grids name the obstacles of that call.
    void light(const CInstanceGroup &igIn, CInstanceGroup &igOut, const CLightDesc &lightDesc,
               std::vector<CTriangle> &obstacles, CLandscape *landscape = nullptr,
               CIGSurfaceLightBuild *build = nullptr);

    /// All of it, for a group that only its own shapes shade and its own lights light.
    static void lightIgSimple(CInstanceLighter &lighter, const CInstanceGroup &igIn, CInstanceGroup &igOut,
                              const CLightDesc &lightDesc, const char *igName);

    /// A rotation whose K axis points at the sun.
    static void buildSunMatrix(const CVector &direction, CMatrix &matrix);

private:
    struct CInstanceInfo : CLightChoice
    {
        CVector Center;
        TOverSamples OverSamples;
    };

    void prepareSurfaceGrids();
    void placeSamples(const CInstanceGroup &group, const CLightDesc &lightDesc);

    void computeSunContribution(const CLightDesc &lightDesc, const std::vector<CTriangle> &obstacles,
                                CLandscape *landscape);
    void clearSunContribution();

    void buildPointLightOccluders(uint32 gridSize, float gridCellSize, const std::vector<CTriangle> &obstacles,
                                  bool doShadow);
    void processIGPointLightRT(std::vector<CPointLightNamed> &usedLights);
    void chooseLights(const CVector &position, sint32 instanceComputed, CLightChoice &choice);
    void numberUsedLights(std::vector<CPointLightNamed> &usedLights);

    void dilateSurfaceCells();
    void refuseOnceUsed() const;
    static void refuseMalformed(const CIGSurfaceLightBuild &build);
    /// Visits the cells that lie in their surface, or those that do not. Reports progress unless `message` is null.
    void forEachCell(bool inSurface, const char *message, const std::function<void(const CSurfaceCellCursor &)> &visit);

    std::vector<CInstanceGroup::CInstance> _Instances;
    std::vector<CInstanceInfo> _InstanceInfos;
    CIGSurfaceLightBuild *_IGSurfaceLightBuild = nullptr;
    CIGSurfaceLight::TRetrieverGridMap _IGRetrieverGridMap;
    std::vector<CPointLightRT> _StaticPointLights;
    CSearchGrid<CPointLightRT *> _StaticPointLightQuadGrid;
    bool _Used = false;
};

} // namespace KV3D
