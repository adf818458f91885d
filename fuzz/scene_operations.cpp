// Scenes, instance groups and lights through the user layer, as a game drives them: two driver users, their scenes,
// models and lights made and deleted, groups added to one scene and then another, deletions between the parts of a
// frame, a scene that takes the shadow collision manager of another user's scene, and calls before anything is set up
// and after a user is released, in a row of operations. What must hold: no engine assertion, no sanitizer report, and
// nothing leaked once the users go.
#include "input.h"
#include "operations.h"
#include "support/3d/instance_groups.h"
#include "support/3d/probe_scene.h"
#include "support/3d/recording_driver.h"
#include "wyx/3d/instance_group/group_content.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/3d/user/driver_user.h"
#include "wyx/3d/user/u_instance_group.h"
#include "wyx/3d/user/u_scene.h"
#include "wyx/3d/user/u_visual_collision.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/stream/class_registry.h"
#include "wyx/misc/stream/mem_stream.h"

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace KV3D;
using KVMISC::CVector;

namespace
{

constexpr uint32 NumUsers = 2;
constexpr uint32 ScenesPerUser = 2;
constexpr uint32 NumGroups = 3;

/// What one scene holds for the operations, forgotten when the scene goes.
struct CSceneSlot
{
    // Not owned here: the user of the enclosing slot makes and deletes it. Null means that the
    // slot is free, and the other members are then empty too.
    UScene *Scene = nullptr;
    std::vector<UInstanceRef> Instances;
    std::vector<UPointLightRef> Lights;
    // Made by this scene when it first shares one, and null until then.
    UVisualCollisionManager *Manager = nullptr;
};

struct CUserSlot
{
    std::unique_ptr<CDriverUser> User;
    std::array<CSceneSlot, ScenesPerUser> Scenes;
    bool Released = false;
};

/// A group made from a file, and the scene that it is in, if any.
struct CGroupSlot
{
    std::unique_ptr<UInstanceGroup> Group;
    // Holds one scene at most, since AddGroup clears it before adding. A group that is made but in
    // no scene, or was refused by one, has it empty.
    std::vector<UScene *> In;
};

enum class EOperation : uint8
{
    CreateScene,
    DeleteScene,
    CreateInstance,
    DeleteInstance,
    MoveInstance,
    CreateLight,
    DeleteLight,
    CreateGroup,
    AddGroup,
    RemoveGroup,
    DeleteGroup,
    Frame,
    DeleteDuringFrame,
    ShareCollisionManager,
    DeleteCollisionManager,
    SetScene,
    ReleaseUser,
    Count
};

// Runs the operations of one input and keeps account of what is alive, so that an operation whose
// scene, group, instance or light is not there does nothing. Users own the scenes, slots only
// point at them, and groups are owned by their own slots because they can move between the scenes
// of both users.
class CSession
{
public:
    explicit CSession(KVFUZZ::COperationReader &input) : _Input(input)
    {
        for (CUserSlot &user : _Users)
            user.User = std::make_unique<CDriverUser>(new KVTEST::CRecordingDriver);
    }

    ~CSession()
    {
        // Groups first, as a game lets go of its groups before its scenes.
        for (CGroupSlot &group : _Groups)
            deleteGroup(group);
    }

