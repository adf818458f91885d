#pragma once

#include "vesk/walkmesh_baker/computable_surface.h"
#include "vesk/walkmesh_baker/settings.h"

#include <array>
#include <string>
#include <vector>

namespace KV3D
{
class CLandscape;
class CTessFace;
class CZone;
} // namespace KV3D

namespace KVVESK
{

struct CFollowedQuantas;

/// The triangles of one zone, the centre zone, on their way to surfaces and borders. The patches of its neighbours
/// that come near are tessellated with it, so that both zones cut their common edge at the same places.
///
/// Call setup, build, compile and generateBorders, in that order.
class CZoneTessellation
{
public:
    /// These never move once they are built.
    std::vector<CSurfElement> SurfElements;
    /// In the world after build, and in the zone's frame after compile.
    std::vector<CVector> Vertices;
    /// The centre zone and those of its neighbours that exist, in increasing order.
    std::vector<uint16> ZoneIds;
    /// Every element after build; only the walkable ones after compile.
    std::vector<CSurfElement *> ElementPtrs;

    /// The centre zone's square, in its own frame and in the world.
    CAxisBox BBox;
    CAxisBox WorldBBox;
    /// Around the centre zone's patches, in the frame of the vertices. The zero box when it has none.
    CAxisBox CentreZoneBBox;
    bool CentreZoneBBoxValid = false;
    /// From the world to the zone's frame, in whole metres.
    CVector Translation;
    uint16 CentreZoneId = 0;
    /// Only recorded: `TessellateLevel` decides how fine the triangles are.
    sint16 RefineLevel = 0;

    /// Those of the centre zone, by id, and those of its neighbours.
    std::vector<CComputableSurface> Surfaces;
    std::vector<CComputableSurface> ExtSurfaces;
    std::vector<CComputableSurfaceBorder> Borders;
    /// 1 for each vertex at which three surfaces meet. Borders end there.
    std::vector<uint8> VertexTips;

    /// Both are borrowed. The cells that compile marks as submerged stay so for later zones.
    CZoneTessellation(const CBakerSettings &settings, CPrimChecker &primChecker)
        : _Settings(settings), _PrimChecker(primChecker)
    {
    }
    CZoneTessellation(const CZoneTessellation &) = delete;
    CZoneTessellation &operator=(const CZoneTessellation &) = delete;

    const CBakerSettings &getSettings() const { return _Settings; }
    const CPrimChecker &getPrimChecker() const { return _PrimChecker; }

    /// False when the zone has no file.
    bool setup(uint16 zoneId, sint16 refineLevel);
    /// Makes the elements. Where every zone also has a file without the height map, their normals come from those.
    /// Throws Exception for zones that are damaged or do not fit together.
    void build();
    /// Decides what is walkable, and floods it into surfaces.
    void compile();
    /// See CComputableSurfaceBorder::smooth for `threshold`.
    void generateBorders(float threshold);

    CAxisBox computeBBox() const;
    void clear();

    /// The vertices and the elements as build leaves them. A damaged record throws EStream.
    void save(IStream &stream);
    void load(IStream &stream);

private:
    using TLeaves = std::vector<const KV3D::CTessFace *>;

    /// Empty when there is no such file. Throws Exception for one that is there and cannot be read.
    std::string findZoneFile(const std::string &fileName) const;
    std::string getZoneFileName(uint16 zoneId) const;
    /// Of the same zone without the height map.
    std::string getTwinFileName(uint16 zoneId) const;
    void listAllElements();

    /// A leaf of the tessellation, by the numbers of its corners among `Vertices` and of its neighbours among the
    /// leaves: CTessFace::NoLeafNumber for no neighbour.
    struct CLeafNumbers
    {
        std::array<uint32, 3> Tri{};
        std::array<uint32, 3> Links{};
        uint16 ZoneId = 0;
    };

    /// Loads and tessellates the zones, and fills `Vertices`. Where every zone has a twin, `normals` receives the
    /// twins' normals.
    std::vector<CLeafNumbers> tessellateZones(std::vector<CVector> &normals);

    /// The second landscape is null unless every zone has a twin.
    void loadLandscapes(KV3D::CLandscape &landscape, KV3D::CLandscape *landscapeNoHeightmap) const;
    void measureCentreZone(const KV3D::CZone &zone);
    void selectPatches(KV3D::CLandscape &landscape, KV3D::CLandscape *landscapeNoHeightmap) const;
    void checkSameLandscapeHmBinds(const KV3D::CLandscape &landscape,
                                   const KV3D::CLandscape &landscapeNoHeightmap) const;
    TLeaves tessellate(KV3D::CLandscape &landscape) const;
    std::vector<CLeafNumbers> numberLeaves(const TLeaves &leaves);
    /// Without `normals`, each leaf gives its own.
    void makeElements(const std::vector<CLeafNumbers> &leaves, const std::vector<CVector> &normals);

    void markSubmergedCells();
    /// Fills `quantas`, unless it is null, with what each element's quantas are, by its place.
    void computeElementQuantas(std::vector<CFollowedQuantas> *quantas);
    void reduceSurfaces(std::vector<CFollowedQuantas> &quantas);
    void moveToLocalFrame();
    void revertSmallSurfaces();
    void keepWalkableElements();
    void floodSurfaces();
    void reportSurfaces() const;
    void findVertexTips();

    void smoothBorders(float threshold);

    const CBakerSettings &_Settings;
    CPrimChecker &_PrimChecker;
};

} // namespace KVVESK
