#pragma once

#include "support/temp_dir.h"
#include "wyx/3d/tile/far_tile_bank.h"
#include "wyx/3d/tile/tile_bank.h"

#include <string>

namespace KVTEST
{

/// Appends a set and returns its index. It takes the next 51 tile numbers:
///
///     0 to 47   the transitions    "NAME_a.tga", with the alpha picture "fade.tga" turned (transition % 4) times
///     48, 49    two 128 tiles      "NAME_a.tga"; "NAME_b.tga" with the additive picture "NAME_glow.tga"
///     50        one 256 tile       "NAME_large.tga"
sint32 addTileSet(KV3D::CTileBank &bank, const std::string &name);
inline constexpr sint32 TilesPerSet = 51;

/// The sets "grass" and "rock", which keeps its orientation, in the land "valley".
KV3D::CTileBank smallTileBank();
inline constexpr uint16 GrassTile = 48;
inline constexpr uint16 GlowingGrassTile = 49;
inline constexpr uint16 LargeGrassTile = 50;
inline constexpr uint16 RockTile = TilesPerSet + GrassTile;

/// The opaque colour, a different one for each name, of a diffuse or additive picture written below.
KVMISC::CRGBA tileColorOf(const std::string &fileName);

/// Writes every picture that the tiles name into `folder` of `dir`. Alpha pictures are opaque in their top left quarter
/// and clear elsewhere.
void writeTilePictures(const KV3D::CTileBank &bank, const CTempDir &dir, const std::string &folder = ".");

/// A far bank that fits `bank`, in the colours of `tileColorOf`, opaque all over. Needs no picture.
KV3D::CFarTileBank plainFarBank(const KV3D::CTileBank &bank);

/// Writes a random displacement map into `dir` and gives it to every slot of the set.
void roughenTileSet(KV3D::CTileBank &bank, sint32 tileSet, const CTempDir &dir, uint32 seed = 1);

} // namespace KVTEST
