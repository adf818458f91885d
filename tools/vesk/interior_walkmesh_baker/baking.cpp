#include "vesk/interior_walkmesh_baker/baking.h"

#include "vesk/interior_walkmesh_baker/collision_mesh.h"
#include "vesk/interior_walkmesh_baker/interior_retriever.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/time.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/vesk/global_retriever.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

using namespace KVMISC;

namespace KVVESK
{

namespace
{

std::string getRetrieverPath(const CIndoorConfig &config, const CInterior &interior)
{
    return config.OutputPath + interior.Name + ".lr";
}

std::string getDirectoryOf(const std::string &file)
{
    const std::string directory = CFile::getPath(file);
    return directory.empty() ? "./" : directory;
}

/// The N of a file named PREFIX_N.lr, whatever the prefix.
std::optional<size_t> getRetrieverNumber(const std::string &path)
{
    const std::string name = std::filesystem::path(path).stem().string();
    const size_t separator = name.rfind('_');
    if (separator == std::string::npos)
        return std::nullopt;

    size_t index = 0;
    const char *const end = name.data() + name.size();
    if (const auto [stop, error] = std::from_chars(name.data() + separator + 1, end, index);
        error != std::errc() || stop != end)
        return std::nullopt;
    return index;
}

/// Since the files of a bank are found ignoring case, two names that differ only in case stand for one file.
bool isSameFileIgnoringCase(const std::string &path, const std::string &other)
{
    const auto directory = CFile::findOnDisk(getDirectoryOf(path));
    const auto otherDirectory = CFile::findOnDisk(getDirectoryOf(other));
    std::error_code missing;
    return directory && otherDirectory && std::filesystem::equivalent(*directory, *otherDirectory, missing) &&
           toLower(CFile::getFilename(path)) == toLower(CFile::getFilename(other));
}

/// Whether the file would be one in which the bank being merged keeps a retriever, which would be lost before it is
/// read, or one in which the bank written keeps one, which would replace it.
const char *findRetrieverFileClash(const CIndoorConfig &config, const std::string &path)
{
    const std::optional<size_t> index = getRetrieverNumber(path);
    if (!index)
        return nullptr;
    const std::string suffix = "_" + std::to_string(*index) + ".lr";
    if (config.Merge)
    {
        const auto retriever = CFile::findOnDisk(config.MergePath + config.MergeInputPrefix + suffix);
        if (retriever && isSameFileIgnoringCase(path, *retriever))
            return "it would replace a retriever of the bank being merged";
    }
    const std::string &prefix = config.Merge ? config.MergeOutputPrefix : config.OutputPrefix;
    if (isSameFileIgnoringCase(path, CPath::normalizeDirectoryName(config.OutputPath) + prefix + suffix))
        return "a retriever of the bank written would replace it";
    return nullptr;
}

void reportMaterials(const CCollisionMesh &mesh)
{
    std::set<sint32> materials;
    for (const CCollisionMeshFace &face : mesh.Faces)
        materials.insert(face.Material);
    for (const sint32 material : materials)
        kvinfo("Material %d used", material);
}

void bakeInterior(const CIndoorConfig &config, CInterior &interior)
{
    const std::string output = getRetrieverPath(config, interior);
    if (const char *clash = findRetrieverFileClash(config, output))
        throw Exception("%s", clash);

    CCollisionMesh mesh;
    readRecord(config.MeshPath + interior.Name + ".cmb", mesh);
    reportMaterials(mesh);

    CLocalRetriever retriever;
    computeRetriever(mesh, retriever, interior.Translation, true);
    retriever.setIdentifier(interior.Name.substr(0, interior.Name.rfind('#')));
    writeRecord(output, retriever);
}

void leaveOut(CInterior &interior, const char *reason)
{
    kvwarning("WARNING: can't merge lr '%s.lr': %s", interior.Name.c_str(), reason);
    interior.Failed = true;
}

/// Returns the new instances.
std::vector<sint32> addInteriors(const CIndoorConfig &config, std::vector<CInterior> &interiors,
                                 CGlobalRetriever &world)
{
    std::vector<sint32> instances;
    for (CInterior &interior : interiors)
    {
        // Any file of that name is from an earlier run, and where it stood is not known.
        if (interior.Failed)
        {
            leaveOut(interior, "it was not computed");
            continue;
        }
        try
        {
            CRetrieverBank &bank = *world.getBank();
            const uint32 retriever = bank.addRetriever(getRetrieverPath(config, interior));
            try
            {
                if (config.AddToRetriever)
                    instances.push_back(world.createInstance(retriever, 0, -interior.Translation).getInstanceId());
            }
            catch (const Exception &)
            {
                // A building left out of the world stays out of its bank, where it would shadow a later one of its
                // name.
                bank.removeLastRetriever();
                throw;
            }
        }
        catch (const Exception &exception)
        {
            leaveOut(interior, exception.what());
        }
    }
    return instances;
}

} // namespace

double getSecondsSince(sint64 start)
{
    return double(CTime::getLocalTime() - start) / 1000;
}

std::vector<CInterior> createRetriever(const CIndoorConfig &config)
{
    std::vector<CInterior> interiors;
    for (const std::string &name : config.Meshes)
    {
        kvinfo("compute retriever %s", name.c_str());
        interiors.push_back({name});
        try
        {
            bakeInterior(config, interiors.back());
        }
        catch (const Exception &exception)
        {
            kvwarning("WARNING: can compute lr '%s.lr': %s", name.c_str(), exception.what());
            interiors.back().Failed = true;
        }
    }
    return interiors;
}

void makeGlobalRetriever(const CIndoorConfig &config, std::vector<CInterior> &interiors)
{
    CRetrieverBank bank;
    CGlobalRetriever world(&bank);
    if (config.Merge)
    {
        bank.loadWhole(config.MergePath + config.MergeInputPrefix);
        readRecord(config.MergePath + config.MergeInputPrefix + ".gr", world);
    }

    const sint64 start = CTime::getLocalTime();
    const std::vector<sint32> instances = addInteriors(config, interiors, world);
    world.buildInstanceGrid();
    for (const sint32 instance : instances)
        world.makeLinks(instance);
    kvinfo("instance making and linking work time: %.3f", getSecondsSince(start));

    // The bank comes first, so that no instance on disk is ever without its retriever.
    const std::string &prefix = config.Merge ? config.MergeOutputPrefix : config.OutputPrefix;
    bank.saveSeparate(config.OutputPath, prefix, true);
    writeRecord(config.OutputPath + prefix + ".gr", world);
    world.check();
}

} // namespace KVVESK
