/*
 * Drives the whole run: it lists the light map folder, loads the shapes, then merges light maps in
 * rounds, one for each highest layer number, first for those that are not 8-bit and then for those
 * that are. In each round the light maps are listed, tagged, stripped of those with layers of
 * differing sizes and given to CLightmapMerger. The folder and the shapes are shared by all rounds
 * and changed by the merges. The checks and the reading of the 8-bit names have to come before the
 * first merge; the list is saved last.
 */
#include "compactor.h"

#include "lightmap_merger.h"
#include "messages.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <utility>

using namespace KVMISC;

namespace
{

using TSize = std::pair<uint32, uint32>;

CFolder openFolder(const std::string &path, const char *complaint)
{
    std::optional<CFolder> folder = CFolder::open(path);
    if (!folder)
        throw EStopped("ERROR : directory " + path + complaint);
    return std::move(*folder);
}

std::vector<std::string> listTags(const std::string &path)
{
    if (path.empty())
        return {};
    std::vector<std::string> tags = openFolder(path, " do not exists\n").listFiles(".tag");
    // Cut at the first dot, so that "wall.old.tag" gives the tag "wall". The suffix asked for
    // guarantees that there is a dot.
    for (std::string &tag : tags)
        tag.resize(tag.find('.'));
    return tags;
}

/// The files that are the highest layer of their light maps, where that has this number.
std::vector<std::string> listTopLayers(const CFolder &folder, uint32 highestLayer)
{
    // The base name of "_" is "_" itself, so layer 2 asks for names ending in "_2.tga":
    // "wall_2.tga" is found and "wall_12.tga" is not. It is then dropped if the folder also has
    // "wall_3.tga".
    std::vector<std::string> names = folder.listFiles(getLayerFileName("_", highestLayer));
    std::erase_if(names,
                  [&](const std::string &name) { return folder.contains(getLayerFileName(name, highestLayer + 1)); });
    return names;
}

std::vector<CLightmap> tagLightmaps(const std::vector<std::string> &names, const std::vector<std::string> &tags)
{
    std::vector<CLightmap> lightmaps;
    for (const std::string &name : names)
    {
        InfoLog->displayLine("k = %d", int(lightmaps.size()));
        const sint32 tag = findTag(name, tags);
        if (tag == NoTag)
            InfoLog->displayLine("Lightmap %s has no tag", name.c_str());
        else
            InfoLog->displayLine("Lightmap %s has tag %d : %s", name.c_str(), tag, tags[tag].c_str());
        lightmaps.push_back({name, tag});
    }
    return lightmaps;
}

TSize readSize(const std::string &path)
{
    TSize size;
    readFile(path, [&](CIFile &file) { CBitmap::loadSize(file, size.first, size.second); });
    return size;
}

bool hasLayersOfOneSize(const CFolder &folder, const std::string &name, uint32 highestLayer)
{
    // Layer 0 is read outside the try block, so an exception from it ends the run, while a later
    // layer that cannot be read is passed over.
    const TSize firstSize = readSize(folder.getPath(getLayerFileName(name, 0)));
    for (uint32 layer = 1; layer <= highestLayer; ++layer)
    {
        try
        {
            if (readSize(folder.getPath(getLayerFileName(name, layer))) != firstSize)
                return false;
        }
        catch (const Exception &)
        {
            // It stops the run only if a merge comes to need it.
            continue;
        }
    }
    return true;
}

void dropUnevenLightmaps(std::vector<CLightmap> &lightmaps, const CFolder &folder, uint32 highestLayer)
{
    const auto isEven = [&](const CLightmap &lightmap)
    { return hasLayersOfOneSize(folder, lightmap.Name, highestLayer); };

    // The search starts anew after each removal, since erasing invalidates the iterator. The light
    // map found begins with its own base name, so each turn shortens the list and the loop ends.
    for (auto uneven = std::ranges::find_if_not(lightmaps, isEven); uneven != lightmaps.end();
         uneven = std::ranges::find_if_not(lightmaps, isEven))
    {
        const std::string base = getLightmapBaseName(uneven->Name);
        outputMessage("ERROR: lightmaps " + base + "*.tga not all the same size\n");
        std::erase_if(lightmaps, [&](const CLightmap &lightmap)
                      { return equalsNoCase(lightmap.Name.substr(0, base.size()), base); });
    }
}

/// Checked before any merge, so that a light map that could not be rewritten stops the run before it changes anything.
void checkRewritable(const CFolder &folder)
{
    // One name stands for all layers of its light map, which differ from it only in the number.
    for (uint32 highestLayer = 0; highestLayer <= MaxLightmapLayer; ++highestLayer)
    {
        for (const std::string &name : listTopLayers(folder, highestLayer))
            folder.requireRewritable(name);
    }
}

/// Checked before any merge, so that a list that cannot be written whole stops the run before it changes anything.
void check8BitListable(const std::string &path, const std::set<std::string> &names)
{
    // The list holds a name a line, so that such a name would be read back as others.
    if (const auto split = std::ranges::find_if(names, holdsLineBreak); split != names.end())
        throw EStopped("ERROR: cannot list " + *split + " in " + path + " : it spans lines\n");
}

void write8BitList(const std::string &path, const std::set<std::string> &names)
{
    std::string text;
    for (const std::string &name : names)
        text += name + '\n';
    try
    {
        writeWholeFile(path, text);
    }
    catch (const Exception &)
    {
        throw EStopped("ERROR: cannot save " + path);
    }
}

} // namespace

void compactLightmaps(const CCompactorPaths &paths)
{
    constexpr const char *inaccessible = " do not exists or access is denied\n";
    CFolder folder = openFolder(paths.Lightmaps, inaccessible);
    checkRewritable(folder);
    CShapeSet shapes(openFolder(paths.Shapes, inaccessible));
    const std::vector<std::string> tags = listTags(paths.Tags);
    // Taken before the merges rename textures in the shapes; the same set splits the two passes
    // and is saved at the end.
    const std::set<std::string> eightBitNames = shapes.list8BitLightmaps();
    if (!paths.Flag8BitList.empty())
        check8BitListable(paths.Flag8BitList, eightBitNames);

    for (const bool eightBit : {false, true})
    {
        for (uint32 highestLayer = 0; highestLayer <= MaxLightmapLayer; ++highestLayer)
        {
            std::vector<std::string> names = listTopLayers(folder, highestLayer);
            // A light map belongs to the 8-bit pass when its highest layer is in the set, which
            // holds names in lower case: "Wall_1.TGA" is looked up as "wall_1.tga".
            std::erase_if(names,
                          [&](const std::string &name) { return eightBitNames.contains(toLower(name)) != eightBit; });
            std::vector<CLightmap> lightmaps = tagLightmaps(names, tags);
            if (highestLayer > 0)
                dropUnevenLightmaps(lightmaps, folder, highestLayer);
            CLightmapMerger(folder, shapes, highestLayer).mergeAll(lightmaps);
        }
    }

    if (!paths.Flag8BitList.empty())
        write8BitList(paths.Flag8BitList, eightBitNames);
}
