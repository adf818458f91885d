/*
 * Keeps the objects attached to a skeleton in step with a text script of one object per line. A
 * changed script is compared line by line with the recorded instances: those whose line is gone
 * are deleted, and new lines are spawned. Creation goes through a request object that runs at
 * once, or is queued in the scene while it renders. Particle systems among the objects get the
 * skeleton's spawn matrix at each update.
 */
#include "wyx/3d/skeleton/skeleton_spawn_script.h"

#include "wyx/3d/particle/system/particle_system_model.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace KV3D
{
namespace
{

std::vector<std::string> split(const std::string &text, const char *separator)
{
    std::vector<std::string> parts;
    KVMISC::splitString(text, separator, parts);
    return parts;
}

/// The line from its fourth word on. It must have one.
std::string afterThirdWord(const std::string &line)
{
    // A bone name may contain spaces, so it cannot be taken from the split words: "objl a b Left
    // Hand" gives "Left Hand".
    size_t position = line.find_first_not_of(' ');
    for (int word = 0; word < 3; ++word)
        position = line.find_first_not_of(' ', line.find(' ', position));
    return line.substr(position);
}

} // namespace

void CSkeletonSpawnScript::update(CSkeletonModel &skeleton, const std::string &script)
{
    if (script != _Cache)
    {
        _Cache = script;
        const std::vector<std::string> lines = split(_Cache, "\n");
        deleteInstancesNotIn(lines, *skeleton.getOwnerScene());
        // Looked up, not searched, so that a long script does not take the square of its length.
        std::unordered_set<std::string_view> spawned;
        // The views point into the lines of the recorded instances, which stay in place while
        // spawn appends others. The set is not extended in the loop, so a new line written twice
        // spawns two objects.
        for (const CSpawnedInstance &instance : _Instances)
            spawned.insert(instance.Line);
        for (const std::string &line : lines)
            if (!spawned.contains(line))
                spawn(line, skeleton);
    }

    // Every frame, since the skeleton moves.
    for (CSpawnedInstance &instance : _Instances)
    {
        if (CParticleSystemModel *system = instance.ParticleSystem.get(); system && instance.Model)
            system->setUserMatrix(skeleton.getWorldSpawnMatrix());
    }
}

void CSkeletonSpawnScript::release(CScene &scene)
{
    // Without this, the same script given again after a release would look unchanged and spawn
    // nothing.
    _Cache.clear();
    deleteInstancesNotIn({}, scene);
}

void CSkeletonSpawnScript::deleteInstancesNotIn(const std::vector<std::string> &lines, CScene &scene)
{
    const std::unordered_set<std::string_view> kept(lines.begin(), lines.end());
    const auto isGone = [&](const CSpawnedInstance &instance) { return !kept.contains(instance.Line); };
    // The models must leave the scene before their records go, since the record is where the model
    // is found.
    for (const CSpawnedInstance &instance : _Instances)
        if (instance.Model && isGone(instance))
            scene.deleteInstance(instance.Model);
    _Instances.remove_if(isGone);
}

void CSkeletonSpawnScript::spawn(const std::string &line, CSkeletonModel &skeleton)
{
    const std::vector<std::string> words = split(line, " ");
    // The bone name is the fourth word, so objl needs four words where objw does with three.
    const bool inWorld = words.size() >= 3 && words[0] == "objw";
    if (!inWorld && !(words.size() >= 4 && words[0] == "objl"))
        return;

    // Recorded before the bone is looked up, so a line with an unknown bone counts as spawned and
    // is not tried again while it stays in the script.
    CSpawnedInstance &instance = _Instances.emplace_back();
    instance.Line = line;
    // A name that is not found gives -1, which becomes 4294967295 and fails the range test below.
    // World objects are stuck to bone 0, so they too need a skeleton with bones.
    const auto boneId = static_cast<uint32>(inWorld ? 0 : skeleton.getBoneIdByName(afterThirdWord(line)));
    if (boneId >= skeleton.Bones.size())
        return;

    const CSpawnRequest request{words[2], &skeleton, &instance, boneId, inWorld};
    if (skeleton.getOwnerScene()->isRendering())
        skeleton.getOwnerScene()->addSkeletonSpawnRequest(request);
    else
        request();
}

void CSkeletonSpawnScript::CSpawnRequest::operator()() const
{
    if (!Instance)
        return;
    CTransformShape *model = nullptr;
    try
    {
        model = Skeleton->getOwnerScene()->createInstance(ShapeName);
    }
    catch (const KVMISC::Exception &error)
    {
        // Run at the end of a render part: a damaged shape must not end the frame, nor keep the other lines' objects.
        kvwarning("The spawn script of a skeleton creates nothing for %s: %s", ShapeName.c_str(), error.what());
    }
    if (!model)
        return;
    Instance->Model = model;
    // Null for other kinds of shape, which update then passes over.
    Instance->ParticleSystem = dynamic_cast<CParticleSystemModel *>(model);
    Skeleton->stickObject(model, BoneId);
    // Set after sticking, for both kinds of line: objw turns the flag on and objl turns it off.
    model->setStateFlag(CTransform::StickedWorldFrame, InWorld);
}

} // namespace KV3D
