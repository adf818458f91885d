#pragma once

#include "options.h"
#include "picture_reducer.h"
#include "wyx/3d/tile/far_tile_bank.h"
#include "wyx/3d/tile/tile_bank.h"

#include <string>

/// One run of the program: brings a far bank up to date with its tile bank.
class CFarBankBuilder
{
public:
    /// The options must hold both paths.
    explicit CFarBankBuilder(const COptions &options);

    /// False when any error was logged, even if the far bank was written. Throws for a damaged bank of either kind.
    bool build();

private:
    enum class TOutcome
    {
        Absent,
        Skipped,
        Computed
    };

    bool readBanks();
    void applyPathOptions();
    void updateTile(sint32 index);
    /// `stale` asks for the picture whatever its date.
    TOutcome updatePicture(sint32 index, KV3D::CTile::TBitmap kind, bool stale);
    uint32 sideOfTile(sint32 index) const;
    bool writeFarBank();

    const COptions &_Options;
    const std::string &_InputPath;
    /// The spelling on disk of an existing far bank, which is read, dated and replaced.
    const std::string _OutputPath;
    bool _Force;

    KV3D::CTileBank _Bank;
    KV3D::CFarTileBank _FarBank;
    CPictureReducer _Reducer;

    sint32 _FoundCount = 0;
    sint32 _ComputedCount = 0;
    bool _AlphaMissing = false;
    bool _PictureDamaged = false;
};