    // A user and a scene slot are drawn first for every operation, also for those that use
    // neither, such as CreateGroup. Further draws depend on the operation and on what is alive, so
    // an added or dropped draw shifts the meaning of the rest of the input.
    void run(EOperation operation)
    {
        CUserSlot &user = _Users[_Input.index(NumUsers)];
        CSceneSlot &slot = user.Scenes[_Input.index(ScenesPerUser)];
        UScene *scene = slot.Scene;
        switch (operation)
        {
        case EOperation::CreateScene:
            if (!scene)
                slot.Scene = user.User->createScene(_Input.flag());
            break;
        case EOperation::DeleteScene:
            if (scene)
            {
                // Needs the scene alive, as groups are taken out of it and other scenes let go of
                // its manager, so it comes before deleteScene.
                forgetScene(scene);
                user.User->deleteScene(scene);
                // The slot's address is the key and the slot is used again, so an entry left here
                // would be taken for one of the next scene made in it.
                _SharedFrom.erase(&slot);
                slot = {};
            }
            break;
        case EOperation::CreateInstance:
            if (scene)
                if (UInstanceRef instance = scene->createInstance(_Input.flag() ? "probe.shape" : "missing.shape");
                    !instance.empty())
                    slot.Instances.push_back(instance);
            break;
        case EOperation::DeleteInstance:
            if (scene && !slot.Instances.empty())
                deleteInstance(slot, _Input.index(uint32(slot.Instances.size())));
            break;
        case EOperation::MoveInstance:
            // No test of the scene is needed: instances are stored only while there is one, and
            // the slot is cleared as a whole when it goes.
            if (!slot.Instances.empty())
                slot.Instances[_Input.index(uint32(slot.Instances.size()))].setPos(
                    CVector(_Input.value(), _Input.value(), _Input.value()));
            break;
        case EOperation::CreateLight:
            if (scene)
                if (UPointLightRef light = scene->createPointLight(); !light.empty())
                {
                    light.setPos(CVector(_Input.value(), 10, 0));
                    slot.Lights.push_back(light);
                }
            break;
        case EOperation::DeleteLight:
            if (scene && !slot.Lights.empty())
            {
                const uint32 index = _Input.index(uint32(slot.Lights.size()));
                scene->deletePointLight(slot.Lights[index]);
                slot.Lights.erase(slot.Lights.begin() + index);
            }
            break;
        case EOperation::CreateGroup:
            // Only a free slot is filled, so a group still in a scene is not destroyed by being
            // replaced. If no group comes back, the slot stays free and later operations pass over
            // it.
            if (CGroupSlot &group = _Groups[_Input.index(NumGroups)]; !group.Group)
                group.Group.reset(UInstanceGroup::createInstanceGroup(_Input.flag() ? "rooms.ig" : "missing.ig"));
            break;
        case EOperation::AddGroup:
            if (CGroupSlot &group = _Groups[_Input.index(NumGroups)]; group.Group && scene)
            {
                // A group added to another scene leaves the one it was in, also when the new one refuses it.
                group.In.clear();
                if (group.Group->addToScene(*scene, user.User.get()))
                    group.In.push_back(scene);
            }
            break;
        case EOperation::RemoveGroup:
            // The erase is both test and bookkeeping: removeFromScene is called only if the group
            // was recorded as being in this scene, and the record is gone by then.
            if (CGroupSlot &group = _Groups[_Input.index(NumGroups)];
                group.Group && scene && std::erase(group.In, scene) > 0)
                group.Group->removeFromScene(*scene);
            break;
        case EOperation::DeleteGroup:
            deleteGroup(_Groups[_Input.index(NumGroups)]);
            break;
        case EOperation::Frame:
            if (scene)
                frame(*scene);
            break;
        case EOperation::DeleteDuringFrame:
            if (scene)
            {
                scene->animate(_Time += 0.05);
                // The parts are bits, each rendered once a frame.
                const uint32 firstParts = 1 + _Input.index(7);
                scene->beginPartRender();
                scene->renderPart(firstParts);
                // Deleted between the two renderPart calls, so the second one must cope with an
                // instance or a light that was there when the first one ran.
                if (!slot.Instances.empty())
                    deleteInstance(slot, _Input.index(uint32(slot.Instances.size())));
                if (!slot.Lights.empty() && _Input.flag())
                {
                    scene->deletePointLight(slot.Lights.back());
                    slot.Lights.pop_back();
                }
                scene->renderPart(7 & ~firstParts);
                scene->endPartRender();
            }
            break;
        case EOperation::ShareCollisionManager:
            shareCollisionManager(slot);
            break;
        case EOperation::DeleteCollisionManager:
            if (scene && slot.Manager)
            {
                scene->deleteVisualCollisionManager(slot.Manager);
                slot.Manager = nullptr;
            }
            break;
        case EOperation::SetScene:
            if (scene)
                setScene(*scene);
            break;
        case EOperation::ReleaseUser:
            // Its scenes go with it; what it is asked afterwards must be refused or answered.
            for (CSceneSlot &each : user.Scenes)
            {
                // Slots are done one at a time while the user still holds its scenes. If the
                // second scene took the manager of the first, it is still alive to be given null
                // when the first is forgotten.
                if (each.Scene)
                    forgetScene(each.Scene);
                _SharedFrom.erase(&each);
                each = {};
            }
            // Comes after the loop, since forgetScene calls into the scenes. The user object stays
            // in its slot, so later operations can still call it, as CreateScene does with the
            // slots now free.
            user.User->release();
            user.Released = true;
            break;
        case EOperation::Count:
            break;
        }
    }

private:
    // The slot must have a scene and the index must be below the number of instances. The
    // reference is erased with the instance, so no later operation draws it again.
    void deleteInstance(CSceneSlot &slot, uint32 index)
    {
        slot.Scene->deleteInstance(slot.Instances[index]);
        slot.Instances.erase(slot.Instances.begin() + index);
    }

    void deleteGroup(CGroupSlot &group)
    {
        if (!group.Group)
            return;
        // The group leaves its scene before the assignment below destroys it and frees the slot
        // for CreateGroup.
        for (UScene *scene : group.In)
            group.Group->removeFromScene(*scene);
        group = {};
    }

    /// Groups leave a scene before it goes, as the user layer asks.
    void forgetScene(UScene *scene)
    {
        for (CGroupSlot &group : _Groups)
            if (group.Group && std::erase(group.In, scene) > 0)
                group.Group->removeFromScene(*scene);
        // Looks for scenes that took their shadow manager from the one that is going and gives
        // them null instead. The scene itself is passed over, as it may have taken its own
        // manager. Looking up a slot without an entry yields null, which matches no scene.
        for (CUserSlot &user : _Users)
            for (CSceneSlot &slot : user.Scenes)
                if (slot.Scene && slot.Scene != scene && _SharedFrom[&slot] == scene)
                {
                    _SharedFrom.erase(&slot);
                    slot.Scene->setShadowCollisionManager(nullptr);
                }
    }

