#pragma once

#include "wyx/misc/math/vector.h"
#include "wyx/misc/types.h"

#include <string>

namespace KVMISC
{
class CBitmap;
}

// A valley of 4 x 4 zones, "2_AB" to "5_AE", with a pond and a house on a plateau, where a fire burns. It is written
// into the working directory as the artists' exporters would leave it: nothing is welded, lit or packed.
namespace SAMPLE
{

inline constexpr uint32 FirstColumn = 1;
inline constexpr uint32 FirstRow = 1;
inline constexpr uint32 ZonesPerSide = 4;
inline constexpr float West = 160;
inline constexpr float North = -160;
inline constexpr float Side = 640;

/// The middle of the water's surface, and of the house's floor.
inline constexpr KVMISC::CVector PondCenter{380, -570, -1};
inline constexpr float PondRadius = 60;
inline constexpr KVMISC::CVector HouseCenter{600, -270, 26};

float getGroundHeight(float x, float y);
/// Rise over run.
float getGroundSlope(float x, float y);

/// Makes the folders on the way, and returns `path`.
std::string prepare(const std::string &path);
void writePicture(const std::string &path, const KVMISC::CBitmap &picture, uint32 depth = 32);
/// A square of one colour with a little grain.
void writeTexture(const std::string &path, uint32 side, uint8 red, uint8 green, uint8 blue);

void writeZones();
void writeTiles();
/// The pictures and the land file that describe the whole valley.
void writeSurveys();
void writeTrees();
void writePond();
void writeHouse();
/// The particle systems of the house's fire, "shapes/fire.ps" on its hearth and "shapes/chimney.ps" above its
/// chimney, and their textures.
void writeFire();
void writeCharacter();
void writeIcons();

} // namespace SAMPLE
