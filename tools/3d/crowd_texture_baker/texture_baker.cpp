#include "3d/crowd_texture_baker/texture_baker.h"

#include "wyx/3d/bake/lod_texture_builder.h"
#include "wyx/3d/mrm/mesh_mrm.h"
#include "wyx/3d/mrm/mesh_mrm_skinned.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/misc/config/config_file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

using namespace KVMISC;

namespace KV3D
{
namespace
{

template <class Record>
void load(const std::string &path, Record &record)
{
    CIFile file;
    if (!file.open(path))
        throw Exception("Can't load " + path);
    file.serial(record);
}

std::unique_ptr<IShape> loadShape(const std::string &path)
{
    CShapeStream stream;
    load(path, stream);
    if (!stream.getShapePointer())
        throw Exception("Can't load " + path);
    return std::unique_ptr<IShape>(stream.getShapePointer());
}

/// An output that exists in another spelling, such as the shape that was read, is replaced rather than twinned,
/// unless `exactName` asks for that spelling.
void saveShape(const std::string &path, IShape &shape, bool exactName)
{
    COFile file;
    if (!file.openTemporary(exactName ? path : CFile::findOnDisk(path).value_or(path)))
        throw Exception("Can't open " + path + " for writing");
    CShapeStream(&shape).serial(file);
    file.close();
}

void bakeShape(const CLodTextureBuilder &builder, IShape &shape, const std::string &path)
{
    CLodCharacterTexInfo texInfo;
    bool computed = false;
    if (const auto *mesh = dynamic_cast<CMesh *>(&shape))
        computed = builder.computeTexture(*mesh, texInfo);
    else if (auto *progressive = dynamic_cast<CMeshMRM *>(&shape))
        computed = builder.computeTexture(*progressive, texInfo);
    else if (const auto *skinned = dynamic_cast<CMeshMRMSkinned *>(&shape))
        computed = builder.computeTexture(*skinned, texInfo);
    else
        throw Exception("The shape " + path + " is not a Mesh, a MeshMRM or MeshMMRMSkinned");

    if (!computed)
        throw Exception("Can't compute the texture of " + path);
    static_cast<CMeshBase &>(shape).setupLodCharacterTexture(texInfo);
}

bool bakeOneShape(const std::string &clodPath, const std::string &shapeInPath, const std::string &shapeOutPath,
                  bool exactName);

class CDirectoryBaker
{
public:
    explicit CDirectoryBaker(const CBakeFolders &folders) : _Folders(folders) {}

    bool run()
    {
        checkDirectories();
        // Without filters every shape is copied, and the copies must not pass for baked shapes at the next run.
        const bool filtersRead = readFilters();

        std::vector<std::string> shapes;
        _Succeeded &= CPath::getPathContent(_Folders.InputDirectory, false, false, true, shapes);
        leaveOutUnplainNames(shapes);
        findTwins(shapes);
        for (const std::string &path : shapes)
        {
            const std::string output = _Folders.OutputDirectory + '/' + CFile::getFilename(path);
            if (const TOutcome outcome = bakeWithFilters(path, output); outcome != Textured)
                copyShape(path, output, outcome == Failed || !filtersRead);
        }
        return _Succeeded;
    }

private:
    enum TOutcome
    {
        Textured,
        Unmatched,
        Failed
    };

    struct CFilter
    {
        std::string LodName;
        std::string Pattern;
    };

    void checkDirectories()
    {
        for (const std::string &directory : {_Folders.ClodDirectory, _Folders.InputDirectory, _Folders.OutputDirectory})
        {
            if (CFile::isDirectory(directory))
                continue;
            kvwarning("ERROR: %s is not a directory", directory.c_str());
            _Succeeded = false;
        }
    }

    bool readFilters()
    {
        try
        {
            CConfigFile config;
            config.load(_Folders.FilterFile);
            const CConfigFile::CVar &values = config.getVar("clod_tex_shape_filters");
            if (values.size() < 2)
                throw Exception("Must have 2+ strings in clod_tex_shape_filters");
            for (uint32 index = 0; index + 1 < values.size(); index += 2)
                _Filters.push_back({values.asString(index), toLower(values.asString(index + 1))});
            return true;
        }
        catch (const Exception &error)
        {
            kvwarning("%s", error.what());
            _Succeeded = false;
            return false;
        }
    }

    /// The file layer reads a '\\' as a separator, so that the output of such a shape would be written into another
    /// folder.
    void leaveOutUnplainNames(std::vector<std::string> &shapes)
    {
        std::erase_if(shapes,
                      [this](const std::string &path)
                      {
                          if (CFile::isPlainFileName(CFile::getFilename(path)))
                              return false;
                          kvwarning("ERROR: can't bake %s: a '\\' in a file name is read as a separator", path.c_str());
                          _Succeeded = false;
                          return true;
                      });
    }

