/*
 * Holds the placed instances of a world, finds them by area through a grid, and links neighbours
 * to each other. A world is either read from a stream, which brings its links along, or put
 * together by creating instances and then linking them. Changes to the instances, their links or
 * the grid first take a new world state number. Linking works on the instances that
 * selectInstances leaves in the scratch, so each selection must be used up before the next.
 */
#include "wyx/vesk/global_retriever.h"

#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/vesk/boxes.h"
#include "wyx/vesk/lr_loader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

using namespace KVMISC;

namespace KVVESK
{

namespace
{

constexpr uint32 GridSize = 128;
/// The side of a zone.
constexpr float GridCellSize = 160;
/// Links and candidates name an instance in 16 bits, of which NoIndex means none.
constexpr size_t MaxInstanceCount = NoIndex;

/// What an instance says of other instances and of the bank. Its indices into retrievers, which may not be loaded,
/// are checked where they are used.
void checkReferences(const IStream &stream, uint32 place, const std::vector<CRetrieverInstance> &instances,
                     const CRetrieverBank *bank)
{
    const CRetrieverInstance &instance = instances[place];
    const auto isNoneOrInstance = [&](sint32 id) { return id == -1 || isIndexOf(id, instances); };

    // Links and found positions name an instance by its id, and find it at that place.
    stream.checkData(instance.isFree() || instance.getInstanceId() == sint32(place), "an instance has a bad id");
    stream.checkData(instance.getRetrieverId() == -1 || !bank ||
                         isIndexOf(instance.getRetrieverId(), bank->getRetrievers()),
                     "an instance has a retriever that the bank lacks");
    const auto isFinite = [](const CVector &v)
    { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    stream.checkData(isFinite(instance.getOrigin()) && isFinite(instance.getBox().getCenter()) &&
                         isFinite(instance.getBox().getHalfSize()),
                     "an instance has a place that is not a finite number");
    for (const sint32 neighbour : instance.getNeighbours())
        stream.checkData(isIndexOf(neighbour, instances), "an instance has no such neighbour");
    for (const CBorderLink &link : instance.getBorderLinks())
        stream.checkData(link.Instance == NoIndex || link.Instance < instances.size(), "a link has no such instance");
    for (const COuterEdgeEntry &entry : instance.getEdgeQuad().getEdgeEntries())
    {
        stream.checkData(isNoneOrInstance(entry.Interior.RetrieverInstanceId) &&
                             isNoneOrInstance(entry.Exterior.RetrieverInstanceId),
                         "an outer edge has no such instance");
    }
}

} // namespace

UGlobalRetriever *UGlobalRetriever::createGlobalRetriever(const std::string &fileName, CRetrieverBank *bank)
{
    CIFile file;
    if (!file.open(CPath::lookup(fileName)))
        return nullptr;
    // The world is owned here until it has been read, so an exception on the way frees it. After
    // that the caller owns it, and gives it back through deleteGlobalRetriever.
    auto retriever = std::make_unique<CGlobalRetriever>(bank);
    retriever->serial(file);
    return retriever.release();
}

void UGlobalRetriever::deleteGlobalRetriever(UGlobalRetriever *retriever)
{
    // Null is what a world that did not open gives, and is let go like any other.
    kvassert(!retriever || dynamic_cast<CGlobalRetriever *>(retriever));
    delete retriever;
}

CGlobalRetriever::CGlobalRetriever(CRetrieverBank *bank) : _Bank(bank)
{
    resetInstanceGrid();
}

void CGlobalRetriever::noteWorldChange()
{
    // The counter is shared by all worlds, so no two of them, and no two states of one, get the
    // same number.
    static std::atomic<uint64> states = 0;
    _WorldState = ++states;
}

void CGlobalRetriever::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    if (!stream.isReading())
        return stream.serial(_Instances, _WorldBox);

    // Everything is read and checked in locals first, so an exception on the way leaves the
    // present world as it was.
    auto instances = stream.read<std::vector<CRetrieverInstance>>();
    const auto worldBox = stream.read<CAxisBox>();
    stream.checkData(instances.size() <= MaxInstanceCount, "too many instances");
    for (uint32 place = 0; place < instances.size(); ++place)
        checkReferences(stream, place, instances, _Bank);