    void frame(UScene &scene)
    {
        const double step = _Input.value();
        // A step that is not finite counts as 0.1 and a negative one loses its sign, so -2 moves
        // the time on by 2 and the clock does not run backwards. Should the sum itself stop being
        // finite, animate is given 0.
        _Time += std::isfinite(step) ? std::abs(step) : 0.1;
        scene.animate(std::isfinite(_Time) ? _Time : 0);
        scene.render(_Input.flag());
        scene.updateWaitingInstances(0.1);
    }

    /// A scene of one user takes the manager made by a scene of the other for its shadows.
    void shareCollisionManager(CSceneSlot &slot)
    {
        // This second draw may give the same user, or even the same slot, so a scene can also take
        // a manager from its neighbour or from itself.
        CSceneSlot &other = _Users[_Input.index(NumUsers)].Scenes[_Input.index(ScenesPerUser)];
        if (!slot.Scene || !other.Scene)
            return;
        // One manager per slot is made and then reused, so several scenes can end up sharing it.
        if (!slot.Manager)
            slot.Manager = slot.Scene->createVisualCollisionManager();
        other.Scene->setShadowCollisionManager(slot.Manager);
        // Maps the slot that took the manager to the scene that made it. When scene A lends to
        // slot B, the entry is B to A, and deleting A finds B through it. Taking another manager
        // overwrites the entry.
        _SharedFrom[&other] = slot.Scene;
    }

    void setScene(UScene &scene)
    {
        // Draws 0 to 4 have their own case and 5 falls to the default.
        switch (_Input.index(6))
        {
        case 0:
            scene.setMaxLightContribution(_Input.count());
            break;
        case 1:
            scene.setLightTransitionThreshold(_Input.value());
            break;
        case 2:
            scene.setGlobalWindPower(_Input.value());
            break;
        case 3:
            // Start and end are drawn independently, so the end may lie before the start.
            scene.setShadowMapFadeStart(_Input.value());
            scene.setShadowMapFadeEnd(_Input.value());
            break;
        case 4:
            scene.enableLighting(_Input.flag());
            scene.setSunDirection(CVector(_Input.value(), _Input.value(), _Input.value()));
            break;
        default:
            scene.setGroupMaxFaceCount("group", _Input.count());
            scene.setPolygonBalancingMode(UScene::TPolygonBalancingMode(_Input.index(3)));
            break;
        }
    }

    KVFUZZ::COperationReader &_Input;
    // Declared before the groups, so the users are destroyed after them. The destructor has by
    // then emptied every group slot while the scenes were still alive.
    std::array<CUserSlot, NumUsers> _Users;
    std::array<CGroupSlot, NumGroups> _Groups;
    std::map<const CSceneSlot *, UScene *> _SharedFrom;
    // One clock for the scenes of both users; it only grows, whichever of them is animated.
    double _Time = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    register3dSerialClasses();
    CScene::registerDefaultModels();
    // The probe shape is registered by name so that it can be written below and made again
    // whenever the file is loaded.
    KVMISC::CClassRegistry::registerClass<KVTEST::CProbeShape>("CProbeShape");
    {
        // The counted pointer keeps the shape alive while the stream object, which is given the
        // bare pointer, writes it out.
        const KVMISC::CCountedPtr<KVTEST::CProbeShape> probe = new KVTEST::CProbeShape;
        KVMISC::CMemStream stream;
        CShapeStream shape(probe.get());
        stream.serial(shape);
        KVFUZZ::writeNamedInputFile(stream.bytes().data(), stream.bytes().size(), "probe.shape");
    }
    CGroupContent content = KVTEST::makeRowOfRooms(2);
    // Two instances use the shape file written above and the third names one that is not written
    // here, so adding the group meets both cases.
    content.Instances = {KVTEST::makeInstance("probe.shape", {0, 5, 0}, {0}),
                         KVTEST::makeInstance("probe.shape", {0, 15, 0}, {1}),
                         KVTEST::makeInstance("missing.shape", {0, 3, 0})};
    content.PointLights = {KVTEST::makeLamp("lamp", {0, 5, 2}), KVTEST::makeLamp("", {0, 15, 2}, 1)};
    KVTEST::writeGroup(KVFUZZ::inputFolder() + "rooms.ig", content);
    // Operations ask for "probe.shape" and "rooms.ig" by bare name, which are found through this
    // folder.
    KVMISC::CPath::addSearchPath(KVFUZZ::inputFolder());
    KVFUZZ::trapEngineAssertions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::COperationReader input(data, size);
    {
        // The inner block ends the session, and with it the groups, scenes and users, before the
        // opened files are forgotten. The reader is outside because the session keeps a reference
        // to it.
        CSession session(input);
        KVFUZZ::runOperations<EOperation>(input, session);
    }
    KVFUZZ::forgetOpenedFiles();
    return 0;
}
