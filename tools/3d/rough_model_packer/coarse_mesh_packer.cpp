/*
 * Packs the coarse levels of several multi-LOD shapes into shared textures, then writes the shapes
 * and the textures. run collects the meshes through loadShape, lets CCoarseMeshBuild::build fill
 * the images, fixes the output paths and writes everything. _Shapes owns what the entries of
 * _CoarseMeshes point into, so a listed shape must stay alive until the build is over. A file that
 * cannot be opened or written sets _Failed and the work goes on, so one run can report several
 * such errors.
 */
#include "coarse_mesh_packer.h"

#include "wyx/3d/mesh/mesh_geom.h"
#include "wyx/3d/mesh/mesh_multi_lod.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/misc/config/config_file.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/runtime/time.h"

using namespace KV3D;
using namespace KVMISC;

namespace
{

std::vector<std::string> getStrings(const CConfigFile &config, const char *name)
{
    const CConfigFile::CVar &variable = config.getVar(name);
    std::vector<std::string> values;
    for (uint32 index = 0; index < variable.size(); ++index)
        values.push_back(variable.asString(static_cast<sint32>(index)));
    return values;
}

} // namespace

bool CCoarseMeshPacker::run(const std::string &configFile)
{
    const sint64 start = CTime::getLocalTime();

    CConfigFile config;
    config.load(configFile);
    const std::vector<std::string> textureNames = getStrings(config, "output_textures");
    // The list sets the number of images, and the summary at the end reads images[0], so it needs
    // at least one name.
    if (textureNames.empty())
        throw Exception("output_textures names no file");
    const float mulArea = config.getVar("texture_mul_size").asFloat();
    // The search paths must be in place before loadShape looks up its first input.
    for (const std::string &path : getStrings(config, "search_path"))
        CPath::addSearchPath(path, false, true);
    const std::vector<std::string> pairs = getStrings(config, "list_mesh");

    // The list alternates input and output names. Four entries load shapes 0 and 2, to be written
    // as 1 and 3; a last entry without a partner is not used.
    for (size_t input = 0; input + 1 < pairs.size(); input += 2)
        loadShape(pairs[input], pairs[input + 1]);
    if (_CoarseMeshes.empty())
    {
        kvwarning("WARNING no coarse mesh to compute, abort.\n");
        return false;
    }

    kvinfo("Compute the coarse meshes...\n");
    std::vector<CBitmap> images(textureNames.size());
    float coveredShare = 0;
    // Nothing has been written up to here, so textures that do not fit leave the existing outputs
    // as they were.
    if (!CCoarseMeshBuild::build(_CoarseMeshes, images, mulArea, coveredShare))
    {
        kvwarning("ERROR global texture too small to contain all textures.\n"
                  "Please increase the texture_mul_size parameter.\n");
        return false;
    }

    // Must come before both writers: writeOutput finds its path with _Targets.at, which throws for
    // a name that was not placed.
    placeOutputs(textureNames);
    writeShapes();
    writeTextures(textureNames, images);
    kvinfo("\nCoarse meshes computed: %d\nTexture size: %dx%d\nArea of the texture used: %f%%\nCompute time (s): %f\n",
           int(_Shapes.size()), int(images[0].getWidth()), int(images[0].getHeight()), coveredShare * 100.0,
           static_cast<double>(CTime::getLocalTime() - start) / 1000);
    return !_Failed;
}

void CCoarseMeshPacker::loadShape(const std::string &input, const std::string &output)
{
    kvinfo("Loading %s...\n", input.c_str());
    CIFile file;
    if (!file.open(CPath::lookup(input, true, true, true)))
    {
        kvwarning("ERROR file not found: %s\n", input.c_str());
        _Failed = true;
        return;
    }
    CShapeStream shapeStream;
    shapeStream.serial(file);
    std::unique_ptr<IShape> shape(shapeStream.getShapePointer());

    const auto *multiLod = dynamic_cast<const CMeshMultiLod *>(shape.get());
    if (!multiLod)
    {
        // A shape of another kind is left out without setting _Failed, so the run can still
        // succeed with the remaining shapes.
        kvwarning("ERROR This mesh is not a multilod ! %s...\n", input.c_str());
        return;
    }

    const size_t countBefore = _CoarseMeshes.size();
    for (const CMeshMultiLod::CMeshSlot &slot : multiLod->getSlots())
    {
        // The descriptor keeps the address of the geometry inside the shape. Moving the unique_ptr
        // into _Shapes below transfers ownership but leaves the object where it is, so the address
        // stays valid.
        if (slot.has(CMeshMultiLod::CMeshSlot::CoarseMesh))
            _CoarseMeshes.push_back({&slot.getCoarseGeom(), multiLod});
    }
    // A shape that added no mesh is freed on return, and nothing in _CoarseMeshes refers to it.
    if (_CoarseMeshes.size() > countBefore)
        _Shapes.push_back({std::move(shape), output});
    else
        kvwarning("ERROR this shape has no coarse mesh. %s\n", input.c_str());
}

void CCoarseMeshPacker::placeOutputs(const std::vector<std::string> &textureNames)
{
    // An output that exists in another spelling, such as the shape that was read, is replaced rather than twinned,
    // unless another output differs from it only in letter case: those are files of their own.
    std::vector<std::string> names = textureNames;
    for (const COutputShape &output : _Shapes)
        names.push_back(output.FileName);
    // Textures and shapes go in as one list, because a clash in letter case can be seen only when
    // all outputs are compared together. The result is matched to the names by index.
    const std::vector<std::string> targets = CFile::findOutputsOnDisk(names);
    for (size_t index = 0; index < names.size(); ++index)
        _Targets.emplace(names[index], targets[index]);
}

void CCoarseMeshPacker::writeShapes()
{
    for (const COutputShape &output : _Shapes)
    {
        kvinfo("Write %s...\n", output.FileName.c_str());
        writeOutput(output.FileName,
                    [&](IStream &stream)
                    {
                        CShapeStream(output.Shape.get()).serial(stream);
                        return true;
                    });
    }
}

void CCoarseMeshPacker::writeTextures(const std::vector<std::string> &fileNames, const std::vector<CBitmap> &images)
{
    // images was sized from the same list of names, so one index serves both.
    for (size_t set = 0; set < images.size(); ++set)
    {
        kvinfo("Write textures %s...\n", fileNames[set].c_str());
        writeOutput(fileNames[set], [&](IStream &stream) { return images[set].writeTGA(stream, 32); });
    }
}

void CCoarseMeshPacker::writeOutput(const std::string &fileName, const std::function<bool(IStream &)> &write)
{
    COFile file;
    if (!file.openTemporary(_Targets.at(fileName)))
    {
        kvwarning("ERROR can't write file %s\n", fileName.c_str());
        _Failed = true;
    }
    else if (!write(file))
    {
        kvwarning("ERROR can't write the file %s\n", fileName.c_str());
        _Failed = true;
    }
    else
    {
        // Closing puts the temporary file in its place, which is why a failed write does not come
        // this way.
        file.close();
    }
}
