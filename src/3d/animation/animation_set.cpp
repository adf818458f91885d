/*
 * Owns animations and skeleton weight tables, gives them ids that are their indices, and numbers
 * channels from the track names of its animations. Animations are added first, one by one or from
 * a folder, then build numbers the channels. With header optimisation it also compresses the
 * animations against that numbering, after which the set takes no more animations until it is
 * cleared. A build that runs raises a count, by which a channel mixer tells whether a channel id
 * belongs to the current numbering.
 */
#include "wyx/3d/animation/animation_set.h"

#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <iterator>
#include <utility>

using KVMISC::CFile;

namespace KV3D
{
namespace
{

uint32 findId(const std::map<std::string, uint32> &idByName, const std::string &name)
{
    const auto found = idByName.find(name);
    return found == idByName.end() ? CAnimationSet::NotFound : found->second;
}

const std::string &nameAt(const std::vector<std::string> &names, uint32 id)
{
    // A reference is returned, so the name given for an id out of range has to outlive the call.
    static const std::string none;
    return id < names.size() ? names[id] : none;
}

bool allIdsBelow(const std::map<std::string, uint32> &idByName, size_t count)
{
    // With a count of 3 the ids 0 to 2 pass; an empty map passes with any count.
    return std::ranges::all_of(idByName, [count](const auto &entry) { return entry.second < count; });
}

template <class T>
bool hasNull(const std::vector<std::unique_ptr<T>> &objects)
{
    return std::ranges::any_of(objects, [](const auto &object) { return !object; });
}

} // namespace

uint32 CAnimationSet::addAnimation(const std::string &name, std::unique_ptr<CAnimation> animation)
{
    // Headers compressed by build are tied to its numbering, so a late animation is refused. The
    // caller has already given it up, and it is destroyed on return.
    kvassertAs(!(_Built && _AnimHeaderOptimisation), "! (_Built && _AnimHeaderOptimisation)");
    if (_Built && _AnimHeaderOptimisation)
        return NotFound;

    // Both settings are read at the time of adding; animations already in the set are not touched
    // here.
    if (_SampleDivisor > 1)
        animation->applySampleDivisor(_SampleDivisor);
    if (_AnimHeaderOptimisation)
        animation->applyTrackQuatHeaderCompression();

    const uint32 id = getAnimationCount();
    _Animation.push_back(std::move(animation));
    _AnimationName.push_back(name);
    // emplace leaves an existing entry alone: of two animations with one name, the first keeps the
    // name and the second is reached by its id only.
    _AnimationIdByName.emplace(name, id);
    return id;
}

uint32 CAnimationSet::addSkeletonWeight(const std::string &name, std::unique_ptr<CSkelWeightTable> table)
{
    const uint32 id = getSkeletonWeightCount();
    _SkeletonWeight.push_back(std::move(table));
    _SkeletonWeightName.push_back(name);
    _SkeletonWeightIdByName.emplace(name, id);
    return id;
}

void CAnimationSet::build()
{
    // Without header optimisation a set may be built again, and its channels are then renumbered.
    if (_Built && _AnimHeaderOptimisation)
        return;
    _Built = true;
    ++_BuildCount;

    // The ordered set drops duplicates and sorts, so tracks b, a, c and a again give a = 0, b = 1,
    // c = 2. A new name can shift the ids of others at the next build, which is why holders of ids
    // compare build counts.
    std::set<std::string> trackNames;
    for (const auto &animation : _Animation)
        animation->getTrackNames(trackNames);
    _ChannelIdByName.clear();
    for (const std::string &name : trackNames)
        _ChannelIdByName.emplace(name, getChannelCount());
    // The numbering has to be complete before the loop below, which hands this set to the
    // animations for compression.
    rebuildChannelNames();

    for (const auto &animation : _Animation)
    {
        if (_AnimHeaderOptimisation)
            animation->applyAnimHeaderCompression(*this);
        _SssShapeNames.insert(animation->getSssShapeNames().begin(), animation->getSssShapeNames().end());
    }
}

void CAnimationSet::rebuildChannelNames()
{
    // Ids serve as indices here, so they must lie below the number of entries. Build numbers them
    // that way, and checkIds verifies it for a set read from a stream.
    _ChannelName.assign(_ChannelIdByName.size(), {});
    for (const auto &[name, id] : _ChannelIdByName)
        _ChannelName[id] = name;
}

// Returns false when the listing or a file failed, but keeps what did load and builds the set all
// the same.
bool CAnimationSet::loadFromFiles(const std::string &path, bool recurse, const std::string &extension,
                                  bool wantWarningMessage)
{
    std::vector<std::string> files;
    // A folder mistyped or not fully listed would give a set without its animations that looks whole.
    bool allRead = KVMISC::CPath::getPathContent(path, recurse, false, true, files);
    if (!allRead && wantWarningMessage)
        kvinfo("Unable to list every automatic animation below %s", path.c_str());
    for (const std::string &file : files)
    {
        if (CFile::getExtension(file) != extension)
            continue;
        try
        {
            // The animation is read in full before it is added, so a file that fails leaves
            // nothing behind in the set.
            auto animation = std::make_unique<CAnimation>();
            KVMISC::readRecord(file, *animation);
            // The name has no folder in it: with recursion, two files of one base name share it,
            // and the lookup by name finds the first.
            addAnimation(CFile::getBaseName(file), std::move(animation));
        }
        catch (const KVMISC::Exception &error)
        {
            allRead = false;
            if (wantWarningMessage)
                kvinfo("Unable to load an automatic animation : %s", error.what());
        }
    }
    build();
    return allRead;
}

void CAnimationSet::clear()
{
    // Mixers hold plain pointers to animations and tables, so the cleared objects are kept alive
    // in separate lists instead of being destroyed.
    std::ranges::move(_Animation, std::back_inserter(_ClearedAnimations));
    std::ranges::move(_SkeletonWeight, std::back_inserter(_ClearedSkeletonWeights));
    _Animation.clear();
    _SkeletonWeight.clear();
    _ChannelName.clear();
    _AnimationName.clear();
    _SkeletonWeightName.clear();
    _ChannelIdByName.clear();
    _AnimationIdByName.clear();
    _SkeletonWeightIdByName.clear();
    _SssShapeNames.clear();
    // _BuildCount is not reset, so the next build gets a new number and channels registered before
    // the clearing are recognised as older.
    _Built = false;
}

// The set keeps ownership. An id out of range asserts and gives null, so callers have to test the
// result.
CAnimation *CAnimationSet::getAnimation(uint32 animationId) const
{
    kvassertAs(animationId < _Animation.size(), "animationId<_Animation.size()");
    return animationId < _Animation.size() ? _Animation[animationId].get() : nullptr;
}

CSkelWeightTable *CAnimationSet::getSkeletonWeight(uint32 skeletonId) const
{
    kvassertAs(skeletonId < _SkeletonWeight.size(), "skeletonId<_SkeletonWeight.size()");
    return skeletonId < _SkeletonWeight.size() ? _SkeletonWeight[skeletonId].get() : nullptr;
}

const std::string &CAnimationSet::getChannelName(uint32 channelId) const
{
    kvassertAs(channelId < _ChannelName.size(), "channelId<_ChannelName.size()");
    return nameAt(_ChannelName, channelId);
}

const std::string &CAnimationSet::getAnimationName(uint32 animationId) const
{
    kvassertAs(animationId < _AnimationName.size(), "animationId<_AnimationName.size()");
    return nameAt(_AnimationName, animationId);
}

const std::string &CAnimationSet::getSkeletonWeightName(uint32 skeletonId) const
{
    kvassertAs(skeletonId < _SkeletonWeightName.size(), "skeletonId<_SkeletonWeightName.size()");
    return nameAt(_SkeletonWeightName, skeletonId);
}

uint32 CAnimationSet::getChannelIdByName(const std::string &name) const
{
    return findId(_ChannelIdByName, name);
}

uint32 CAnimationSet::getAnimationIdByName(const std::string &name) const
{
    return findId(_AnimationIdByName, name);
}

uint32 CAnimationSet::getSkeletonWeightIdByName(const std::string &name) const
{
    return findId(_SkeletonWeightIdByName, name);
}

void CAnimationSet::serial(IStream &stream)
{
    // This refuses reading as well as writing, before the stream is touched.
    if (_AnimHeaderOptimisation)
        throw KVMISC::EStream(stream, "an animation set with optimised headers has no stored form");

    stream.serialMagicCheck(KVMISC::fourLetters("WYX_"));
    stream.serialMagicCheck(KVMISC::fourLetters("ANIM"));
    stream.serialMagicCheck(KVMISC::fourLetters("_SET"));
    const uint32 version = stream.serialClassVersion(1);
    stream.serial(_Animation, _SkeletonWeight, _AnimationName, _SkeletonWeightName);
    stream.serial(_ChannelIdByName, _AnimationIdByName, _SkeletonWeightIdByName);
    // The check must come before rebuildChannelNames, which writes at the ids just read.
    if (stream.isReading())
        checkIds(stream);

    // A stream of version 0 holds no list of channel names, so it is derived from the map.
    if (version >= 1)
        stream.serial(_ChannelName);
    else
        rebuildChannelNames();
}

void CAnimationSet::checkIds(const IStream &stream) const
{
    stream.checkData(!hasNull(_Animation) && !hasNull(_SkeletonWeight), "an animation set holds a null pointer");
    stream.checkData(_AnimationName.size() == _Animation.size() && _SkeletonWeightName.size() == _SkeletonWeight.size(),
                     "an animation set's names disagree with its content");
    // Channels have no objects to count, so their bound is the size of their own map: two channels
    // numbered 0 and 2 are refused.
    stream.checkData(allIdsBelow(_ChannelIdByName, _ChannelIdByName.size()) &&
                         allIdsBelow(_AnimationIdByName, _Animation.size()) &&
                         allIdsBelow(_SkeletonWeightIdByName, _SkeletonWeight.size()),
                     "an animation set holds an id out of range");
}

} // namespace KV3D
