/*
 * Updates a far bank from a tile bank, recomputing only the pictures that need it. The earlier far
 * bank is loaded first, so a skipped picture keeps the pixels it already had. Each tile's diffuse
 * and additive pictures are handled before its alpha, whose update depends on their outcomes.
 * Dates are compared with the far bank on disk, which is therefore written only after the last
 * tile. Missing alpha or damaged pictures do not stop the run, but they make the result false and
 * date the file so that it will be rebuilt.
 */
#include "far_bank_builder.h"

#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/platform/file_system.h"

#include <cstdio>

using namespace KVMISC;
using KV3D::CTile;
using KV3D::CTileBank;

namespace
{

std::optional<KVPLATFORM::CFileStatus> statusOf(const std::string &path)
{
    // The name is first resolved to its spelling on disk; a file that is not found has no status.
    const std::optional<std::string> onDisk = CFile::findOnDisk(path);
    return onDisk ? KVPLATFORM::getFileStatus(*onDisk) : std::nullopt;
}

bool isFileNewer(const std::string &path, const std::string &otherPath)
{
    const auto status = statusOf(path);
    const auto otherStatus = statusOf(otherPath);
    // A missing first file is never newer, and a present one is newer than a missing second. Equal
    // times count as not newer.
    return status && (!otherStatus || status->ModificationTime > otherStatus->ModificationTime);
}

/// A suffix leaves a final dot on a name that had no extension.
std::string withoutStrayDot(std::string path)
{
    // With no file called "grass." to open, that path becomes "grass"; a file that really ends in
    // a dot keeps its name.
    if (path.ends_with('.') && !CFile::fileOpensForRead(path))
        path.pop_back();
    return path;
}

} // namespace

// The options and the input path are held by reference, so the options object must outlive the
// builder. The output path is a copy, and stays as given when no such file exists yet.
CFarBankBuilder::CFarBankBuilder(const COptions &options)
    : _Options(options), _InputPath(options.Paths.at(0)),
      _OutputPath(CFile::findOnDisk(options.Paths.at(1)).value_or(options.Paths.at(1))), _Force(options.Force)
{
}

bool CFarBankBuilder::build()
{
    if (!readBanks())
        return false;
    applyPathOptions();

    _FarBank.resize(_Bank.getTileCount());
    for (sint32 index = 0; index < _Bank.getTileCount(); ++index)
        updateTile(index);

    // Writing comes first in the condition, so the far bank is saved even when a flag then turns
    // the result to false.
    return writeFarBank() && !_AlphaMissing && !_PictureDamaged;
}

bool CFarBankBuilder::readBanks()
{
    CIFile input;
    if (!input.open(_InputPath))
    {
        kvwarning("ERROR Can't open file %s for reading\n", _InputPath.c_str());
        return false;
    }

    if (CIFile earlier; CFile::fileOpensForRead(_OutputPath) && earlier.open(_OutputPath))
        earlier.serial(_FarBank);
    // This also holds when there is no far bank yet, so a first run computes every picture it
    // finds.
    if (isFileNewer(_InputPath, _OutputPath))
    {
        std::printf("%s have been modified, recompute all the tiles...\n", _InputPath.c_str());
        _Force = true;
    }

    std::printf("Reading the bank...\n");
    input.serial(_Bank);
    return true;
}

// Changes only the bank in memory, which is never written back. It must run before the tiles are
// updated, since they build their picture paths from it.
void CFarBankBuilder::applyPathOptions()
{
    if (_Options.DropDirectories)
        _Bank.normalizeAllPaths();
    if (_Options.RootDirectory)
        _Bank.setAbsolutePath(CPath::normalizeDirectoryName(*_Options.RootDirectory));
    if (_Options.Suffix)
        _Bank.appendSuffixToTileFiles(*_Options.Suffix);
}

void CFarBankBuilder::updateTile(sint32 index)
{
    KV3D::CFarTile &farTile = _FarBank.getTile(index);

    // Pixels may be lacking for a picture older than the far bank: one that was away during the last run.
    const TOutcome diffuse = updatePicture(index, CTile::diffuse, !farTile.hasPixels(CTile::diffuse));
    const TOutcome additive = updatePicture(index, CTile::additive, !farTile.hasPixels(CTile::additive));
    // New colours bring their own alpha bytes, which the alpha picture must cover again.
    updatePicture(index, CTile::alpha, diffuse == TOutcome::Computed || additive == TOutcome::Computed);

    if (diffuse == TOutcome::Absent)
        farTile.erasePixels(CTile::diffuse);
    if (additive == TOutcome::Absent)
        farTile.erasePixels(CTile::additive);
}

CFarBankBuilder::TOutcome CFarBankBuilder::updatePicture(sint32 index, CTile::TBitmap kind, bool stale)
{
    const CTile &tile = _Bank.getTile(index);
    if (tile.isFree() || tile.getBitmapFile(kind).empty())
        return TOutcome::Absent;

    const std::string path = withoutStrayDot(_Bank.getAbsolutePath() + tile.getBitmapFile(kind));
    // A picture that is there but cannot be read is damaged, not absent.
    if (!CFile::findOnDisk(path))
    {
        if (kind == CTile::alpha)
        {
            kvwarning("ERROR tile file not found %s\n", path.c_str());
            _AlphaMissing = true;
        }
        return TOutcome::Absent;
    }

    // Any one of three reasons is enough to compute: a forced run, a stale request from
    // updateTile, or a picture dated after the far bank.
    if (!_Force && !stale && !isFileNewer(path, _OutputPath))
    {
        std::printf("Skipping %s...\n", path.c_str());
        ++_FoundCount;
        return TOutcome::Skipped;
    }

    const uint32 rotation = kind == CTile::alpha ? tile.getRotAlpha() : 0;
    // A failed diffuse or additive picture is reported as absent, so updateTile erases its old
    // pixels instead of keeping outdated ones.
    if (!_Reducer.fillTileFar(_FarBank.getTile(index), path, kind, sideOfTile(index), rotation))
    {
        _PictureDamaged = true;
        return TOutcome::Absent;
    }
    ++_FoundCount;
    ++_ComputedCount;
    return TOutcome::Computed;
}

uint32 CFarBankBuilder::sideOfTile(sint32 index) const
{
    sint32 tileSet = 0;
    sint32 number = 0;
    CTileBank::TTileKind kind{};
    _Bank.getTileXRef(index, tileSet, number, kind);
    // The side is 256 only for the Tile256 kind; the other kinds, transitions included, are
    // reduced as 128.
    return kind == CTileBank::Tile256 ? 256 : 128;
}

bool CFarBankBuilder::writeFarBank()
{
    COFile output;
    if (CFile::isDirectory(_OutputPath) || !output.openTemporary(_OutputPath))
    {
        kvwarning("ERROR Can't open file %s for writing\n", _OutputPath.c_str());
        return false;
    }

    std::printf("Writing %s...\n", _OutputPath.c_str());
    output.serial(_FarBank);
    // Closed before the date is changed, because finishing the write afterwards could renew it.
    output.close();
    // An incomplete far bank must not look up to date, to the next run or to make.
    if (_AlphaMissing || _PictureDamaged)
        CFile::setFileModificationDate(_OutputPath, 1);

    std::printf("%d far tiles found.\n", _FoundCount);
    std::printf("%d far tiles computed.\n", _ComputedCount);
    return true;
}
