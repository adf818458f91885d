#include "stitcher.h"

#include "3d/zone_lib/zone_file.h"
#include "3d/zone_lib/zone_utility.h"
#include "border_weld.h"
#include "internal_weld.h"
#include "wyx/3d/bake/zone_smoother.h"
#include "wyx/3d/bake/zone_tgt_smoother.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cerrno>
#include <list>
#include <memory>
#include <numbers>

using namespace KVMISC;

namespace KV3D
{

namespace
{

constexpr const char *LogName = "log.txt";
constexpr float SharpestSmoothedCrease = static_cast<float>(std::numbers::pi / 6);

/// A welded zone is lit afresh, so its lights are dropped, and with them the tables that refer to them.
CZoneInfo describeUnlit(const CZone &zone)
{
    CZoneInfo info;
    zone.extractPatches(info);
    if (!info.PointLights.empty())
    {
        info.PointLights.clear();
        for (CPatchInfo &patch : info.Patchs)
            patch.TileLightInfluences.clear();
    }
    return info;
}

/// An exporter leaves the identifier at 0, which is the true one of "1_AA" alone. True when the zone needed one.
bool assignMissingId(CZoneInfo &zone, const std::string &name)
{
    if (zone.ZoneId != 0 || (zone.ZoneId = getZoneIdByName(name)) == 0)
        return false;

    for (CPatchInfo &patch : zone.Patchs)
        for (CPatchInfo::CBindInfo &bind : patch.BindEdges)
            bind.ZoneId = zone.ZoneId;
    for (CZoneBorderVertex &vertex : zone.BorderVertices)
        vertex.NeighborZoneId = zone.ZoneId;
    return true;
}

class CStitcher
{
public:
    CStitcher(const std::string &inputPath, const std::string &outputPath, float threshold)
        : _InputPath(inputPath), _OutputPath(outputPath), _Threshold(threshold), _Log(std::fopen(LogName, "w"))
    {
        if (!_Log)
            throw EFileNotOpened(LogName, errno);
    }

    bool run()
    {
        readAndRepairCenter();
        const bool allRead = readNeighbours();
        const std::vector<std::string> conflicts = weldBorders();
        CZoneTgtSmoother::makeVerticesCoplanar(_Zones);

        if (!conflicts.empty())
        {
            kvwarning("ERROR weld failed. Correct errors below: (indices are MAX indices (+1))\n");
            for (const std::string &conflict : conflicts)
                kvwarning("%s", conflict.c_str());
            return false;
        }
        writeZones();
        return allRead;
    }

private:
    struct CFileCloser
    {
        void operator()(std::FILE *file) const { std::fclose(file); }
    };

    struct CSlot
    {
        uint32 Index;
        std::string Name;
        /// As the neighbour's file holds it.
        CAxisBoxExt Box;
    };

    std::string getOutputPath(const std::string &name) const
    {
        return getDir(_OutputPath) + name + getExt(_OutputPath);
    }

    /// Its neighbours are found by its name alone, and know it by the name that they are looked for under: a zone
    /// spelt otherwise, as 03_AB, would meet none of them. A zone beyond what an identifier tells apart holds another
    /// zone's, and a seam welded to it would lead there.
    static void refuseNameWithoutNeighbours(const std::string &name)
    {
        const uint16 zoneId = getZoneIdByName(name);
        const std::string spelling = getZoneNameByCoord(zoneId & 0xFF, static_cast<uint16>((zoneId >> 8) + 1));
        if (!equalsNoCase(name, spelling))
            throw Exception("zone %s is spelt as no neighbour looks for it, which would be %s", name.c_str(),
                            spelling.c_str());
    }

    void readAndRepairCenter()
    {
        for (std::FILE *output : {_Log.get(), stdout})
            std::fprintf(output, "Center zone : %s\n", _InputPath.c_str());

        refuseNameWithoutNeighbours(getName(_InputPath));
        CZone zone;
        readRecord(_InputPath, zone);
        CZoneInfo &center = _Zones.emplace_back(describeUnlit(zone));
        assignMissingId(center, getName(_InputPath));
        std::fprintf(_Log.get(), "id(center) = %d\n", center.ZoneId);

        CleanZone(center.Patchs, center.ZoneId, zone.ZoneBB, _Threshold);
        CZoneSmoother().smoothTangents({{{center.ZoneId, &center.Patchs}}}, SharpestSmoothedCrease);
    }

