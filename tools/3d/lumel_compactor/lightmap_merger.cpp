/*
 * Packs light maps into one another: mergeAll() takes them from the largest down and either merges
 * each into one already kept or keeps it as a destination for those that follow. The place is
 * found on the pictures of the highest layer, then used for every layer and for the coordinates in
 * the shapes. merge() first computes all new files in memory, then writes them aside, puts them in
 * place and at last deletes the sources.
 */
#include "lightmap_merger.h"

#include "messages.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/text/string_utils.h"

#include <list>
#include <utility>

using namespace KVMISC;

namespace
{

/// Only alpha tells which pixels are in use.
const CBitmap &requireRGBA(const CBitmap &picture, const std::string &name)
{
    if (picture.getPixelFormat() != CBitmap::RGBA)
        throw EStopped("ERROR : lightmap " + name + " is not a colour picture");
    return picture;
}

} // namespace

// Built at the first comparison and kept until merge() resets it. A picture that is never compared
// with another of its tag does not have its pixel format checked here.
const CUsageMask &CLightmapMerger::CCandidate::getMask()
{
    return Mask ? *Mask : Mask.emplace(requireRGBA(Reference, Name));
}

void CLightmapMerger::mergeAll(const std::vector<CLightmap> &lightmaps)
{
    std::vector<CCandidate> kept;
    size_t remaining = lightmaps.size();
    for (CCandidate &candidate : loadLargestFirst(lightmaps))
    {
        // With three light maps of which the second is merged into the first, this shows "0 / 3",
        // "1 / 3" and "1 / 2".
        outputMessage(formatText("%d / %d\n", int(kept.size()), int(remaining)));
        if (mergeIntoAny(candidate, kept))
            --remaining;
        else
            kept.push_back(std::move(candidate));
    }
}

std::vector<CLightmapMerger::CCandidate> CLightmapMerger::loadLargestFirst(
    const std::vector<CLightmap> &lightmaps) const
{
    std::vector<CCandidate> candidates;
    for (const CLightmap &lightmap : lightmaps)
        candidates.push_back({lightmap, loadPicture(lightmap.Name), std::nullopt});

    // The order in which this sort leaves equal areas decides which files survive: no other will do.
    for (size_t first = 0; first < candidates.size(); ++first)
    {
        for (size_t second = first + 1; second < candidates.size(); ++second)
        {
            // Equal areas do not keep their order: A and B of area 4 followed by C of area 16
            // become C, B, A, as C changes places with A.
            if (candidates[first].Reference.getSize() < candidates[second].Reference.getSize())
                std::swap(candidates[first], candidates[second]);
        }
    }
    return candidates;
}

CBitmap CLightmapMerger::loadPicture(const std::string &name) const
{
    CBitmap picture;
    readFile(_Folder.getPath(name), [&](CIFile &file) { file.checkData(picture.load(file) != 0, "not a picture"); });
    return picture;
}

bool CLightmapMerger::mergeIntoAny(CCandidate &source, std::vector<CCandidate> &destinations)
{
    for (CCandidate &dest : destinations)
    {
        if (dest.Tag != source.Tag)
            continue;
        // Shapes are matched without regard to case, so a move of one would also take the shapes
        // that use the other.
        if (equalsNoCase(dest.Name, source.Name))
            throw EStopped("ERROR : shapes cannot tell lightmap " + source.Name + " from " + dest.Name);
        if (const std::optional<CPlace> place = findFreePlace(source.getMask(), dest.getMask()))
        {
            merge(source, dest, *place);
            return true;
        }
    }
    return false;
}

void CLightmapMerger::merge(const CCandidate &source, CCandidate &dest, CPlace place)
{
    if (!putLightmapIn(source.Reference, dest.Reference, place))
        throw EStopped("ERROR : cannot put reference lightmap " + source.Name + " in " + dest.Name);
    // The mask lacks the pixels just added; if it were kept, a later source could be placed on top
    // of them.
    dest.Mask.reset();

    std::vector<CPendingFile> layers;
    // A lower layer may use pixels that the highest one does not. If these collide, mergeLayer()
    // throws while the files are still untouched.
    for (uint32 layer = 0; layer <= _HighestLayer; ++layer)
        layers.push_back(mergeLayer(source, dest, layer, place));
    const std::vector<CPendingFile> shapes =
        _Shapes.applyMove({source.Name, dest.Name, place, source.Reference.getWidth(), source.Reference.getHeight(),
                           dest.Reference.getWidth(), dest.Reference.getHeight()});

    // No file takes its place before all are written, so that a full disk leaves every shape with the light maps
    // that it had.
    std::list<COFile> written;
    for (const CPendingFile &layer : layers)
    {
        writeAside(written.emplace_back(), _Folder.getPath(layer.Name), layer.Content);
        outputMessage("INFO : Saving file " + layer.Name + "\n");
    }
    _Shapes.writeAside(shapes, written);
    // The layers come before the shapes in the list, so a shape on disk names the merged picture
    // only once that is there.
    for (COFile &file : written)
        file.close();
    for (uint32 layer = 0; layer <= _HighestLayer; ++layer)
    {
        const std::string name = getLayerFileName(source.Name, layer);
        _Folder.deleteFile(name);
        outputMessage("INFO : Deleting file " + name + "\n");
    }
}

CPendingFile CLightmapMerger::mergeLayer(const CLightmap &source, const CLightmap &dest, uint32 layer,
                                         CPlace place) const
{
    const std::string sourceName = getLayerFileName(source.Name, layer);
    const std::string destName = getLayerFileName(dest.Name, layer);
    outputMessage(formatText("INFO : Transfering %s (tag = %d) in %s (tag = %d) at (%u,%u)\n", sourceName.c_str(),
                             source.Tag, destName.c_str(), dest.Tag, place.X, place.Y));

    const CBitmap sourcePicture = loadPicture(sourceName);
    CBitmap destPicture = loadPicture(destName);
    requireRGBA(sourcePicture, sourceName);
    requireRGBA(destPicture, destName);
    CMemStream stream;
    // 32 bits per pixel keep the alpha, from which a later merge into this file tells the used
    // pixels.
    if (!putLightmapIn(sourcePicture, destPicture, place) || !destPicture.writeTGA(stream, 32))
        throw EStopped("ERROR : cannot put lightmap " + sourceName + " in " + destName + "\n");
    return {destName, {stream.bytes().begin(), stream.bytes().end()}};
}
