// From the zones' ".lr" files to the linked world.

#include "vesk/walkmesh_baker/faulty_links.h"
#include "vesk/walkmesh_baker/passes.h"
#include "vesk/walkmesh_baker/zone_names.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/vesk/global_retriever.h"

#include <cstdio>

using namespace KVMISC;

namespace KVVESK
{

namespace
{

// Links the ".lr" files of a rectangle of zones into one world, then writes that world and its
// bank of retrievers. The world is built over the bank: each zone's file becomes a retriever
// there, and an instance in the world refers to it by index. Zones are placed first, then linked,
// then saved, and a run that placed none stops before linking. Borders left unlinked are gathered
// in a census, which feeds the repair and is then taken again for its report.
struct CLinkCensus
{
    TFaultyInstances Faulty;
    uint32 Unlinked = 0;
    uint32 Total = 0;
};

class CGlobalPass
{
public:
    explicit CGlobalPass(const CBakerSettings &settings) : _Settings(settings) {}

    /// False when some zone's file is damaged. That zone is left out.
    bool makeInstances()
    {
        announce("make all instances");
        bool succeeded = true;
        // The &= does not short-circuit, so one damaged zone does not keep the later ones from
        // being placed.
        for (const uint16 zoneId : listZonesBetween(_Settings.GlobalUL, _Settings.GlobalDR))
            succeeded &= placeZone(zoneId);
        return succeeded;
    }

    bool hasInstances() const { return !_World.getInstances().empty(); }

    void makeLinks()
    {
        announce("make all links");
        _World.makeAllLinks();

        CLinkCensus census = findUnlinkedBorders("unlink: %s");
        announce("%d are still unlinked (%d links total)", census.Unlinked, census.Total);
        if (census.Unlinked == 0)
            return;
        announce("Fixing faulty links...");
        fixFaultyLinks(census.Faulty, _World.getInstances(), _Bank, _Settings.Verbose);
        // Run for its reports alone: the census is dropped, and borders that stay unlinked do not
        // make the pass fail.
        findUnlinkedBorders("after fix: unlink: %s");
    }

    void save()
    {
        announce("init the quad grid");
        _World.buildInstanceGrid();
        saveAs(_Settings.GlobalRetriever, _World);
        // The repair was handed the bank as well as the instances, so the bank is written only
        // after it, along with the world.
        saveAs(_Settings.RetrieverBank, _Bank);
        _Bank.saveRetrievers(_Settings.OutputDirectory, CFile::getBaseName(_Settings.RetrieverBank));
    }

    void rewriteBank()
    {
        const std::string path = _Settings.OutputDirectory + _Settings.RetrieverBank;
        announce("load file %s", path.c_str());
        // This is the same path that saveAs writes, so the bank is replaced in place. If the read
        // throws, the write is not reached.
        readRecord(path, _Bank);
        saveAs(_Settings.RetrieverBank, _Bank);
    }

private:
    bool placeZone(uint16 zoneId)
    {
        // The name is appended as it stands, so the directory has to end in its separator.
        const std::string path = _Settings.OutputDirectory + getZoneNameById(zoneId) + ".lr";
        try
        {
            // Only a zone without a file is passed over: one that cannot be read fails as a damaged one does.
            if (CFile::findOnDisk(path))
                _World.createInstance(sint32(_Bank.addRetriever(path)), 0, getZoneCenterById(zoneId));
            return true;
        }
        catch (const Exception &exception)
        {
            std::printf("%s\n", exception.what());
            return false;
        }
    }

    CLinkCensus findUnlinkedBorders(const char *reportFormat) const
    {
        CLinkCensus census;
        for (const CRetrieverInstance &instance : _World.getInstances())
        {
            // Added before the skip below, so that fully linked instances count too. With three
            // instances of 4 borders, one of them lacking links 2 and 3, Total is 12, Unlinked is
            // 2 and Faulty has one entry.
            census.Total += uint32(instance.getBorderLinks().size());
            const std::vector<uint32> borders = listUnlinkedBorders(instance);
            if (borders.empty())
                continue;
            census.Unlinked += uint32(borders.size());
            census.Faulty.emplace(instance.getInstanceId(),
                                  CFaultyInstance(instance, _Bank.getRetriever(instance.getRetrieverId()), borders));
            announce(reportFormat, describe(instance, borders).c_str());
        }
        return census;
    }

    static std::vector<uint32> listUnlinkedBorders(const CRetrieverInstance &instance)
    {
        std::vector<uint32> borders;
        for (uint32 border = 0; border < instance.getBorderLinks().size(); ++border)
        {
            if (instance.getBorderLink(border).Instance == NoIndex)
                borders.push_back(border);
        }
        return borders;
    }

    static std::string describe(const CRetrieverInstance &instance, const std::vector<uint32> &borders)
    {
        const sint32 zoneId = getZoneIdByPos(instance.getBox().getCenter());
        // NoZoneId is tested on the wide value, before the cast to 16 bits could turn it into the
        // id of some zone.
        const std::string zoneName = zoneId == NoZoneId ? "outside the world" : getZoneNameById(uint16(zoneId));
        std::string text = toString("instance %d:%s:", instance.getInstanceId(), zoneName.c_str());
        for (const uint32 border : borders)
            text += toString(" %u", border);
        return text;
    }

    void saveAs(const std::string &fileName, const auto &record) const
    {
        const std::string path = _Settings.OutputDirectory + fileName;
        announce("save file %s", path.c_str());
        writeRecord(path, record);
    }

    void announce(const char *format, auto... values) const
    {
        if (!_Settings.Verbose)
            return;
        // A message without arguments is printed as it stands, so that a '%' in it is never read as a conversion.
        if constexpr (sizeof...(values) == 0)
            kvinfo("%s", format);
        else
            kvinfo(format, values...);
    }

    const CBakerSettings &_Settings;
    // Declared before _World, which takes its address, and so also destroyed after it.
    CRetrieverBank _Bank;
    CGlobalRetriever _World{&_Bank};
};

} // namespace

bool processGlobalRetriever(const CBakerSettings &settings)
{
    CGlobalPass pass(settings);
    // Kept until the end: the other zones are still linked and saved when one is damaged, and the
    // caller learns of it from the result.
    const bool complete = pass.makeInstances();
    // Not one retriever is a rectangle or an output directory that leads nowhere, and an empty world would replace the
    // last good one.
    if (!pass.hasInstances())
    {
        kvwarning("No zone from %s to %s has a .lr file in the output directory '%s': no world was linked",
                  settings.GlobalUL.c_str(), settings.GlobalDR.c_str(), settings.OutputDirectory.c_str());
        return false;
    }
    pass.makeLinks();
    pass.save();
    return complete;
}

void updateRetrieverBank(const CBakerSettings &settings)
{
    CGlobalPass(settings).rewriteBank();
}

} // namespace KVVESK