    bool readNeighbours()
    {
        std::vector<std::string> names;
        getZoneNeighbours(getName(_InputPath), names);

        bool allRead = true;
        for (uint32 slot = 0; slot < names.size(); ++slot)
        {
            try
            {
                if (names[slot] != NoZoneName)
                    readNeighbour({slot, names[slot]});
            }
            catch (const std::exception &error)
            {
                kvwarning("ERROR %s\n", error.what());
                allRead = false;
            }
        }
        return allRead;
    }

    void readNeighbour(const CSlot &slot)
    {
        CIFile file;
        if (!openIfPresent(file, getOutputPath(slot.Name)))
            return;
        refuseZoneWithoutOwnId(slot.Name);
        std::printf("reading file %s\n", getOutputPath(slot.Name).c_str());
        CZone zone;
        file.serial(zone);

        CZoneInfo neighbour = describeUnlit(zone);
        const bool hadNoId = assignMissingId(neighbour, slot.Name);
        kvassertAs(!hadNoId, "adjZonesId[i]!=0");
        // The seams name zones by identifier: a neighbour that holds the centre's would lose its own binds, and one
        // that holds another neighbour's would pull the centre's corners to that one's vertices of the same numbers.
        const auto holder = std::ranges::find(_Zones, neighbour.ZoneId, &CZoneInfo::ZoneId);
        if (holder != _Zones.end())
        {
            const std::string holderName =
                holder == _Zones.begin() ? getName(_InputPath) : _Slots[holder - _Zones.begin() - 1].Name;
            throw Exception("zone %s holds the identifier %u of zone %s, and is left out", slot.Name.c_str(),
                            neighbour.ZoneId, holderName.c_str());
        }
        _Zones.push_back(std::move(neighbour));
        _Slots.push_back({slot.Index, slot.Name, zone.ZoneBB});
    }

    std::vector<std::string> weldBorders()
    {
        const std::span neighbours = std::span(_Zones).subspan(1);
        CBorderWelder welder(_Zones.front(), _Threshold, _Log.get());
        for (size_t index = 0; index < neighbours.size(); ++index)
            welder.weld(neighbours[index], _Slots[index].Box, _Slots[index].Index);
        welder.averagePositions(neighbours);
        return welder.getConflicts();
    }

    void writeZones() const
    {
        // No file takes its place until all are written, so that a full disk leaves no seam bound from one side only.
        std::list<COFile> files;
        for (size_t index = 0; index < _Slots.size(); ++index)
        {
            CZone zone;
            zone.build(_Zones[index + 1]);
            std::fprintf(_Log.get(), "[%u] binds :\n", _Slots[index].Index);
            zone.debugBinds(_Log.get());
            writeAside(files.emplace_back(), _Slots[index].Name, zone);
        }
        CZone center;
        center.build(_Zones.front());
        writeAside(files.emplace_back(), getName(_InputPath), center);

        for (COFile &file : files)
            file.close();
    }

    void writeAside(COFile &file, const std::string &name, CZone &zone) const
    {
        const std::string path = getOutputPath(name);
        // A second file whose name differed only in case would leave the first one's seam open.
        if (!file.openTemporary(CFile::findOnDisk(path).value_or(path)))
            throw EFileNotOpened(path, errno);
        std::printf("writing file %s\n", path.c_str());
        file.serial(zone);
        file.flush();
    }

    std::string _InputPath;
    std::string _OutputPath;
    float _Threshold;
    std::unique_ptr<std::FILE, CFileCloser> _Log;
    /// The centre, then one for each of `_Slots`.
    std::vector<CZoneInfo> _Zones;
    std::vector<CSlot> _Slots;
};

} // namespace

bool weldZones(const std::string &inputPath, const std::string &outputPath, float weldThreshold)
{
    return CStitcher(inputPath, outputPath, weldThreshold).run();
}

} // namespace KV3D
