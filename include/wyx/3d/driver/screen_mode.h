/*
 * Bundles the settings of a display mode into a plain value, which stores them as given without
 * checking them.
 */
#pragma once

#include "wyx/misc/types.h"

namespace KV3D
{

struct CScreenMode
{
    bool OffScreen = false;
    bool Windowed = false;
    uint16 Width = 0;
    uint16 Height = 0;
    /// Bits a pixel.
    uint8 Depth = 0;
    uint32 Frequency = 0;
    /// Negative for none.
    sint8 AntiAlias = -1;

    CScreenMode() = default;
    // Omitting `windowed` gives true here, while a default-constructed mode has `Windowed` false
    // and a size of 0 by 0.
    CScreenMode(uint16 width, uint16 height, uint8 depth, bool windowed = true, bool offScreen = false,
                uint32 frequency = 0, sint8 antiAlias = -1)
        : OffScreen(offScreen), Windowed(windowed), Width(width), Height(height), Depth(depth), Frequency(frequency),
          AntiAlias(antiAlias)
    {
    }
};

} // namespace KV3D
