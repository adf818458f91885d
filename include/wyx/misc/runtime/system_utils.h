#pragma once

#include "wyx/misc/types.h"

#include <string>

namespace KVMISC
{

class ucstring;

/// The desktop's clipboard, as a windowed program reaches it.
class IClipboard
{
public:
    virtual ~IClipboard() = default;

    virtual bool setText(const ucstring &text) = 0;

    /// False when the clipboard holds no text.
    virtual bool getText(ucstring &text) = 0;
};

/// The user's desktop and settings. Call the setters before other threads use the class.
class CSystemUtils
{
public:
    /// This platform has nothing to prepare for a thread.
    static bool init() { return true; }
    static bool uninit() { return true; }
    static bool noOperation() { return true; }

    /// Remembers the program's main window.
    static void setWindow(void *window) { _Window = window; }

    /// Windowed programs lend their clipboard at start-up; null takes it back. Without one, copy and paste fail.
    static void setClipboard(IClipboard *clipboard) { _Clipboard = clipboard; }

    /// An empty text is refused, and leaves the clipboard as it is.
    static bool copyTextToClipboard(const ucstring &text);
    static bool pasteTextFromClipboard(ucstring &text);

    static bool supportUnicode() { return true; }

    // The foundation sees no display, so it knows no keyboard layout, screen saver or colour depth.
    static bool isAzertyKeyboard() { return false; }
    static bool isScreensaverEnabled() { return false; }
    static bool enableScreensaver(bool) { return false; }
    static uint32 getDesktopColorDepth() { return 0; }

    /// The section of the user's settings in which getRegKey and setRegKey work.
    static std::string getRootKey();
    static void setRootKey(const std::string &rootKey);

    /// Both log a warning when they fail; a missing entry reads as empty.
    static std::string getRegKey(const std::string &entry);
    static bool setRegKey(const std::string &entry, const std::string &value);

private:
    static void *_Window;
    static IClipboard *_Clipboard;
};

} // namespace KVMISC
