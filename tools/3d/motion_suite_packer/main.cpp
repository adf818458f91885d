/*
 * Puts one animation into an animation set file, replacing the one of the same name if there is
 * one. Both files are read in full before the output is opened, so a failed read leaves the set
 * file as it was. The animation's file name, without folder and extension, is its key in the set.
 */
#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/runtime/program.h"

#include <cstdio>
#include <memory>
#include <utility>

using namespace KV3D;
using namespace KVMISC;

namespace
{

constexpr int Failure = -1;

int reportClosedFile(const std::string &name, const char *purpose)
{
    std::fprintf(stderr, "Error: can't open %s for %s.\n", name.c_str(), purpose);
    return Failure;
}

/// The file name without directory and extension. Unlike CFile::getBaseName, '@' is part of the name: an animation
/// file is never a member of an archive here.
std::string animationName(const std::string &path)
{
    size_t separator = path.rfind('/');
    if (separator == std::string::npos)
        separator = path.rfind('\\');
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos)
        name.resize(dot);
    return name;
}

// A replaced animation keeps its id, because the new content is moved into the object that the set
// already holds. `build` follows in both cases, once the set has changed.
void addOrReplace(CAnimationSet &set, const std::string &name, std::unique_ptr<CAnimation> animation)
{
    if (const uint32 id = set.getAnimationIdByName(name); id != CAnimationSet::NotFound)
        *set.getAnimation(id) = std::move(*animation);
    else
        set.addAnimation(name, std::move(animation));
    set.build();
}

int updateSet(const std::string &setName, const std::string &animationPath)
{
    CAnimationSet set;
    // Only a set that does not exist starts out empty. One that exists but does not open is an
    // error, as it would otherwise be overwritten with a set of one animation.
    if (CIFile file; file.open(setName))
        set.serial(file);
    else if (CFile::pathExists(setName))
        return reportClosedFile(setName, "reading");
    else
        std::printf("Info: can't open %s for reading. File created.\n", setName.c_str());

    auto animation = std::make_unique<CAnimation>();
    if (CIFile file; file.open(animationPath))
        animation->serial(file);
    else
        return reportClosedFile(animationPath, "reading");

    addOrReplace(set, animationName(animationPath), std::move(animation));

    // The set read may be spelled otherwise on disk, and would then get a twin instead of being updated.
    COFile output;
    // A new set has no spelling on disk yet and takes the name as given. The content goes to a
    // temporary file until `close`, which therefore has to follow the complete `serial`.
    if (!output.openTemporary(CFile::findOnDisk(setName).value_or(setName)))
        return reportClosedFile(setName, "writing");
    set.serial(output);
    output.close();
    return 0;
}

int run(const std::vector<std::string> &arguments)
{
    register3dSerialClasses();
    if (arguments.size() != 2)
    {
        std::printf("motion_suite_packer [animation_set.animset] [animation.anim]\n\tThis command line add or replace "
                    "the animation.anim animation into the animation_set.animset animation set\n");
        return Failure;
    }

    try
    {
        return updateSet(arguments[0], arguments[1]);
    }
    catch (const Exception &error)
    {
        std::fprintf(stderr, "Error: %s\n", error.what());
        return Failure;
    }
}

} // namespace

int main(int argc, char **argv)
{
    return runProgram(argc, argv, run);
}
