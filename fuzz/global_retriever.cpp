// Global retrievers, read against a bank as a program reads them, and then asked what programs ask of them.
#include "wyx/vesk/global_retriever.h"
#include "input.h"
#include "support/vesk/worlds.h"
#include "wyx/vesk/boxes.h"

#include <limits>

using namespace KVMISC;
using namespace KVVESK;

namespace
{

/// Four zones with a hole and a pond, so that walls, water and borders can be met: the world of the seed maker.
const KVTEST::CFlatWorld &getSample()
{
    // Built at the first call and kept for all later runs. It is const, so a run that needs to
    // change something works on its own copy.
    static const KVTEST::CFlatWorld sample(
        2, 2, KVTEST::makeFlatZone({KVTEST::rectangle(-10, -10, 10, 10)}, {KVTEST::rectangle(30, 30, 50, 50)}));
    return sample;
}

// Puts the same row of queries and moves to the world from one point. The answers are dropped,
// because a target like this looks only for a query that crashes, hangs or reads out of bounds.
void ask(CGlobalRetriever &world, const CVector &point)
{
    const CInstancePosition position = world.retrievePosition(point);
    float waterHeight = 0;
    world.getIdentifier(position);
    world.getRetrieverId(position);
    world.getMaterial(position);
    world.getSurfaceHeight(position);
    world.isInterior(position);
    world.isWaterPosition(position, waterHeight);
    world.distanceToBorder(position);
    world.testPosition(position);
    // insurePosition gets a copy to change, so that the queries after it still start from the
    // position first retrieved.
    CInstancePosition insured = position;
    world.insurePosition(insured);
    world.getGlobalPosition(position);
    world.getDoubleGlobalPosition(position);

    std::vector<CBorderEdge> edges;
    world.getBorders(position, edges);
    CCollisionScratch &scratch = world.getScratch();
    // One short move, about 43 long, and one of about 200, each tried by both radii of doMove and
    // both values of its last flag.
    for (const CVector &delta : {CVector(37, -21, 0), CVector(-200, 5, 0)})
    {
        world.testRoundMove(position, delta, 0.5f, scratch);
        world.doMove(position, delta, 1, scratch, false);
        world.testOrientedBoxMove(position, delta, {1, 0}, {0, 2}, scratch);
        world.doMove(position, delta, 0.5f, scratch, true);
    }
    world.testBoxPlacement(position, {1, 0}, {0, 2}, scratch);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const KVTEST::CFlatWorld &sample = getSample();
    // The world points to this bank and may change it, so each run takes a fresh copy of the
    // sample's, declared before the world so that it outlives it.
    CRetrieverBank bank = sample.Bank;
    CGlobalRetriever world(&bank);
    if (!KVFUZZ::readStream(data, size, [&](IStream &stream) { stream.serial(world); }))
        return 0;

    // The first exception skips all the steps that are left, so the plain queries come before the
    // calls that change the world.
    KVFUZZ::refusing(
        [&]
        {
            constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
            constexpr float Huge = std::numeric_limits<float>::max();
            // The last two points are no usable place: NaN makes every ordered comparison false,
            // and sums or squares of the largest float overflow to infinity.
            for (const CVector &point : {CVector(10, -10, 1), CVector(170, -150, 1), CVector(40, -120, 1),
                                         CVector(NaN, 0, 1), CVector(Huge, -Huge, 0)})
                ask(world, point);
            // The fixed points may all miss a world that the input lays out elsewhere, but these
            // centres follow its own instances.
            for (const CRetrieverInstance &instance : world.getInstances())
                ask(world, instance.getBox().getCenter());

            std::vector<CBorderEdge> edges;
            world.getBorders(world.getWorldBox(), edges);
            const CInstancePosition begin = world.retrievePosition(CVector(10, -30, 1));
            const CInstancePosition end = world.retrievePosition(CVector(250, -250, 1));
            std::vector<CPathNode> nodes;
            world.findAStarPath(begin, end, nodes, 0);
            std::vector<CPathLeg> legs;
            world.findWorldPath(begin, end, legs, 0);

            // The queries above have met the links as the input gave them; from here on they are
            // worked out anew, and one point is asked again.
            world.check();
            world.initAll(true);
            world.makeAllLinks();
            ask(world, {170, -10, 1});
            sint32 placed = -1;
            world.buildInstance(bank.getRetriever(0).getIdentifier(), CDoubleVector(400, 0, 0), placed);
            world.removeInstance(placed);
            world.removeInstance(0);
            // The first point of all, asked again now that instance 0 is gone.
            ask(world, {10, -10, 1});
        });
    return 0;
}