    _Instances = std::move(instances);
    _WorldBox = worldBox;
    // The grid is not in the stream and must be rebuilt. The links are, so they are not made anew.
    initAll(false);
}

// Null covers an unknown instance, a world without a bank and a retriever that is not loaded, so
// callers need only one test.
const CLocalRetriever *CGlobalRetriever::getLoadedRetriever(sint32 instanceId) const
{
    const CRetrieverInstance *instance = findInstance(instanceId);
    if (!instance || !_Bank || !_Bank->isLoaded(instance->getRetrieverId()))
        return nullptr;
    return &_Bank->getRetrievers()[instance->getRetrieverId()];
}

const CRetrieverSurface *CGlobalRetriever::getSurfacePtr(const CSurfaceRef &surface) const
{
    const CLocalRetriever *retriever = getLoadedRetriever(surface.RetrieverInstanceId);
    if (!retriever || !isIndexOf(surface.SurfaceId, retriever->getSurfaces()))
        return nullptr;
    return &retriever->getSurface(surface.SurfaceId);
}

// Empties the grid and the world box but leaves the instances, which can't be found by area until
// the grid is built again.
void CGlobalRetriever::resetInstanceGrid()
{
    noteWorldChange();
    _WorldBox = {};
    _InstanceCells.create(GridSize, GridCellSize);
}

void CGlobalRetriever::buildInstanceGrid()
{
    noteWorldChange();
    _InstanceCells.create(GridSize, GridCellSize);
    for (uint32 id = 0; id < _Instances.size(); ++id)
    {
        if (!_Instances[id].isFree())
            _InstanceCells.insert(_Instances[id].getBox().getMin(), _Instances[id].getBox().getMax(), id);
    }
}

// Rebuilds the grid in any case. With initInstances set, instances in use whose retrievers are
// loaded first get their links initialised.
void CGlobalRetriever::initAll(bool initInstances)
{
    for (uint32 id = 0; initInstances && id < _Instances.size(); ++id)
    {
        if (const CLocalRetriever *retriever = getLoadedRetriever(id); retriever && !_Instances[id].isFree())
            _Instances[id].initLinks(*retriever);
    }
    buildInstanceGrid();
}

// Leaves the found ids in scratch.NearInstances. The result is false if one of them has no loaded
// retriever, but that instance is listed all the same.
bool CGlobalRetriever::selectInstances(const CAxisBox &box, CCollisionScratch &scratch, TInstanceFilter filter) const
{
    bool allLoaded = true;
    scratch.NearInstances.clear();
    _InstanceCells.select(box.getMin(), box.getMax());
    for (const uint32 id : _InstanceCells)
    {
        const CRetrieverInstance &instance = _Instances[id];
        // The grid only knows cells, so the box test drops instances that share a cell without
        // meeting the box. LandscapeOnly skips interiors and InteriorsOnly skips the rest.
        if (filter == (instance.isInterior() ? LandscapeOnly : InteriorsOnly) || !instance.getBox().intersect(box))
            continue;
        allLoaded = allLoaded && getLoadedRetriever(id);
        scratch.NearInstances.push_back(id);
    }
    return allLoaded;
}

// The new instance has no links to its neighbours until makeLinks is called. The reference holds
// only until the list of instances grows again.
CRetrieverInstance &CGlobalRetriever::createInstance(sint32 retrieverId, uint8 orientation, const CVector &origin)
{
    // The world box and the grid cannot hold a box that is no number or endless.
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
        throw Exception("A retriever instance needs an origin of finite coordinates");
    const CLocalRetriever &retriever = _Bank->getRetriever(retrieverId);
    // The first free place is used again, and if there is none the search gives the count, which
    // is the place to append at. Other instances keep their ids either way.
    const size_t id = std::ranges::find_if(_Instances, &CRetrieverInstance::isFree) - _Instances.begin();
    const size_t formerCount = _Instances.size();
    if (id >= MaxInstanceCount)
        throw Exception("A world holds at most %d retriever instances", sint32(MaxInstanceCount));
    if (id == formerCount)
        _Instances.emplace_back();
    CRetrieverInstance &instance = _Instances[id];
    noteWorldChange();
    instance.make(sint32(id), retrieverId, retriever, orientation, origin);

    const CAxisBox &box = instance.getBox();
    // An instance whose box has no extent in x and y stays out of the world box and the grid, so
    // no selection finds it.
    if (CVec2(box.getHalfSize()) == CVec2())
        return instance;

    const CAxisBox formerWorldBox = _WorldBox;
    // A world box of no size means that nothing has been placed yet. Extending it would wrongly
    // take in its centre.
    if (_WorldBox.getHalfSize() == CVector::Null)
        _WorldBox = box;
    else
    {
        _WorldBox.extend(box.getMin());
        _WorldBox.extend(box.getMax());
    }

    try
    {
        // An interior samples the world before it is in the grid, so that it does not find itself.
        if (retriever.getType() == CLocalRetriever::Interior)
            instance.initEdgeQuad(*this);
    }
    catch (const Exception &)
    {
        // Undoes the steps above: reset frees a place that was used again, and the resize drops
        // one that was appended. The instance is not in the grid yet, so nothing has to be taken
        // out there.
        _WorldBox = formerWorldBox;
        instance.reset();
        _Instances.resize(formerCount);
        throw;
    }
    _InstanceCells.insert(box.getMin(), box.getMax(), uint32(id));
    return instance;
}

// An unknown identifier gives false and the instance id -1.
bool CGlobalRetriever::buildInstance(const std::string &identifier, const CDoubleVector &origin, sint32 &instanceId)
{
    instanceId = -1;
    const sint32 retrieverId = findRetriever(identifier);
    if (retrieverId < 0)
        return false;
    instanceId = createInstance(retrieverId, 0, origin.toVector()).getInstanceId();
    makeLinks(instanceId);
    return true;
}

// An id that is out of range or names a free place only gives a warning, though the world state
// moves on even then.
void CGlobalRetriever::removeInstance(sint32 instanceId)
{
    noteWorldChange();
    if (isIndexOf(instanceId, _Instances) && !_Instances[instanceId].isFree())
        _Instances[instanceId].unlink(_Instances);
    else
        kvwarning("CGlobalRetriever::removeInstance(): Can't unlink instance %d, doesn't exist", instanceId);
}

// Links one instance with its neighbours in both directions. An id out of range throws, while a
// free place is skipped.
void CGlobalRetriever::makeLinks(uint32 n)
{
    CRetrieverInstance &instance = _Instances.at(n);
    if (instance.isFree())
        return;
    noteWorldChange();
    const CLocalRetriever *retriever = getLoadedRetriever(n);
    if (retriever)
        instance.initLinks(*retriever);

    const CAxisBox &box = instance.getBox();
    // The selection's result is not needed, since neighbours are linked whether or not their
    // retrievers are loaded.
    selectInstances(box, _Scratch);
    linkWithSelection(instance);

    // Boxes that touch exactly on a border of the grid share no cell, as those of two flat zones do.
    selectInstances(makeBox(box.getCenter(), box.getHalfSize() + CVector(1, 1, 0)), _Scratch);
    // The wider box is only there to reach the cells next door, so instances that don't meet the
    // real box are dropped again. Those found the first time are still among the rest and get
    // linked once more.
    std::erase_if(_Scratch.NearInstances, [&](sint32 id) { return !_Instances[id].getBox().intersect(box); });
    linkWithSelection(instance);

    if (retriever && instance.isInterior())
        instance.linkEdgeQuad(*this);
}

void CGlobalRetriever::linkWithSelection(CRetrieverInstance &instance)
{
    for (const sint32 id : _Scratch.NearInstances)
    {
        CRetrieverInstance &other = _Instances[id];
        if (&other == &instance)
            continue;
        // A failure is caught for each pair, so one bad neighbour doesn't keep the others from
        // being linked. If the first direction throws, the second is not tried.
        try
        {
            instance.link(other, *_Bank);
            other.link(instance, *_Bank);
        }
        catch (const Exception &exception)
        {
            kvwarning("in KVVESK::CGlobalRetriever::makeLinks()");
            kvwarning("caught an exception during linkage of %d and %d: %s", instance.getInstanceId(),
                      other.getInstanceId(), exception.what());
        }
    }
}

void CGlobalRetriever::resetAllLinks()
{
    noteWorldChange();
    for (CRetrieverInstance &instance : _Instances)
        instance.unlink(_Instances);
}

void CGlobalRetriever::makeAllLinks()
{
    // Old links are cleared for the whole world before the first new one is made. Clearing them
    // inside the loop would undo links just made from the other side.
    resetAllLinks();
    for (uint32 n = 0; n < _Instances.size(); ++n)
        makeLinks(n);
}

} // namespace KVVESK
