/*
 * Pairs playlists with channel mixers and, for a given time, has each playlist set up its mixer.
 * animate also evaluates the mixers, while setup stops before that.
 */
#include "wyx/3d/animation/play_list_manager.h"

#include "wyx/misc/log/debug.h"

#include <algorithm>

namespace KV3D
{

void CPlayListManager::addPlaylist(CAnimationPlaylist *plist, CChannelMixer *chanMixer)
{
    kvassert(plist);
    if (!plist || !chanMixer)
        return;

    const auto found = std::ranges::find_if(_Entries, [plist](const CEntry &entry) { return entry.Playlist == plist; });
    // Adding a playlist again only changes its mixer, so a playlist has at most one entry.
    if (found != _Entries.end())
        found->Mixer = chanMixer;
    else
        _Entries.push_back({plist, chanMixer});
}

void CPlayListManager::removePlaylist(const CAnimationPlaylist *plist)
{
    kvassert(plist);
    std::erase_if(_Entries, [plist](const CEntry &entry) { return entry.Playlist == plist; });
}

void CPlayListManager::setup(double globalTime)
{
    std::erase_if(_Entries, [](const CEntry &entry) { return !entry.Playlist || !entry.Mixer; });
    for (const auto &[playlist, mixer] : _Entries)
        playlist->setupMixer(*mixer, globalTime);
}

void CPlayListManager::animate(double globalTime)
{
    // Both members are dereferenced below, so entries with a null one are dropped first.
    std::erase_if(_Entries, [](const CEntry &entry) { return !entry.Playlist || !entry.Mixer; });
    for (const auto &[playlist, mixer] : _Entries)
    {
        // The mixer has to be set up for this time before it is evaluated.
        playlist->setupMixer(*mixer, globalTime);
        mixer->eval(false);
    }
}

void CPlayListManager::deleteAll()
{
    // Unlike removePlaylist, which only drops the entry, this calls kill on both members.
    for (auto &[playlist, mixer] : _Entries)
    {
        mixer.kill();
        playlist.kill();
    }
    _Entries.clear();
}

} // namespace KV3D
