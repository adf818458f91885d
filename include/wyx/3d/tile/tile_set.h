#pragma once

#include "wyx/3d/tile/tile.h"
#include "wyx/3d/tile/tile_border.h"
#include "wyx/3d/tile/tile_vegetable_desc.h"

#include <array>
#include <set>
#include <string>
#include <vector>

namespace KV3D
{

class CTileBank;

/// The tile of one transition of a set.
class CTransitionSlot
{
public:
    /// -1 when there is none.
    sint32 getTile() const { return _Tile; }

    void serial(IStream &stream);

private:
    friend class CTileBank;

    sint32 _Tile = -1;
};

/// One kind of ground: plain tiles of 128 and 256 pixels, and the 48 transitions that fade it into other grounds.
///
/// The tiles themselves belong to the bank, which the editing operations therefore take. An index out of range is
/// reported as an assertion, and the call does nothing.
class CTileSet
{
public:
    using TTransition = sint32;
    static constexpr TTransition first = 0;
    static constexpr TTransition last = 47;
    static constexpr TTransition count = 48;
    static constexpr TTransition notfound = -1;

    /// How the ground covers one edge of a transition, from 0 (all of it) to 5 (none).
    using TBorderKind = sint32;
    static constexpr TBorderKind anyBorder = -1;

    static constexpr sint32 FirstDisplace = 0;
    static constexpr sint32 LastDisplace = 15;
    static constexpr sint32 CountDisplace = 16;

    enum TCheckResult : sint32
    {
        checkOk,
        checkTop,
        checkBottom,
        checkLeft,
        checkRight,
        checkNeedFirst128,
        checkTopBottom,
        checkLeftRight,
        checkBadSize
    };
    static const char *getCheckMessage(TCheckResult result);

    // Properties

    const std::string &getName() const { return _Name; }
    void setName(const std::string &name) { _Name = name; }

    const std::set<std::string> &getChildNames() const { return _ChildNames; }
    void addChildName(const std::string &name) { _ChildNames.insert(name); }
    void removeChildName(const std::string &name) { _ChildNames.erase(name); }

    /// The set's tiles have a direction, and must not be turned with the ground.
    bool getKeepOrientation() const { return _KeepOrientation; }
    void setKeepOrientation(bool keep) { _KeepOrientation = keep; }

    /// The game's own value, which surface queries hand back for this ground.
    uint32 getSurfaceTag() const { return _SurfaceTag; }
    void setSurfaceTag(uint32 tag) { _SurfaceTag = tag; }

    // Tiles, as their numbers in the bank

    const std::vector<sint32> &getTiles128() const { return _Tile128; }
    const std::vector<sint32> &getTiles256() const { return _Tile256; }
    /// -1 when the transition has no tile.
    sint32 getTransitionTile(TTransition transition) const { return _TileTransition.at(transition).getTile(); }

    void newTile128(sint32 &indexInSet, CTileBank &bank);
    void newTile256(sint32 &indexInSet, CTileBank &bank);
    void removeTile128(sint32 indexInSet, CTileBank &bank);
    void removeTile256(sint32 indexInSet, CTileBank &bank);

    void setTile128File(sint32 indexInSet, const std::string &name, CTile::TBitmap kind, CTileBank &bank);
    void setTile256File(sint32 indexInSet, const std::string &name, CTile::TBitmap kind, CTileBank &bank);
    void clearTile128File(sint32 indexInSet, CTile::TBitmap kind, CTileBank &bank);
    void clearTile256File(sint32 indexInSet, CTile::TBitmap kind, CTileBank &bank);

    /// For the diffuse and additive pictures.
    void setTileTransition(TTransition transition, const std::string &name, CTile::TBitmap kind, CTileBank &bank,
                           const CTileBorder &border);
    void setTileTransitionAlpha(TTransition transition, const std::string &name, CTileBank &bank,
                                const CTileBorder &border, uint8 rot);
    void clearTransitionFile(TTransition transition, CTile::TBitmap kind, CTileBank &bank);

    // Checking that a picture joins the others. See CTileBorder::compare for `pixel` and `component`.

