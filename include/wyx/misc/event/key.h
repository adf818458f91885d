#pragma once

#include "wyx/misc/types.h"

namespace KVMISC
{

/// Virtual-key codes. Digits and letters have the codes of their upper-case characters; the function keys follow one
/// another.
enum TKey : uint32
{
    KeyNone = 0,
    KeyBackspace = 8,
    KeyTab = 9,
    KeyReturn = 13,
    /// Shift, control and alt are down while either key of the pair is.
    KeyShift = 16,
    KeyControl = 17,
    KeyAlt = 18,
    KeyEscape = 27,
    KeySpace = 32,
    KeyPageUp = 33,
    KeyPageDown = 34,
    KeyEnd = 35,
    KeyHome = 36,
    KeyLeft = 37,
    KeyUp = 38,
    KeyRight = 39,
    KeyDown = 40,
    KeyInsert = 45,
    KeyDelete = 46,
    Key0 = '0',
    Key9 = '9',
    KeyA = 'A',
    KeyL = 'L',
    KeyP = 'P',
    KeyS = 'S',
    KeyZ = 'Z',
    KeyF1 = 112,
    KeyF12 = 123,
    KeyLeftShift = 160,
    KeyRightShift = 161,
    KeyLeftControl = 162,
    KeyRightControl = 163,
    KeyLeftAlt = 164,
    KeyRightAlt = 165,
    KeyCount = 255
};

} // namespace KVMISC