    /// Shapes whose names differ only in letter case have outputs of their own, each spelt as its shape.
    void findTwins(const std::vector<std::string> &shapes)
    {
        std::set<std::string> names;
        for (const std::string &path : shapes)
        {
            const std::string name = toLower(CFile::getFilename(path));
            if (!names.insert(name).second)
                _Twins.insert(name);
        }
    }

    static bool isNoOlder(const std::string &output, const std::string &source)
    {
        return CFile::fileOpensForRead(output) && CFile::fileOpensForRead(source) &&
               CFile::getFileModificationDate(output) >= CFile::getFileModificationDate(source);
    }

    /// A shape rewritten in place is always as new as itself, and a copy made while no filter matched its shape is
    /// as new as a baked one, so only what the output holds tells that it was baked. A copy of a shape that already
    /// held a texture holds that one, so an output of the same bytes as its shape was not baked either.
    static bool isUpToDate(const std::string &path, const std::string &output, const std::string &lodPath,
                           bool exactName)
    {
        std::error_code error;
        if (exactName && !std::filesystem::exists(output, error))
            return false;
        const bool isSame = isSameFile(path, output);
        const bool isNewer = isNoOlder(output, lodPath) && (isSame || isNoOlder(output, path));
        return isNewer && holdsLodTexture(output) && (isSame || !CFile::thoroughFileCompare(path, output));
    }

    static bool holdsLodTexture(const std::string &path)
    {
        try
        {
            const std::unique_ptr<IShape> shape = loadShape(path);
            const auto *mesh = dynamic_cast<const CMeshBase *>(shape.get());
            return mesh && mesh->getLodCharacterTexture();
        }
        catch (const Exception &)
        {
            return false;
        }
    }

    TOutcome bakeWithFilters(const std::string &path, const std::string &output)
    {
        const std::string name = CFile::getFilename(path);
        TOutcome outcome = Unmatched;
        const bool exactName = _Twins.contains(toLower(name));
        for (const auto &[lodName, pattern] : _Filters)
        {
            if (!matchWildcard(toLower(name), pattern))
                continue;

            const std::string lodPath = _Folders.ClodDirectory + '/' + lodName + ".clod";
            if (isUpToDate(path, output, lodPath, exactName))
            {
                InfoLog->displayRaw("Skiping %s\n", name.c_str());
                return Textured;
            }

            InfoLog->displayRaw("Processing %s", name.c_str());
            if (bakeOneShape(lodPath, path, output, exactName))
            {
                InfoLog->displayRaw(" - CLod Textured with %s\n", lodName.c_str());
                return Textured;
            }
            outcome = Failed;
            _Succeeded = false;
        }
        return outcome;
    }

    /// Also when the output folder is the input folder named in another letter case.
    static bool isSameFile(const std::string &path, const std::string &output)
    {
        std::error_code missing;
        return std::filesystem::equivalent(CFile::findOnDisk(path).value_or(path),
                                           CFile::findOnDisk(output).value_or(output), missing);
    }

    void copyShape(const std::string &path, const std::string &output, bool afterFailure)
    {
        if (!isSameFile(path, output))
        {
            if (!CFile::copyFile(output, path))
            {
                _Succeeded = false;
                return;
            }
            // Older than its source, or the next run would take it for a baked shape and report success.
            if (afterFailure)
                CFile::setFileModificationDate(output, std::max(CFile::getFileModificationDate(path), 1u) - 1);
        }
        InfoLog->displayRaw("Processing %s - Copied\n", CFile::getFilename(path).c_str());
    }

    const CBakeFolders &_Folders;
    std::vector<CFilter> _Filters;
    std::set<std::string> _Twins;
    bool _Succeeded = true;
};

bool bakeOneShape(const std::string &clodPath, const std::string &shapeInPath, const std::string &shapeOutPath,
                  bool exactName)
{
    try
    {
        CLodCharacterShapeBuild lod;
        load(clodPath, lod);
        const std::unique_ptr<IShape> shape = loadShape(shapeInPath);

        CLodTextureBuilder builder;
        builder.setLod(lod);
        bakeShape(builder, *shape, shapeInPath);
        saveShape(shapeOutPath, *shape, exactName);
        return true;
    }
    catch (const Exception &error)
    {
        kvwarning("ERROR: %s", error.what());
        return false;
    }
}

} // namespace

bool computeOneShape(const std::string &clodPath, const std::string &shapeInPath, const std::string &shapeOutPath)
{
    return bakeOneShape(clodPath, shapeInPath, shapeOutPath, false);
}

bool bakeDirectory(const CBakeFolders &folders)
{
    return CDirectoryBaker(folders).run();
}

} // namespace KV3D