    /// The edges that every plain tile must have. `kind` is diffuse or additive, here and in the two validations.
    void setBaseBorder(CTile::TBitmap kind, const CTileBorder &border);
    TCheckResult validateTile128(CTile::TBitmap kind, const CTileBorder &border, sint32 &pixel,
                                 sint32 &component) const;
    /// Derives the reference edges from those of the 128 tiles if need be.
    TCheckResult validateTile256(CTile::TBitmap kind, const CTileBorder &border, sint32 &pixel, sint32 &component);
    /// `indexError` is the transition that the picture does not join, or -1.
    TCheckResult checkTileTransition(TTransition transition, CTile::TBitmap kind, const CTileBorder &border,
                                     sint32 &indexError, sint32 &pixel, sint32 &component) const;

    // The transition table

    static TBorderKind getEdgeKind(TTransition transition, CTileBorder::TEdge edge);
    /// The first transition with these edges, of which any may be `anyBorder`; else `notfound`.
    static TTransition findTransition(TBorderKind top, TBorderKind bottom, TBorderKind left, TBorderKind right);
    /// The same among the transitions, other than `reject`, that have a picture of this kind.
    TTransition findFilledTransition(TBorderKind top, TBorderKind bottom, TBorderKind left, TBorderKind right,
                                     TTransition reject, CTile::TBitmap kind) const;
    /// The transition that covers what this one leaves bare.
    static TTransition getComplementaryTransition(TTransition transition);
    /// This one after a quarter turn.
    static TTransition getRotatedTransition(TTransition transition);

    static TBorderKind getComplementaryBorder(TBorderKind kind);
    /// The same edge, walked the other way.
    static TBorderKind getInvertBorder(TBorderKind kind);
    /// The edge as met when going counter-clockwise around the tile.
    static TBorderKind getOrientedBorder(CTileBorder::TEdge edge, TBorderKind kind);

    // Displacement maps, as their numbers in the bank; 0 is the empty map

    uint32 getDisplacement(sint32 slot) const { return _DisplacementSlot.at(slot); }
    uint32 setDisplacement(sint32 slot, const std::string &fileName, CTileBank &bank);
    void clearDisplacement(sint32 slot, CTileBank &bank);

    // Vegetation

    const std::string &getVegetableDescFile() const { return _VegetableDescFile; }
    void setVegetableDescFile(const std::string &fileName) { _VegetableDescFile = fileName; }
    const CTileVegetableDesc &getVegetableDesc() const { return _VegetableDesc; }
    CTileVegetableDesc &getVegetableDesc() { return _VegetableDesc; }
    void setVegetableDesc(const CTileVegetableDesc &desc) { _VegetableDesc = desc; }
    /// Reads the description from its file, found through the search paths. A failure is only logged.
    void loadTileVegetableDesc();

    /// Drops the names and all the borders.
    void stripEditorData();

    void serial(IStream &stream);

private:
    // Fills the transition slots of a new set.
    friend class CTileBank;

    using TBaseBorders = std::array<CTileBorder, 2>;

    static bool checkColorKind(CTile::TBitmap kind);
    static bool checkTransitionIndex(TTransition transition);
    static bool checkDisplacementSlot(sint32 slot);

    bool checkIndex128(sint32 indexInSet) const;
    bool checkIndex256(sint32 indexInSet) const;
    void removeTile(std::vector<sint32> &tiles, sint32 indexInSet, CTileBank &bank);
    void clearTileFile(sint32 tile, CTile::TBitmap kind, CTileBank &bank);
    /// The reference edges go with the last picture of their kind.
    void dropBordersWithoutTiles(const CTileBank &bank, CTile::TBitmap kind);
    void serialBorders(IStream &stream, uint32 version);

    std::string _Name;
    bool _KeepOrientation = false;
    std::vector<sint32> _Tile128;
    std::vector<sint32> _Tile256;
    std::array<CTransitionSlot, count> _TileTransition;
    std::set<std::string> _ChildNames;
    TBaseBorders _Border128;
    TBaseBorders _Border256;
    std::array<std::array<CTileBorder, 3>, count> _BorderTransition;
    std::array<uint32, CountDisplace> _DisplacementSlot{};
    CTileVegetableDesc _VegetableDesc;
    std::string _VegetableDescFile;
    uint32 _SurfaceTag = 0;
};

} // namespace KV3D
