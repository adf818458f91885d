// Reads the finished archive as a game would, every file by its bare name, and draws what can be walked on.

#include "canvas.h"
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/landscape/zone_info.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/program.h"
#include "wyx/vesk/global_retriever.h"

#include <cstdio>
#include <cstdlib>

using namespace KV3D;
using namespace KVMISC;
using namespace KVVESK;
using SAMPLE::CCanvas;

namespace
{

constexpr uint32 PictureSide = 800;
constexpr CVector RouteStart{250, -740, 0};

constexpr CRGBA Ground{178, 218, 140};
constexpr CRGBA Water{100, 170, 240};
// paintSurfaces recognises interiors by comparing with this colour, so it must differ from the
// other surface colours.
constexpr CRGBA Floor{255, 215, 130};
constexpr CRGBA Blocked{135, 120, 115};
constexpr CRGBA Foliage{45, 105, 55};
constexpr CRGBA Route{220, 40, 40};

std::vector<std::string> listFiles(const std::string &extension)
{
    std::vector<std::string> names;
    CPath::listFilesByExtension(extension, names);
    return names;
}

/// Leaves the baked light in each pixel's alpha.
void paintLight(CCanvas &canvas, const CPatchInfo &patch)
{
    // There are 4 lumels to each unit of order, so an OrderS of 16 gives 64 columns. Lumels is
    // read row by row with this width.
    const uint32 columns = 4 * patch.OrderS;
    const uint32 rows = 4 * patch.OrderT;
    for (uint32 row = 0; row < rows; ++row)
    {
        for (uint32 column = 0; column < columns; ++column)
        {
            // The halves sample the middle of each lumel: with 64 columns the first lies at 0.5 /
            // 64.
            const CVector point = patch.Patch.eval((float(column) + 0.5f) / columns, (float(row) + 0.5f) / rows);
            // Lumels that fall outside the picture are skipped. Where several share a pixel, the
            // last one written stays.
            if (CRGBA *pixel = canvas.findPixel(point))
                pixel->A = patch.Lumels[column + row * columns];
        }
    }
}

// The order of the tests matters: a missing surface must be ruled out before it is dereferenced,
// and an interior counts as Floor even if its surface is under water.
CRGBA getSurfaceColor(const CGlobalRetriever &world, const CVector &point)
{
    const CInstancePosition position = world.retrievePosition(point);
    const CRetrieverSurface *surface = world.getSurfacePtr(position.getSurfaceRef());
    return !surface ? Blocked : world.isInterior(position) ? Floor : surface->isUnderWater() ? Water : Ground;
}

void paintSurfaces(CCanvas &canvas, const CGlobalRetriever &world, float eyeLevel)
{
    // The light of every zone has to be in the alphas before the loop over the pixels below, which
    // reads it and replaces the pixel.
    for (const std::string &name : listFiles("zonel"))
    {
        CZone zone;
        readRecord(CPath::lookup(name), zone);
        CZoneInfo info;
        zone.extractPatches(info);
        for (const CPatchInfo &patch : info.Patchs)
            paintLight(canvas, patch);
    }

    for (uint32 y = 0; y < canvas.getSide(); ++y)
    {
        for (uint32 x = 0; x < canvas.getSide(); ++x)
        {
            CRGBA &pixel = canvas.at(x, y);
            // Pixel centres have a height of 0, so the lookup is raised to the level the caller
            // gives, that of the house.
            const CRGBA color = getSurfaceColor(world, canvas.getPixelCenter(x, y) + CVector::K * eyeLevel);
            // Baked light is squeezed into 64 to 255: an alpha of 0 gives 64, and 255 gives 64 +
            // 191. Shadows thus keep some colour. Floors ignore the alpha and take the fixed 256.
            pixel.modulateFromScalar(color, color == Floor ? 256 : 64 + 3 * pixel.A / 4);
        }
    }
}

void drawTrees(CCanvas &canvas)
{
    CAxisBox crown;
    readShapeFile(CPath::lookup("tree.shape"))->getAxisBox(crown);
    for (const std::string &name : listFiles("ig"))
    {
        CInstanceGroup group;
        readRecord(CPath::lookup(name), group);
        // Both ends of the line are the same point, so each tree comes out as a round spot.
        for (const CInstanceGroup::CInstance &instance : group.getInstances())
            if (instance.ShapeName == "tree")
                canvas.drawLine(instance.Pos, instance.Pos, crown.getSize().x, Foliage);
    }
}

void drawBorders(CCanvas &canvas, const CGlobalRetriever &world)
{
    for (const CRetrieverInstance &instance : world.getInstances())
    {
        // Loop points are local to the retriever, so each needs its instance's getGlobalPosition
        // before it is drawn.
        const CLocalRetriever &retriever = *world.getLoadedRetriever(instance.getInstanceId());
        for (uint32 surface = 0; surface < retriever.getSurfaces().size(); ++surface)
        {
            std::vector<std::vector<CVector>> loops;
            retriever.getLoopPolygons(surface, loops, CLocalRetriever::TPrecision::Compressed);
            // The modulo closes the loop: with 4 points, index 3 is joined to index 0. Interior
            // borders are opaque, while the others, at 36 of 255, only tint the ground by about
            // 14%.
            for (const std::vector<CVector> &loop : loops)
                for (size_t index = 0; index < loop.size(); ++index)
                    canvas.drawLine(instance.getGlobalPosition(loop[index]),
                                    instance.getGlobalPosition(loop[(index + 1) % loop.size()]), 1,
                                    CRGBA(20, 30, 20, instance.isInterior() ? 255 : 36));
        }
    }
}

void drawRoute(CCanvas &canvas, CGlobalRetriever &world, const CVector &goal)
{
    // A door is linked from the inside only, so the search starts at the goal.
    const CInstancePosition inside = world.retrievePosition(goal);
    std::vector<CPathLeg> legs;
    // The last argument keeps the search off surfaces flagged as under water. The legs come out in
    // search order, from the goal to RouteStart.
    world.findWorldPath(inside, world.retrievePosition(RouteStart), legs, CRetrieverSurface::UnderWaterFlag);
    // The goal must also resolve to an interior, or the route would merely end outdoors near the
    // house.
    if (legs.empty() || !world.isInterior(inside))
        throw Exception("No dry route leads into the house");

    // Heights are set to 0 at both ends of each step, so this is the length on the map and slopes
    // add nothing.
    float length = 0;
    // Starting at the goal itself joins it to the first point of the first leg. `previous` then
    // carries over from leg to leg, which leaves no gaps between them.
    CVector previous{goal.x, goal.y, 0};
    for (const CPathLeg &leg : legs)
    {
        for (const CCompressedPoint &point : leg.Points)
        {
            CVector next = world.getInstance(leg.InstanceId).getGlobalPosition(point.unpack3f());
            next.z = 0;
            canvas.drawLine(previous, next, 2.5f, Route);
            length += (next - previous).norm();
            previous = next;
        }
    }
    // Zero-length lines make dots, drawn after the route so that they lie on top of it.
    for (const CVector &marker : {RouteStart, goal})
        canvas.drawLine(marker, marker, 7, Route);
    std::printf("The route into the house is %.0f m long and crosses %zu surfaces.\n", length, legs.size());
}

int run(const std::vector<std::string> &arguments)
{
    if (arguments.size() != 2)
    {
        std::puts("map_painter ARCHIVE.vpa PICTURE.png");
        return EXIT_FAILURE;
    }
    // The path search logs each of its steps.
    InfoLog->addNegativeFilter(" node (instance=");
    // Must come before drawTrees reads a shape, since streamed polymorphic objects are created
    // from their registered classes.
    register3dSerialClasses();
    CPath::addSearchBigFile(arguments[0]);

    CRetrieverBank bank;
    bank.setFilePrefix("valley");
    readRecord(CPath::lookup("valley.rbank"), bank);
    // The world is given a pointer to the bank, so the bank is declared first and outlives it.
    CGlobalRetriever world(&bank);
    readRecord(CPath::lookup("valley.gr"), world);
    // Relies on the house being the last instance in the file, and on there being at least one. If
    // this origin is not in an interior, drawRoute throws and no picture is saved.
    const CVector house = world.getInstances().back().getOrigin();

    CCanvas canvas(world.getWorldBox(), PictureSide);
    // paintSurfaces sets every pixel, so it has to run first. The rest blend over what is there,
    // and the route comes last so that trees don't hide it.
    paintSurfaces(canvas, world, house.z);
    drawBorders(canvas, world);
    drawTrees(canvas);
    drawRoute(canvas, world, house);
    canvas.save(arguments[1]);
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char **argv)
{
    return runProgram(argc, argv, run);
}
