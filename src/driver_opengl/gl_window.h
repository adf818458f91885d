#pragma once

#include "wyx/3d/driver/screen_mode.h"
#include "wyx/misc/event/event_emitter.h"

#include <vector>

struct SDL_Window;
union SDL_Event;

namespace KV3D
{

/// A window with an OpenGL context, and the source of its key and mouse events. Failures are logged.
class CGlWindow final : public KVMISC::IEventEmitter
{
public:
    CGlWindow() = default;
    CGlWindow(const CGlWindow &) = delete;
    ~CGlWindow() override { close(); }

    bool open(const CScreenMode &mode, bool show, bool resizeable);
    void close();
    bool setMode(const CScreenMode &mode);
    bool makeCurrent();
    void present();
    /// Null while the window is closed.
    void *getContext() const { return _Context; }

    /// Those of the first display, largest first as the system lists them.
    static bool listDisplayModes(std::vector<CScreenMode> &modes);
    /// An entry point of the current context's GL, or null.
    static void *findGlFunction(const char *name);
    /// Of the display the window is on, or of the first one while none is open.
    bool getCurrentDisplayMode(CScreenMode &mode) const;

    bool isOpen() const { return _Context != nullptr; }
    bool isOffScreen() const { return _OffScreen; }
    bool wasCloseRequested() const { return _CloseRequested; }
    uint32 getWidth() const { return _Width; }
    uint32 getHeight() const { return _Height; }

    void collectEvents(KVMISC::CEventServer &server, bool allWindows) override;

private:
    bool fail(const char *step);
    void translateEvent(const SDL_Event &event, KVMISC::CEventServer &server);
    void translateWindowEvent(const SDL_Event &event, KVMISC::CEventServer &server);
    void moveCursor(int x, int y);

    bool _VideoStarted = false;
    SDL_Window *_Window = nullptr;
    void *_Context = nullptr;
    bool _OffScreen = false;
    bool _CloseRequested = false;
    uint32 _Width = 0;
    uint32 _Height = 0;
    float _CursorX = 0;
    float _CursorY = 0;
};

/// Makes a window's context current while it lives, and then the one that was current before. Does nothing for a
/// closed window, or one whose context is already current.
class CGlContextSwitch
{
public:
    explicit CGlContextSwitch(CGlWindow &window);
    CGlContextSwitch(const CGlContextSwitch &) = delete;
    ~CGlContextSwitch();

private:
    SDL_Window *_Window = nullptr;
    void *_Context = nullptr;
    bool _Switched = false;
};

} // namespace KV3D
