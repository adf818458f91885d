#pragma once

namespace KVMISC
{
class CBitmap;
}

/// Moves into alpha the share of each pixel that the player's colour replaces at run time, which is where the alpha of
/// `userColor` is below 255. Both pictures are RGBA and of one size.
void foldUserColor(KVMISC::CBitmap &picture, const KVMISC::CBitmap &userColor);

/// Halves an RGBA picture, rounding the size and the channels down.
void dividSize(KVMISC::CBitmap &bitmap);
