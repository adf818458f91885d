#pragma once

#include "scene_script.h"
#include "wyx/3d/text/glyph_cache_manager.h"
#include "wyx/3d/text/text_context.h"
#include "wyx/3d/user/event_3d_mouse_listener.h"

#include <string>
#include <vector>

/// The viewer: a window on the scene that the working directory's script describes. One may exist at a time.
class CInspector
{
public:
    struct COverlayLine
    {
        std::string Text;
        bool Highlighted = false;

        bool operator==(const COverlayLine &) const = default;
    };

    /// Throws Exception when there is no driver, no display or no font.
    CInspector();
    ~CInspector();

    /// Draws a frame and then obeys the keys. False once the user has asked to leave.
    bool runFrame();

    /// From the top: the mode of detection, the clusters around the camera, and a line for each group.
    std::vector<COverlayLine> composeOverlay() const;

    const CGroupList &getGroups() const { return _Groups; }

private:
    /// Holds the window, the scene and the events open.
    struct CEngine
    {
        CEngine();
        CEngine(const CEngine &) = delete;
        ~CEngine();
    };

    void setUpText();
    void setUpCamera(const KVMISC::CVector &start);

    std::vector<KV3D::CCluster *> findCameraClusters() const;
    void drawOverlay();

    void moveCamera();
    void obeyDisplayKeys();
    void obeyDetectionKeys();

    CEngine _Engine;
    KV3D::CGlyphCacheManager _Fonts;
    KV3D::CTextContext _Text;
    CGroupList _Groups;
    KV3D::CEvent3dMouseListener _Steering;

    bool _AutoDetect = true;
    bool _ShowText = true;
    /// The entry whose clusters hold the camera while detection is off.
    size_t _Selected = 0;
};
