/*
 * Adds a shadow skin to the skinned progressive mesh in a shape file. run reads the arguments, and
 * addShadowSkin loads the shape, has computeShadowGeometry change its geometry in place, and saves
 * it through the same CShapeStream. An unsuitable shape is refused before the output is opened.
 * The input is closed by then, so both names may mean one file.
 */
#include "shadow_geometry.h"
#include "wyx/3d/mrm/progressive_mesh.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/program.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

using namespace KV3D;
using namespace KVMISC;

namespace
{

constexpr int Failure = -1;

const char *ProgramPath = "shade_hull_maker";

int printUsage()
{
    const std::string name = CFile::getFilename(ProgramPath);
    std::printf("%s add a ShadowSkin to a Skinned MRM Mesh\n", name.c_str());
    std::printf("   usage: %s shape_in shape_out [facePercentage] [maxFaces] \n", name.c_str());
    std::printf("   NB: shape_in and shape_out can be same file\n");
    std::printf("   NB: facePercentage is a number between 0 and 100. It computes the maxFaces for the shadow "
                "according to the input Mesh.\n");
    std::printf("   NB: maxFaces can be given manually. The min of the 2 parameters is taken.\n");
    return Failure;
}

/// From 0 to `limit`, which is also what an absent argument gives. One that is no number gives 0.
sint32 readAmount(const std::vector<std::string> &arguments, size_t index, sint32 limit)
{
    // With a limit of 100, "150" gives 100, "-5" gives 0 and "abc" gives 0. The explicit 0 avoids
    // relying on what a failed conversion leaves in value.
    sint32 value = limit;
    if (index < arguments.size() && !fromString(arguments[index], value))
        value = 0;
    return std::clamp(value, 0, limit);
}

/// Null, with a warning, for a shape that cannot have a shadow skin.
CProgressiveGeom *findSkinnedGeometry(IShape *shape, const std::string &name)
{
    // The order of the tests matters, as each needs the one before it to have passed. A null shape
    // also ends in the first branch, because dynamic_cast turns null into null. The LOD test is
    // there because computeShadowGeometry takes the number of LODs minus one as the finest index.
    auto *mesh = dynamic_cast<CProgressiveMesh *>(shape);
    if (!mesh)
        kvwarning("ERROR: Not a MRM Mesh nor a MRM Mesh skinned: %s", name.c_str());
    else if (!mesh->getMeshGeom().isSkinned())
        kvwarning("ERROR: Not a Skinned MRM Mesh: %s", name.c_str());
    else if (mesh->getMeshGeom().getNumLods() == 0)
        kvwarning("ERROR: MRM Mesh without any level of detail: %s", name.c_str());
    else
        return &mesh->getMeshGeom();
    return nullptr;
}

int addShadowSkin(const std::string &inputName, const std::string &outputName, sint32 facePercentage, sint32 maxFaces)
{
    CIFile input;
    if (!input.open(inputName))
    {
        kvwarning("ERROR: cannot open input file: %s", inputName.c_str());
        return Failure;
    }
    CShapeStream content;
    content.serial(input);
    // Owns the shape that content writes out again below, so it has to live until the output is
    // done. geometry points into the same shape, which is how the new shadow skin gets into the
    // saved file.
    const std::unique_ptr<IShape> shape(content.getShapePointer());
    input.close();

    CProgressiveGeom *geometry = findSkinnedGeometry(shape.get(), inputName);
    if (!geometry)
        return Failure;
    computeShadowGeometry(*geometry, float(facePercentage) / 100, maxFaces);

    // The input may be spelled otherwise on disk, and would then get a twin instead of being replaced.
    const std::string target = outputName == inputName ? CFile::findOnDisk(inputName).value_or(inputName) : outputName;
    COFile output;
    if (!output.openTemporary(target))
    {
        kvwarning("ERROR: cannot open output file: %s", outputName.c_str());
        return Failure;
    }
    content.serial(output);
    output.close();
    return 0;
}

int run(const std::vector<std::string> &arguments)
{
    InfoLog->addNegativeFilter("adding the path");
    register3dSerialClasses();
    if (arguments.size() < 2)
        return printUsage();
    // Left out, the two amounts become 100 percent and the largest sint32, so neither sets a limit
    // below the finest LOD. Given both, the smaller counts: for 2000 faces, 50 percent and 600
    // faces ask for 600.
    return addShadowSkin(arguments[0], arguments[1], readAmount(arguments, 2, 100),
                         readAmount(arguments, 3, std::numeric_limits<sint32>::max()));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 0)
        ProgramPath = argv[0];
    return runProgram(argc, argv, run);
}
