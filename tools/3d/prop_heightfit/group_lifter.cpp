/*
 * Raises the content of instance groups by the height of a relief and saves the results under the
 * same file names in another folder. `liftGroups` checks folders and names and pairs each input
 * with a target; `liftGroup` then loads, lifts and saves one group at a time. A group that fails
 * does not stop the rest but makes the final result false. Positions change in z only.
 */
#include "group_lifter.h"

#include "wyx/3d/instance_group/group_content.h"
#include "wyx/3d/instance_group/instance_group_file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <numeric>

using namespace KVMISC;

namespace KV3D
{

namespace
{

void lift(CGroupContent &group, const CRelief &relief)
{
    // The relief is read at world coordinates, while the content is stored relative to
    // `GlobalPos`. The result is an offset, so it can be added to a local position: with
    // `GlobalPos` (100, 200, 0), an instance at (5, 5, 1) is looked up at (105, 205), and a height
    // of 12 there moves it to z 13.
    const auto getRise = [&](const CVector &local)
    {
        const CVector world = group.GlobalPos + local;
        return CVector(0, 0, relief.getHeightFromMaps(world.x, world.y));
    };

    for (CInstanceGroup::CInstance &instance : group.Instances)
        instance.Pos += getRise(instance.Pos);
    for (CPointLightNamed &light : group.PointLights)
        light.setPosition(light.getPosition() + getRise(light.getPosition()));

    // A portal or a cluster keeps its shape: all of it rises as its middle does.
    for (CPortal &portal : group.Portals)
    {
        std::vector<CVector> polygon = portal.getLocalPoly();
        if (polygon.empty())
        {
            kvwarning("Empty portal found");
            continue;
        }
        // The middle is the mean of the vertices; the check above keeps an empty polygon from a
        // division by zero.
        const CVector rise =
            getRise(std::accumulate(polygon.begin(), polygon.end(), CVector()) / float(polygon.size()));
        for (CVector &vertex : polygon)
            vertex += rise;
        portal.setPoly(polygon);
    }
    for (CCluster &cluster : group.Clusters)
    {
        CMatrix matrix;
        // The matrix holds nothing but the shift, so the cluster is neither turned nor scaled.
        matrix.setPos(getRise(cluster.getBBox().getCenter()));
        cluster.applyMatrix(matrix);
    }
}

// Turns an exception into a message and false, so that the caller can go on with the next group.
bool saveInstanceGroup(const std::string &path, const CGroupContent &content, bool realTimeSun)
{
    try
    {
        CInstanceGroup group;
        content.buildInto(group);
        group.setFirstFlag(realTimeSun);
        writeRecord(path, group);
        return true;
    }
    catch (const Exception &error)
    {
        outString("Couldn't create " + CFile::getFilename(path) + " : " + error.what() + '\n');
        return false;
    }
}

bool liftGroup(const std::string &inputPath, const std::string &outputPath, const CRelief &relief)
{
    std::string reason;
    const auto group = loadInstanceGroup(inputPath, reason);
    if (!group)
    {
        kvwarning("Can't read %s : %s", inputPath.c_str(), reason.c_str());
        return false;
    }

    CGroupContent content(*group);
    // A group with nothing to lift counts as done, though no file is written for it.
    if (content.Instances.empty() && content.Clusters.empty() && content.Portals.empty() && content.PointLights.empty())
        return true;
    lift(content, relief);
    return saveInstanceGroup(outputPath, content, group->getFirstFlag());
}

} // namespace

bool liftGroups(const SHeightfitConfig &settings, const CRelief &relief)
{
    for (const std::string &directory : {settings.InputIGDir, settings.OutputIGDir})
    {
        if (!CFile::isDirectory(directory))
        {
            kvwarning("Can't enter the directory %s", directory.c_str());
            return false;
        }
    }

    std::vector<std::string> paths;
    // A failed listing does not end the run: whatever was listed is still lifted, but the result
    // stays false.
    bool allDone = CPath::getPathContent(settings.InputIGDir, false, false, true, paths);
    // The letter case of the extension does not matter, so "A.IG" is taken as well.
    std::erase_if(paths, [](const std::string &path) { return !equalsNoCase(CFile::getExtension(path), "ig"); });
    // The file layer reads a '\\' as a separator, so that the lifted group would be written into another folder.
    std::erase_if(paths,
                  [&](const std::string &path)
                  {
                      if (CFile::isPlainFileName(CFile::getFilename(path)))
                          return false;
                      // The predicate may warn and clear `allDone` because `erase_if` calls it
                      // exactly once for each path.
                      kvwarning("Can't lift %s : a '\\' in a file name is read as a separator", path.c_str());
                      allDone = false;
                      return true;
                  });
    // A mistyped folder is no success: nothing would have been lifted.
    if (paths.empty())
    {
        kvwarning("No group (*.ig) found in %s", settings.InputIGDir.c_str());
        return false;
    }

    // A group written before in another spelling is replaced rather than twinned, and so left stale; groups whose
    // names differ only in letter case are each written to a file of their own.
    const std::string outputDirectory = CPath::normalizeDirectoryName(settings.OutputIGDir);
    // Built in the order of `paths`, as the loop below pairs input and target by index. All names
    // are resolved in one call, since those that differ only in letter case have to be told apart
    // from each other.
    std::vector<std::string> outputs;
    for (const std::string &path : paths)
        outputs.push_back(outputDirectory + CFile::getFilename(path));
    const std::vector<std::string> targets = CFile::findOutputsOnDisk(outputs);
    // `&=` evaluates its right side even when `allDone` is already false, so a failure does not
    // keep later groups from being lifted; `&&` would skip them.
    for (size_t index = 0; index < paths.size(); ++index)
        allDone &= liftGroup(paths[index], targets[index], relief);
    return allDone;
}

} // namespace KV3D
