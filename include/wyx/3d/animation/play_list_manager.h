#pragma once

#include "wyx/3d/animation/animation_playlist.h"

#include <vector>

namespace KV3D
{

/// Drives channel mixers from their playlists, in the order they were added. It keeps neither alive, and forgets a
/// pair when either is gone.
class CPlayListManager
{
public:
    /// A playlist that is already here gets the new mixer. A null mixer adds nothing.
    void addPlaylist(CAnimationPlaylist *plist, CChannelMixer *chanMixer);
    void removePlaylist(const CAnimationPlaylist *plist);

    /// Sets every mixer up for that time.
    void setup(double globalTime);

    /// The same, and evaluates their global channels.
    void animate(double globalTime);

    /// Deletes every playlist and mixer that is still here; they must come from `new` and have no other owner.
    void deleteAll();

private:
    struct CEntry
    {
        CWeakRefPtr<CAnimationPlaylist> Playlist;
        CWeakRefPtr<CChannelMixer> Mixer;
    };

    std::vector<CEntry> _Entries;
};

} // namespace KV3D
