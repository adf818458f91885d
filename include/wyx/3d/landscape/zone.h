#pragma once

#include "wyx/3d/landscape/patch.h"
#include "wyx/3d/landscape/patch_info.h"
#include "wyx/3d/light/point_light_named_array.h"
#include "wyx/misc/container/bit_set.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/math/axis_box.h"

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace KV3D
{

struct CZoneInfo;

/// Says that a vertex of this zone is a vertex of a neighbouring zone too.
struct CZoneBorderVertex
{
    uint16 CurrentVertex = 0;
    uint16 NeighborZoneId = 0;
    uint16 NeighborVertex = 0;

    bool operator==(const CZoneBorderVertex &) const = default;
    void serial(IStream &stream);
};

/// How a patch is joined to the others. The fields are those of CPatchInfo.
struct CPatchLink
{
    float ErrorSize = 0;
    uint16 BaseVertices[4] = {};
    CPatchInfo::CBindInfo BindEdges[4];

    void serial(IStream &stream);
};

/// A patch corner. It lives as long as one of the zones that meet there.
struct CTessBaseVertex : CRefCount
{
    CTessVertex Vertex;
};

/// The compiled zones of a landscape, by identifier.
using TZoneMap = std::map<uint16, CZone *>;

/// A square of landscape. Built or read, it is plain data; a landscape compiles a copy of it.
class CZone
{
public:
    enum TClipResult
    {
        ClipIn,
        ClipOut,
        ClipSide
    };

    /// Null unless compiled.
    CLandscape *Landscape = nullptr;
    /// The row in the high byte and the column in the low one.
    uint16 ZoneId = 0;
    bool Compiled = false;
    /// Around the control points, with a metre to spare.
    KVMISC::CAxisBoxExt ZoneBB;
    CVector PatchBias;
    float PatchScale = 0;
    sint32 NumVertices = 0;
    std::vector<CZoneBorderVertex> BorderVertices;
    std::vector<CPatch> Patchs;
    /// One for each patch.
    std::vector<CPatchLink> PatchConnects;
    TClipResult ClipResult = ClipOut;

    CZone();
    CZone(const CZone &) = delete;
    CZone &operator=(const CZone &) = delete;
    ~CZone();

    // Building

    /// Calls the job once for each index, on any threads, and returns when all are done.
    using TForEach = std::function<void(size_t count, const std::function<void(size_t index)> &job)>;

    /// Points are packed and lumels compressed, both with some loss. The point lights are sorted and renumbered;
    /// throws Exception, and the zone is to be discarded, when a light that a tile names is sorted beyond 254, whose
    /// number the tile cannot hold.
    void build(const CZoneInfo &info, uint32 numVertexMin = 0);
    /// The same, with the patches' surfaces, which are apart, built by `forEach`.
    void build(const CZoneInfo &info, const TForEach &forEach);
    void build(uint16 zoneId, const std::vector<CPatchInfo> &patches,
               const std::vector<CZoneBorderVertex> &borderVertices, uint32 numVertexMin = 0);
    /// An exact copy, not compiled.
    void build(const CZone &other);
    /// The same, taking the patches, links and lights of a zone that is not compiled rather than copying them; `other`
    /// is left without them. A compiled `other` is copied.
    void build(CZone &&other);
    void extractPatches(CZoneInfo &info) const;
    void extractPatches(std::vector<CPatchInfo> &patches, std::vector<CZoneBorderVertex> &borderVertices) const;
    /// Lifts the control points and packs them again.
    void applyHeightField(const CLandscape &landscape);

    /// Why the zone's tables do not fit together; null when they do. Binds are left to checkBindsAgainst.
    const char *findFault() const;
    /// Throws EInvalidDataStream when what it read has a fault. After any failure the zone is to be discarded.
    void serial(IStream &stream);

    // Access

    sint32 getNumPatchs() const { return static_cast<sint32>(Patchs.size()); }
    /// These give null for a number out of range.
    CPatch *getPatch(sint32 patch);
    const CPatch *getPatch(sint32 patch) const;
    const CPatchLink *getPatchConnect(sint32 patch) const;
    /// These two need a compiled zone. The sphere is empty for a number out of range.
    const CCountedPtr<CTessBaseVertex> &getBaseVertex(sint32 vertex) const { return _BaseVertices[vertex]; }
    KVMISC::CBoundSphere getPatchBSphere(uint32 patch) const;

    CPointLightNamedArray &getPointLightArray() { return _PointLightArray; }
    const CPointLightNamedArray &getPointLightArray() const { return _PointLightArray; }

    // Compiling and binding

    /// Throws unless the zone can be compiled among `loadedZones`: EBadBind for binds, in either direction, that name
    /// nothing or that disagree on how an edge is shared out, and Exception for any other fault.
    void checkBindsAgainst(const TZoneMap &loadedZones) const;
    /// Enters the zone in `loadedZones` and binds it to its neighbours there.
    void compile(CLandscape *landscape, TZoneMap &loadedZones);
    void release(TZoneMap &loadedZones);

    void buildBindInfo(uint32 patchId, uint32 edge, CZone *neighborZone, CPatchBindInfo &bindInfo) const;
    void bindPatch(const TZoneMap &loadedZones, CPatch &patch, const CPatchLink &link, bool rebind);
    bool patchOnBorder(const CPatchLink &link) const;
    void rebindBorder(const TZoneMap &loadedZones);
    /// Null when that zone is not loaded.
    static CPatch *getZonePatch(const TZoneMap &loadedZones, uint16 zoneId, sint32 patch);
    /// Whether every patch that the edge names, all of them in `neighborZone`, names that edge in return.
    bool isBindReturned(uint32 patchId, uint32 edge, const CZone &neighborZone) const;

    /// Lists the binds and the border vertices.
    void debugBinds(std::FILE *file) const;

    // Tessellation and view of a compiled zone. On a zone that is not compiled they assert and do nothing.

    void excludePatchFromRefineAll(uint32 patch, bool exclude);
    void refineAll();
    /// Appends the leaves to `leaves`, unless it is null, patch by patch. `walk` as CPatch::averageTesselationVertices
    /// has it.
    void averageTesselationVertices(std::vector<const CTessFace *> *leaves = nullptr, uint64 walk = 0);
    void forceMergeAtTileLevel();
    void refreshTesselationGeometry(sint32 numPatch);

    /// What lies in front of any of the planes is out of view.
    void clip(const std::vector<CPlane> &pyramid);
    /// `renderCount` numbers the landscape's frames.
    void preRender(uint32 renderCount);
    bool isPatchClipped(uint32 patch) const { return _PatchClipped.get(static_cast<sint32>(patch)); }
    /// Marks a patch as out of view without telling it, for one that has dropped its buffers itself.
    void markPatchClipped(uint32 patch);

    // Tiles and colours

    /// Either may be null, to leave that grid alone.
    void changePatchTextureAndColor(sint32 numPatch, const std::vector<CTileElement> *tiles,
                                    const std::vector<CTileColor> *colors);
    const std::vector<CTileElement> &getPatchTexture(sint32 numPatch) const;
    const std::vector<CTileColor> &getPatchColor(sint32 numPatch) const;
    /// Multiplies every tile colour by `factor`, after making it grey if asked.
    void setTileColor(bool monochrome, float factor);
    void setTileColorsFromVegetableState(const CRGBA colors[4]);
    void copyTilesFlags(sint32 destPatch, const CPatch *srcPatch);

private:
    void setZoneBB(const KVMISC::CAxisBox &box);
    void buildPatches(const CZoneInfo &info, uint32 numVertexMin, const TForEach &forEach);
    void packNets(const std::vector<CBezierControlNet> &nets);
    void buildPointLights(const CZoneInfo &info);
    void resetClipState();
    bool checkPatchNumber(sint32 numPatch) const;

    void createBaseVertices(const TZoneMap &loadedZones);
    void rebindNeighbors(const TZoneMap &loadedZones) const;
    std::vector<uint16> listReferredZones() const;
    bool refersTo(uint16 zoneId) const;
    void checkLinksTo(const CZone &target) const;

    void clipPatchs(const std::vector<CPlane> &planes);
    void notifyClipChanges();

    CPointLightNamedArray _PointLightArray;
    std::vector<CCountedPtr<CTessBaseVertex>> _BaseVertices;
    std::vector<KVMISC::CBoundSphere> _PatchBSpheres;
    /// The other zones that the binds and border vertices of a compiled zone name, sorted.
    std::vector<uint16> _ReferredZones;
    KVMISC::CBitSet _PatchClipped;
    /// What the patches were last told.
    KVMISC::CBitSet _PrevPatchClipped;
};

} // namespace KV3D
