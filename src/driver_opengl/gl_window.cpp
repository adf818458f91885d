/*
 * Opens an SDL window with an OpenGL context and turns SDL's events into the engine's own. open
 * starts the video part of SDL, then makes the window, then the context; a step that fails goes
 * through fail, which logs the reason and closes what was made so far. setMode and the size events
 * keep _Width and _Height, by which moveCursor scales the mouse position that the mouse events
 * carry. CGlContextSwitch borrows a window's context for one scope, for work that may start while
 * another context is current.
 */
#include "gl_window.h"

#include "wyx/misc/event/event_server.h"
#include "wyx/misc/log/debug.h"
#include "wyx/platform/library.h"
#include "wyx/platform/stop_signals.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

using namespace KVMISC;

namespace KV3D
{
namespace
{

constexpr std::pair<SDL_Keycode, TKey> NamedKeys[] = {{SDLK_BACKSPACE, KeyBackspace},
                                                      {SDLK_TAB, KeyTab},
                                                      {SDLK_RETURN, KeyReturn},
                                                      {SDLK_ESCAPE, KeyEscape},
                                                      {SDLK_SPACE, KeySpace},
                                                      {SDLK_PAGEUP, KeyPageUp},
                                                      {SDLK_PAGEDOWN, KeyPageDown},
                                                      {SDLK_END, KeyEnd},
                                                      {SDLK_HOME, KeyHome},
                                                      {SDLK_LEFT, KeyLeft},
                                                      {SDLK_UP, KeyUp},
                                                      {SDLK_RIGHT, KeyRight},
                                                      {SDLK_DOWN, KeyDown},
                                                      {SDLK_INSERT, KeyInsert},
                                                      {SDLK_DELETE, KeyDelete},
                                                      {SDLK_LSHIFT, KeyLeftShift},
                                                      {SDLK_RSHIFT, KeyRightShift},
                                                      {SDLK_LCTRL, KeyLeftControl},
                                                      {SDLK_RCTRL, KeyRightControl},
                                                      {SDLK_LALT, KeyLeftAlt},
                                                      {SDLK_RALT, KeyRightAlt}};

// The letters, digits and function keys of TKey must run in SDL's order: SDLK_c is 2 past SDLK_a
// and becomes KeyA + 2. A key in neither a run nor the table gives KeyNone, which translateEvent
// drops.
TKey translateKey(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return TKey(KeyA + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return TKey(Key0 + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return TKey(KeyF1 + (key - SDLK_F1));
    for (const auto &[named, translated] : NamedKeys)
        if (key == named)
            return translated;
    return KeyNone;
}

uint32 withModifiers(Uint32 mouseState)
{
    // The modifiers come from SDL's state at the time of the call, not from the event being
    // translated.
    const SDL_Keymod modifiers = SDL_GetModState();
    const auto when = [](Uint32 held, TMouseButton button) { return held != 0 ? uint32{button} : 0; };
    return when(mouseState & SDL_BUTTON_LMASK, LeftButton) | when(mouseState & SDL_BUTTON_MMASK, MiddleButton) |
           when(mouseState & SDL_BUTTON_RMASK, RightButton) | when(modifiers & KMOD_CTRL, ControlButton) |
           when(modifiers & KMOD_SHIFT, ShiftButton) | when(modifiers & KMOD_ALT, AltButton);
}

/// Without a display SDL may settle for windows that nobody can see, or close.
bool fellBackToNoDisplay()
{
    // Needs video to be started: before that SDL has no driver name, and a string_view cannot be
    // made from null. A driver named in SDL_VIDEODRIVER was asked for, so it is no fallback.
    const std::string_view name = SDL_GetCurrentVideoDriver();
    return (name == "offscreen" || name == "dummy") && !SDL_getenv("SDL_VIDEODRIVER");
}

CScreenMode toScreenMode(const SDL_DisplayMode &display, bool windowed)
{
    // Clamped before narrowing, since a width of 70000 would otherwise wrap to 4464 rather than
    // stop at 65535.
    return {uint16(std::clamp(display.w, 0, 0xffff)),
            uint16(std::clamp(display.h, 0, 0xffff)),
            uint8(SDL_BITSPERPIXEL(display.format)),
            windowed,
            false,
            uint32(std::max(display.refresh_rate, 0))};
}

/// Keeps the video part of SDL started while it lives.
class CVideoUse
{
public:
    // SDL counts the starts of a subsystem, so a use that ends while a window is open leaves video
    // running. A failed start must not be paired with a quit, which is what _Started records.
    CVideoUse() : _Started(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}
    CVideoUse(const CVideoUse &) = delete;
    ~CVideoUse()
    {
        if (_Started)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    explicit operator bool() const { return _Started; }

private:
    bool _Started;
};

/// The X library's own handler of a lost connection ends the process with `exit`, whose teardown of the driver then
/// waits for ever on the connection that is gone. This one says why and ends the process without that teardown.
[[noreturn]] int endOnLostDisplay(void * /*display*/)
{
    kvwarning("The connection to the X display was lost: the window is gone, and the program ends");
    std::_Exit(EXIT_FAILURE);
}

/// Once for the process, when windows go through the X library: the video layer loads it, and sets no handler.
void watchForLostDisplay()
{
    // The static runs its initializer at the first call alone, so later windows neither set the
    // handler again nor repeat the warning.
    static const bool watched = []
    {
        using THandler = int (*)(void *);
        const KVPLATFORM::TLibraryHandle library = KVPLATFORM::openLibrary("libX11.so.6");
        const auto setHandler =
            reinterpret_cast<THandler (*)(THandler)>(KVPLATFORM::findSymbol(library, "XSetIOErrorHandler"));
        if (setHandler)
        {
            setHandler(endOnLostDisplay);
            // A request written to the dead server must fail, so that the handler runs, not end the process unsaid.
            KVPLATFORM::failWritesToClosedConnections();
        }
        else
            kvwarning("A lost X display cannot be told from a hang: %s", KVPLATFORM::takeLibraryError().c_str());
        return setHandler != nullptr;
    }();
    (void)watched;
}

} // namespace

// True with an empty list when the display reports no modes; false when video cannot start or SDL
// cannot count them. A mode that cannot be read is left out.
bool CGlWindow::listDisplayModes(std::vector<CScreenMode> &modes)
{
    modes.clear();
    const CVideoUse video;
    const int count = video ? SDL_GetNumDisplayModes(0) : -1;
    for (int index = 0; index < count; ++index)
        if (SDL_DisplayMode display; SDL_GetDisplayMode(0, index, &display) == 0)
            modes.push_back(toScreenMode(display, false));
    return count >= 0;
}

bool CGlWindow::getCurrentDisplayMode(CScreenMode &mode) const
{
    const CVideoUse video;
    const int index = _Window ? SDL_GetWindowDisplayIndex(_Window) : 0;
    SDL_DisplayMode display;
    if (!video || index < 0 || SDL_GetCurrentDisplayMode(index, &display) != 0)
        return false;
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the bit of SDL_WINDOW_FULLSCREEN, so this test covers
    // both kinds of full screen.
    const bool windowed = !_Window || (SDL_GetWindowFlags(_Window) & SDL_WINDOW_FULLSCREEN) == 0;
    mode = toScreenMode(display, windowed);
    // close leaves _OffScreen as it was, so it counts here just while there is a window.
    mode.OffScreen = _OffScreen && _Window;
    return true;
}

bool CGlWindow::open(const CScreenMode &mode, bool show, bool resizeable)
{
    close();
    _VideoStarted = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!_VideoStarted)
        return fail("reach a display");
    if (!mode.OffScreen && fellBackToNoDisplay())
    {
        // SDL itself started without an error, so the reason that fail prints has to be set here.
        SDL_SetError("neither DISPLAY nor WAYLAND_DISPLAY leads to one");
        return fail("reach a display");
    }

    // SDL wants the attributes before the window is created. The compatibility profile keeps the
    // fixed pipeline, which CGlTexture::enable relies on when it enables a texture target.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    const bool visible = show && !mode.OffScreen;
    const Uint32 flags =
        SDL_WINDOW_OPENGL | (visible ? 0 : SDL_WINDOW_HIDDEN) | (resizeable ? SDL_WINDOW_RESIZABLE : 0);
    _Window = SDL_CreateWindow("Wyx", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, mode.Width, mode.Height, flags);
    if (!_Window)
        return fail("open a window");
    if (std::string_view(SDL_GetCurrentVideoDriver()) == "x11")
        watchForLostDisplay();
    _Context = SDL_GL_CreateContext(_Window);
    if (!_Context)
        return fail("create an OpenGL context");
#ifdef __SANITIZE_ADDRESS__
    // Mesa keeps blocks in its static variables, which pass for leaks once it is unloaded: these two are never undone.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_GL_LoadLibrary(nullptr);
#endif

    // Set before setMode, which reads it to keep an off-screen window out of full screen.
    _OffScreen = mode.OffScreen;
    _CloseRequested = false;
    return setMode(mode);
}

// Undoes open in reverse: the context needs its window, and the window needs video. Each member is
// cleared as it is released, so a second call does nothing, and a texture destroyed later sees
// isOpen as false and leaves its name alone.
void CGlWindow::close()
{
    if (_Context)
        SDL_GL_DeleteContext(std::exchange(_Context, nullptr));
    if (_Window)
        SDL_DestroyWindow(std::exchange(_Window, nullptr));
    if (std::exchange(_VideoStarted, false))
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool CGlWindow::fail(const char *step)
{
    // Logged before close, whose own SDL calls could replace the error text.
    kvwarning("Cannot %s: %s", step, SDL_GetError());
    close();
    return false;
}

bool CGlWindow::setMode(const CScreenMode &mode)
{
    // A zero size is refused because moveCursor divides by both sides; translateWindowEvent keeps
    // them at 1 or more for the same reason.
    if (!_Window || mode.Width == 0 || mode.Height == 0)
        return false;
    _Width = mode.Width;
    _Height = mode.Height;
    SDL_SetWindowSize(_Window, mode.Width, mode.Height);
    // This kind of full screen takes the desktop's size, not the mode's. _Width and _Height hold
    // the requested size until the size event brings the real one.
    return SDL_SetWindowFullscreen(_Window, mode.Windowed || _OffScreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}

void *CGlWindow::findGlFunction(const char *name)
{
    return SDL_GL_GetProcAddress(name);
}

bool CGlWindow::makeCurrent()
{
    return _Context && SDL_GL_MakeCurrent(_Window, _Context) == 0;
}

CGlContextSwitch::CGlContextSwitch(CGlWindow &window)
    : _Window(SDL_GL_GetCurrentWindow()), _Context(SDL_GL_GetCurrentContext())
{
    // The old window and context are saved first, by the initializers. If nothing was current both
    // are null, and the destructor's call then just releases this context.
    _Switched = window.getContext() && window.getContext() != _Context && window.makeCurrent();
}

CGlContextSwitch::~CGlContextSwitch()
{
    if (_Switched)
        SDL_GL_MakeCurrent(_Window, _Context);
}

void CGlWindow::present()
{
    // SDL swaps the window that is current, so makeCurrent has to come first.
    SDL_GL_SwapWindow(_Window);
}

void CGlWindow::collectEvents(CEventServer &server, bool)
{
    SDL_Event event;
    while (_Window && SDL_PollEvent(&event))
        translateEvent(event, server);
}

void CGlWindow::translateEvent(const SDL_Event &event, CEventServer &server)
{
    // A motion event brings the buttons held with it. For button and wheel events SDL is asked for
    // the present state instead.
    const auto heldNow = [] { return withModifiers(SDL_GetMouseState(nullptr, nullptr)); };
    switch (event.type)
    {
    case SDL_QUIT:
        _CloseRequested = true;
        break;
    case SDL_WINDOWEVENT:
        translateWindowEvent(event, server);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Repeats are dropped, so a key that is held down posts one down event.
        if (const TKey key = translateKey(event.key.keysym.sym); key != KeyNone && !event.key.repeat)
            server.postEvent(std::make_unique<CEventKey>(event.type == SDL_KEYUP ? EventKeyUpId : EventKeyDownId, key));
        break;
    case SDL_MOUSEMOTION:
        // Moved before the event is built, which takes its position from _CursorX and _CursorY.
        // Wheel events reuse the last position.
        moveCursor(event.motion.x, event.motion.y);
        server.postEvent(
            std::make_unique<CEventMouse>(EventMouseMoveId, _CursorX, _CursorY, withModifiers(event.motion.state)));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        moveCursor(event.button.x, event.button.y);
        server.postEvent(std::make_unique<CEventMouse>(
            event.type == SDL_MOUSEBUTTONUP ? EventMouseUpId : EventMouseDownId, _CursorX, _CursorY, heldNow()));
        break;
    case SDL_MOUSEWHEEL:
        // A purely sideways scroll has y == 0 and posts nothing. Otherwise just the direction is
        // passed on, so a y of 3 is still one event.
        if (event.wheel.y != 0)
            server.postEvent(std::make_unique<CEventMouseWheel>(_CursorX, _CursorY, heldNow(), event.wheel.y > 0));
        break;
    }
}

void CGlWindow::translateWindowEvent(const SDL_Event &event, CEventServer &server)
{
    const SDL_WindowEvent &window = event.window;
    if (window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
    {
        _Width = std::max(window.data1, 1);
        _Height = std::max(window.data2, 1);
    }
    else if (window.event == SDL_WINDOWEVENT_FOCUS_GAINED || window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        server.postEvent(std::make_unique<CEventActivate>(window.event == SDL_WINDOWEVENT_FOCUS_GAINED));
}

void CGlWindow::moveCursor(int x, int y)
{
    // SDL counts y down from the top and the engine's cursor runs up from the bottom: in an 800 x
    // 600 window, (200, 150) becomes (0.25, 0.75).
    _CursorX = float(x) / float(_Width);
    _CursorY = 1 - float(y) / float(_Height);
}

} // namespace KV3D
