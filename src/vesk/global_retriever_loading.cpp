/*
 * Keeps the retrievers around a point loaded and unloads the others, unless the bank is a whole
 * one. In the background variant a loader reads raw bytes on the file thread and raises `Done`; a
 * later refresh then hands the bytes to the bank on the caller's thread. The immediate variant
 * first finishes the pending loads and then reads the files itself. The list of loaders is changed
 * by the caller's side alone, and a loader must stay in it until `Done` is set.
 */
#include "wyx/misc/file/async_file_manager.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/common.h"
#include "wyx/misc/runtime/h_timer.h"
#include "wyx/vesk/boxes.h"
#include "wyx/vesk/lr_loader.h"

#include <algorithm>
#include <set>

using namespace KVMISC;

namespace KVVESK
{

namespace
{

constinit CHTimer RefreshTimer("KVVESK_Refresh_LR_Around");

constexpr float VerticalReach = 1000;

bool openRetrieverFile(CIFile &file, const std::string &name)
{
    const std::string path = CPath::lookup(name, false);
    if (!path.empty() && file.open(path))
        return true;
    kvwarning("Couldn't find file '%s' to load, retriever loading aborted", name.c_str());
    return false;
}

/// The bytes of a retriever's file, which a damaged file's error names as it does when the file is read at once.
class CFileBytes final : public CMemStream
{
public:
    CFileBytes(const CMemStream &bytes, std::string name) : CMemStream(bytes), _Name(std::move(name)) {}

    std::string getName() const override { return _Name; }

private:
    std::string _Name;
};

bool isDone(const CGlobalRetriever::CLrLoader &loader)
{
    // Pairs with the release store in `run`: whoever sees `Done` set also sees the final
    // `Succeeded` and `Data`.
    return loader.Done.load(std::memory_order_acquire);
}

} // namespace

// Written out because an atomic member cannot be copied by a default constructor.
CGlobalRetriever::CLrLoader::CLrLoader(const CLrLoader &other)
    : IRunnablePos(other), Done(isDone(other)), Succeeded(other.Succeeded), RetrieverId(other.RetrieverId),
      Path(other.Path), Data(other.Data)
{
}

void CGlobalRetriever::CLrLoader::run()
{
    Succeeded = false;
    try
    {
        Succeeded = readBytes();
    }
    catch (const std::exception &exception)
    {
        kvwarning("Couldn't load retriever file '%s', %s", Path.c_str(), exception.what());
    }
    if (!Succeeded)
        Data.clear();
    // Must be the last access to the loader, since the owning side may erase it as soon as this is
    // visible.
    Done.store(true, std::memory_order_release);
}

bool CGlobalRetriever::CLrLoader::readBytes()
{
    CIFile file;
    file.setAsyncLoading(true);
    file.setCacheFileOnOpen(true);
    if (!openRetrieverFile(file, Path))
        return false;

    // The stream is filled as one to read from. `invert` flips the direction, so it must not be
    // applied to a stream that already reads.
    if (!Data.isReading())
        Data.invert();
    const uint32 size = uint32(file.getFileSize());
    file.serialArray(Data.bufferToFill(size), size);
    return true;
}

CGlobalRetriever::~CGlobalRetriever()
{
    // The loader thread writes into the list, so every load has to end. What they read is dropped: the bank is only
    // borrowed and may be gone already.
    while (!std::ranges::all_of(_Loaders, isDone))
        sleepMilliseconds(0);
}

/// Takes a loader that is done off the list first, so that damaged bytes throw only once.
void CGlobalRetriever::finishLoad(std::list<CLrLoader>::iterator position)
{
    // Everything needed later is copied out first, because erasing the loader ends its life and
    // that of its buffer.
    const uint32 retrieverId = position->RetrieverId;
    const bool succeeded = position->Succeeded;
    const std::string path = position->Path;
    CFileBytes bytes(position->Data, path);
    _Loaders.erase(position);
    if (!succeeded)
        return;
    // Noted before the bank is touched, so that moves recorded earlier are outdated even when the
    // load throws halfway.
    noteWorldChange();
    try
    {
        _Bank->loadRetriever(retrieverId, bytes);
    }
    catch (const EStream &exception)
    {
        throw EFile(path, exception.what());
    }
}

// Failed loaders are removed too, so their files can be asked for again. An exception from damaged
// bytes leaves the remaining loaders in the list for the next call.
void CGlobalRetriever::flushLoaders()
{
    while (!_Loaders.empty())
    {
        if (const auto done = std::ranges::find_if(_Loaders, isDone); done != _Loaders.end())
            finishLoad(done);
        else
            sleepMilliseconds(0);
    }
}

// Unloads at once, but leaves loading to the caller. If 3 and 5 are wanted while 5 and 8 are
// loaded, 8 is unloaded and only 3 is returned, with a centre.
std::map<uint32, CVector> CGlobalRetriever::keepRetrieversAround(const CVector &point, float radius)
{
    std::set<uint32> wanted;
    std::map<uint32, CVector> centers;
    selectInstances(makeBox(point, {radius, radius, VerticalReach}), _Scratch);
    for (const sint32 id : _Scratch.NearInstances)
    {
        wanted.insert(_Instances[id].getRetrieverId());
        // When several instances share a retriever, `emplace` keeps the centre of the first.
        centers.emplace(_Instances[id].getRetrieverId(), _Instances[id].getBox().getCenter());
    }

    std::set<uint32> toLoad;
    std::set<uint32> toUnload;
    _Bank->diff(wanted, toLoad, toUnload);
    if (!toUnload.empty())
        noteWorldChange();
    for (const uint32 id : toUnload)
        _Bank->unloadRetriever(id);
    std::erase_if(centers, [&toLoad](const auto &center) { return !toLoad.contains(center.first); });
    return centers;
}

void CGlobalRetriever::refreshLrAround(const CVector &point, float radius)
{
    const CHTimerScope timed(RefreshTimer);
    if (!_Bank || _Bank->isWholeBank())
        return;

    // A loader that failed stays listed, so that a missing file is not asked for at every call.
    const auto isReady = [](const CLrLoader &loader) { return isDone(loader) && loader.Succeeded; };
    // At most one finished load is taken over per call. It comes before the selection below, which
    // can unload the retriever again if it is no longer near.
    if (const auto ready = std::ranges::find_if(_Loaders, isReady); ready != _Loaders.end())
        finishLoad(ready);

    for (const auto &[id, center] : keepRetrieversAround(point, radius))
    {
        if (std::ranges::find(_Loaders, id, &CLrLoader::RetrieverId) != _Loaders.end())
            continue;
        // The list keeps the address of an element stable, which the file manager relies on
        // through the pointer it gets. All fields are set before that, as the task may start at
        // once.
        CLrLoader &loader = _Loaders.emplace_back(center);
        loader.RetrieverId = id;
        loader.Path = _Bank->getRetrieverFileName(id);
        loader.Done = false;
        CAsyncFileManager::getInstance().addLoadTask(&loader);
    }
}

void CGlobalRetriever::refreshLrAroundNow(const CVector &point, float radius)
{
    if (!_Bank || _Bank->isWholeBank())
        return;

    // Without this a pending loader could later deliver a retriever that has been loaded here
    // already.
    flushLoaders();
    for (const auto &[id, center] : keepRetrieversAround(point, radius))
    {
        CIFile file;
        if (openRetrieverFile(file, _Bank->getRetrieverFileName(id)))
            _Bank->loadRetriever(id, file);
    }
}

} // namespace KVVESK
