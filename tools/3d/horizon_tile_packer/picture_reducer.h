#pragma once

#include "wyx/3d/tile/far_tile_bank.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

/// Turns tile pictures into far pixels. Many tiles share a picture, so each result is kept.
class CPictureReducer
{
public:
    /// Stores the picture, turned `rotation` quarter turns, as the pixels of `kind`. `side` is the tile's, 128 or 256.
    /// A failure is logged, and leaves the far tile as it was.
    bool fillTileFar(KV3D::CFarTile &farTile, const std::string &path, KV3D::CTile::TBitmap kind, uint32 side,
                     uint32 rotation);

private:
    struct CReduction
    {
        std::array<std::vector<KVMISC::CRGBA>, KV3D::CFarTile::OrderCount> Orders;
        bool Resized = false;
    };

    static std::optional<CReduction> reduce(const std::string &path, uint32 side, uint32 rotation);

    std::map<std::tuple<std::string, uint32, uint32>, CReduction> _Reductions;
};
