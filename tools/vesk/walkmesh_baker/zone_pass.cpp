// From one zone's tessellation to its ".lr" file.

#include "vesk/walkmesh_baker/passes.h"
#include "vesk/walkmesh_baker/zone_names.h"
#include "vesk/walkmesh_baker/zone_tessellation.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/vesk/boxes.h"
#include "wyx/vesk/compressed_point.h"
#include "wyx/vesk/local_retriever.h"

#include <cstdio>
#include <exception>

namespace KVVESK
{

namespace
{

constexpr sint16 RefineLevel = 4;
/// A vertex that adds or takes away less than this many square metres is dropped from its border.
constexpr float SmoothingThreshold = 1;

void appendSurfaces(CLocalRetriever &retriever, const std::vector<CComputableSurface> &surfaces, bool verbose)
{
    // Borders refer to surfaces by id, and the list is ordered by id, so the surfaces go in
    // unsorted and unfiltered.
    for (const CComputableSurface &surface : surfaces)
    {
        const sint32 id =
            retriever.appendSurface(0, 0, 0, 0, 0, surface.IsUnderWater, surface.WaterHeight, surface.ClusterHint,
                                    surface.Center, surface.QuadTree, sint8(surface.QuantHeight));
        if (verbose)
            kvinfo("Added surface %d: water=%d", id, surface.IsUnderWater);
    }
}

/// A chain's stored points would wrap around, and put the border somewhere else.
void checkWithinReach(const CComputableSurfaceBorder &border)
{
    constexpr float Range = CCompressedPoint::Range;
    // The upper limit itself does not fit, while the lower one does. A coordinate that is not a
    // number fails both comparisons and is refused too. Height is not tested.
    const auto fits = [](float coordinate) { return coordinate >= -Range && coordinate < Range; };
    for (const CVector &vertex : border.Vertices)
    {
        if (!fits(vertex.x) || !fits(vertex.y))
        {
            throw KVMISC::Exception("The ground at (%g, %g) from the centre of its zone is more than %g m away",
                                    vertex.x, vertex.y, Range);
        }
    }
}

CLocalRetriever makeRetriever(const CZoneTessellation &tessellation, bool verbose)
{
    CLocalRetriever retriever;
    const CAxisBox &box = tessellation.CentreZoneBBox;
    // The box follows the patches that the zone really has, which may cover less than its square.
    // Its height is replaced, so that only x and y limit the retriever.
    retriever.setBox(makeBox(box.getCenter(), {box.getHalfSize().x, box.getHalfSize().y, AnyHeight}));
    retriever.setType(CLocalRetriever::Landscape);

    appendSurfaces(retriever, tessellation.Surfaces, verbose);
    for (const CComputableSurfaceBorder &border : tessellation.Borders)
    {
        // Checked before the chain is stored, so a border out of reach ends the bake while there
        // is still nothing on disk.
        checkWithinReach(border);
        // NoSurface itself is passed on as it is. Only values below it are replaced, and all of
        // them by the same code.
        retriever.addChain(border.Vertices, border.Left, border.Right < NoSurface ? FirstBorderCode : border.Right);
    }

    // These steps come after the loop because they work on the complete set of chains; a chain
    // added later would be left out of their results.
    retriever.computeLoopsAndTips();
    retriever.collectBorderChains();
    retriever.updateChainIds();
    retriever.buildCollisionChainGrid();
    return retriever;
}

/// False when the zone has no file.
bool bakeZone(std::string &zoneName, const CBakerSettings &settings, CPrimChecker &primChecker)
{
    CZoneTessellation tessellation(settings, primChecker);
    // This also upper-cases `zoneName` for the caller, so later messages show it that way. A name
    // that is refused throws here, before any zone is looked up.
    const uint16 zoneId = getZoneIdByName(zoneName);
    if (!tessellation.setup(zoneId, RefineLevel))
        return false;
    // The order is fixed: compile needs the elements that build makes, and generateBorders needs
    // the surfaces that compile floods.
    tessellation.build();
    tessellation.compile();
    tessellation.generateBorders(SmoothingThreshold);

    const CLocalRetriever retriever = makeRetriever(tessellation, settings.Verbose);
    // A failed check is only reported. The retriever is written all the same, and the zone counts
    // as baked.
    if (!retriever.checkSurfacesIntegrity(tessellation.Translation, false))
        kvwarning("retriever '%s' has a surface issue (self covering surface...)", zoneName.c_str());

    // Named as the world pass looks for it, also when the list spells the row with a leading zero.
    const std::string path = settings.OutputDirectory + getZoneNameById(zoneId) + ".lr";
    if (settings.Verbose)
        kvinfo("save file %s", path.c_str());
    // Writing comes last, so an exception in any step above leaves the output directory untouched
    // by this zone.
    KVMISC::writeRecord(path, retriever);
    return true;
}

} // namespace

// `zoneName` is a copy, so the upper-casing in bakeZone does not reach the caller's string. An
// exception derived from std::exception becomes an outcome here, so one bad zone need not stop a
// run over many.
EZoneOutcome processAllPasses(std::string zoneName, const CBakerSettings &settings, CPrimChecker &primChecker)
{
    try
    {
        if (bakeZone(zoneName, settings, primChecker))
            return EZoneOutcome::Baked;
        kvwarning("Zone %s has no zone file, and was not baked", zoneName.c_str());
        return EZoneOutcome::Missing;
    }
    catch (const std::exception &exception)
    {
        std::printf("%s\n", exception.what());
        kvwarning("Zone %s failed, and no file was written for it", zoneName.c_str());
        return EZoneOutcome::Failed;
    }
}

} // namespace KVVESK
