#pragma once

#include "vesk/walkmesh_baker/settings.h"
#include "wyx/vesk/types.h"

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace KVMISC
{
class CPolygon;
}

namespace KV3D
{
class CInstanceGroup;
}

namespace KVPLOR
{
class CPlorConfig;
class CPrimZone;
class IPrimitive;
} // namespace KVPLOR

namespace KVVESK
{

/// What the level designers' areas and the placed water say about each square metre of the world: the content of
/// "vesk.packed_prims". Cells are addressed by the low 16 bits of the world's x and y.
class CPrimChecker
{
public:
    enum TFlag : uint8
    {
        /// Walkable on any slope short of a cliff.
        Include = 1,
        Exclude = 2,
        ClusterHint = 4,
        Water = 8,
        /// Under an overhang that dips into the water. Found while baking a zone, for that zone alone, and never
        /// stored.
        Submerged = 16
    };

    /// The settings are borrowed.
    explicit CPrimChecker(const CBakerSettings &settings) : _Settings(settings) {}

    /// Draws the primitive files and the instance groups below those directories, and writes the grid's file.
    /// An empty directory names none. Nothing is written without the primitive classes, which gives false, or when a
    /// primitive file is not XML or a directory named cannot be listed, which throws Exception.
    bool build(const std::string &levelDesignWorldPath, const std::string &igLandPath, const std::string &igVillagePath,
               const std::string &outputDirectory);
    /// Whether build went on past a primitive file, an instance group or a shape that it could not use.
    bool hasMetDamagedObjects() const { return _MetDamagedObjects; }

    /// False, with a warning, when there is no file. A damaged one throws EStream.
    bool load(const std::string &directory);
    void serial(IStream &stream);
    void serialGrid(IStream &stream);
    void clearGrid();

    /// No cell was set or read: every cell has no flags and no water.
    bool isBlank() const { return _Blocks.empty(); }
    uint8 getFlags(uint32 x, uint32 y) const { return uint8(getCell(x, y) >> WaterIndexBits); }
    uint16 getWaterIndex(uint32 x, uint32 y) const { return getCell(x, y) & WaterIndexMask; }
    /// Adds to the flags that the cell has.
    void setFlags(uint32 x, uint32 y, uint8 flags);
    void setWaterIndex(uint32 x, uint32 y, uint16 index);
    /// Takes away the Submerged flags that were set since the grid was read or last cleared of them.
    void clearSubmerged();

    /// The water's surface less `WaterThreshold`; 0 for an index that has none.
    float getWaterHeight(uint32 index) const { return index < _WaterHeights.size() ? _WaterHeights[index] : 0; }
    float getWaterHeight(uint32 index, bool &exists) const;
    /// Returns its index. Throws Exception when a cell could not hold that.
    uint16 addWaterHeight(float height);

    // A polygon may run either way round. One that crosses itself draws nothing, and one that is wider than the grid
    // throws Exception.

    void renderPolygon(const KVMISC::CPolygon &polygon, uint8 flags);
    /// Where waters overlap the highest wins, and of equals the later.
    void renderWater(const KVMISC::CPolygon &polygon, uint16 waterIndex);
    /// Takes the cells whose lower left corner lies inside.
    void render(const KVPLOR::CPrimZone &zone, uint8 flags);

private:
    static constexpr uint32 BlockSide = 256;
    static constexpr uint32 BlockCount = 256 * 256;
    static constexpr uint32 WaterIndexBits = 11;
    static constexpr uint16 WaterIndexMask = (1 << WaterIndexBits) - 1;

    using TBlock = std::array<uint16, BlockSide * BlockSide>;

    static uint32 getBlockIndex(uint32 x, uint32 y) { return (y & 0xFF00) | (x >> 8 & 0xFF); }
    static uint32 getCellIndex(uint32 x, uint32 y) { return (y & 0xFF) << 8 | (x & 0xFF); }
    static std::string getFileName(const std::string &directory);

    uint16 getCell(uint32 x, uint32 y) const
    {
        if (_Blocks.empty())
            return 0;
        const TBlock *const block = _Blocks[getBlockIndex(x, y)].get();
        return block ? (*block)[getCellIndex(x, y)] : 0;
    }
    uint16 &obtainCell(uint32 x, uint32 y);

    bool readFile(const std::string &fileName, KVPLOR::CPlorConfig &config);
    void readPrimitive(const KVPLOR::IPrimitive &primitive);

    void readInstanceGroup(const std::string &path);
    /// Empty unless the instance is water. In the world.
    KVMISC::CPolygon readWaterOutline(const KV3D::CInstanceGroup &group, uint32 instance, const std::string &shapeName);
    void reportDamagedObject(const char *reason);

    const CBakerSettings &_Settings;
    /// Null where nothing was drawn. Empty until a cell is set or the grid is read: a bake without primitives, which
    /// reads every cell as 0, would otherwise clear half a megabyte at start.
    std::vector<std::unique_ptr<TBlock>> _Blocks;
    std::vector<float> _WaterHeights;
    /// The cells given Submerged, each as its y above its x.
    std::vector<uint32> _SubmergedCells;

    /// The shapes that are not worth opening again.
    std::set<std::string> _SkippedShapes;
    bool _MetDamagedObjects = false;
};

} // namespace KVVESK
