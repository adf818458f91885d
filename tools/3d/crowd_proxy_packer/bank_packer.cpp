/*
 * Turns the LODs named in a configuration into one bank file. Search paths are registered first,
 * because the skeleton, build and animation files are all found through CPath::lookup. Each LOD is
 * then built on its own and appended to the bank, which is compiled and written once at the end.
 * Problems with a single list or animation clear the completeness flag and the work goes on, while
 * other exceptions leave pack before the bank is written.
 */
#include "3d/crowd_proxy_packer/bank_packer.h"

#include "wyx/3d/animation/animation.h"
#include "wyx/3d/bake/lod_character_builder.h"
#include "wyx/3d/character_lod/lod_character_shape_build.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"

#include "wyx/platform/console.h"

#include <cstdio>

using namespace KVMISC;

namespace KV3D
{
namespace
{

// The places of the files in a LOD's variable.
constexpr uint32 SkeletonFile = 0;
constexpr uint32 BuildFile = 1;
constexpr uint32 FirstAnimationFile = 2;

void addSearchPaths(const std::string &pathFile)
{
    CConfigFile config;
    config.load(pathFile);
    const CConfigFile::CVar &directories = config.getVar("search_pathes");
    for (uint32 index = 0; index < directories.size(); ++index)
        CPath::addSearchPath(directories.asString(index), false, true);
}

} // namespace

bool CLodBankPacker::pack(const std::string &pathFile, const std::string &configFile, const std::string &bankFile)
{
    addSearchPaths(pathFile);
    CConfigFile config;
    config.load(configFile);

    // Read outside the try block, so a configuration without this list ends the whole run, whereas
    // a listed LOD without a variable of its own is only skipped.
    const CConfigFile::CVar &names = config.getVar("clod_list");
    for (uint32 index = 0; index < names.size(); ++index)
    {
        const std::string name = names.asString(index);
        std::printf("Process LOD: %s\n", name.c_str());
        try
        {
            addLod(name, config.getVar(name));
        }
        catch (const EUnknownVar &error)
        {
            kvwarning("%s", error.what());
            _Complete = false;
        }
    }

    _Bank.compile();
    writeRecord(bankFile, _Bank);
    return _Complete;
}

void CLodBankPacker::addLod(const std::string &name, const CConfigFile::CVar &files)
{
    // Two entries are still too few: the skeleton and the build file take places 0 and 1, so the
    // first usable list has three.
    if (files.size() <= FirstAnimationFile)
    {
        kvwarning("%s skipped. Must have at least the skeleton file name, the lod file name, and one animation",
                  name.c_str());
        _Complete = false;
        return;
    }

    // The counted pointer owns the shape and the skeleton pointer below only borrows it, so the
    // shape must stay in scope while the builder uses it.
    const CCountedPtr<IShape> shape = readShapeFile(CPath::lookup(files.asString(SkeletonFile))).release();
    auto *skeleton = dynamic_cast<CSkeletonShape *>(shape.get());
    // Also reached when the cast gets a null shape. This exception is not an EUnknownVar, so it
    // passes the handler in pack and no bank is written.
    if (!skeleton)
        throw Exception(files.asString(SkeletonFile) + " is not a Skeleton");
    CLodCharacterShapeBuild build;
    readRecord(CPath::lookup(files.asString(BuildFile)), build);

    CLodCharacterBuilder builder;
    builder.setShape(name, *skeleton, build);
    for (uint32 index = FirstAnimationFile; index < files.size(); ++index)
    {
        // The carriage return lets each count overwrite the last: a list of five files shows 1/3,
        // 2/3 and 3/3 on one line.
        if (KVPLATFORM::isTerminal())
            std::printf("Process Anim: %d/%d\r", index - FirstAnimationFile + 1, files.size() - FirstAnimationFile);
        addAnimation(builder, files.asString(index));
    }
    // A log gets the count once rather than a line for each animation.
    if (const uint32 count = files.size() - FirstAnimationFile; count != 0 && !KVPLATFORM::isTerminal())
        std::printf("Process Anim: %u/%u", count, count);
    std::printf("\n");
    *_Bank.getShape(_Bank.addShape()) = builder.getLodShape();
}

void CLodBankPacker::addAnimation(CLodCharacterBuilder &builder, const std::string &fileName)
{
    const std::string path = CPath::lookup(fileName, false);
    // The LOD still enters the bank without this animation, and only the result of pack tells of
    // the loss.
    if (path.empty())
    {
        std::printf("ERROR anim not found %s\n", fileName.c_str());
        _Complete = false;
        return;
    }
    auto animation = std::make_unique<CAnimation>();
    readRecord(path, *animation);
    // The builder gets the name as the configuration spells it, not the path found for it, and
    // takes over the animation.
    builder.addAnim(fileName, std::move(animation), _FrameRate);
}

} // namespace KV3D
