/*
 * Shows a scene instance of a named shape for each particle and moves it along with the particle.
 * The instance list runs parallel to the owner's particles: births, deaths and resizes change both
 * at the same index, and an empty entry means that an instance is still to be made. Changing the
 * shape or loading only empties entries. The next simulation pass fills them, then sets each
 * instance's matrix and visibility.
 */
#include "wyx/3d/particle/kinds/ps_mesh.h"

#include "wyx/3d/mesh/mesh.h"
#include "wyx/3d/particle/kinds/ps_angle_index.h"
#include "wyx/3d/particle/kinds/ps_constraint_mesh.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/particle_system_model.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_util.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/shape_bank.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <array>

namespace KV3D
{

namespace
{

constexpr const char *DummyMeshShape = "dummy mesh shape";

/// Bases of the particles that have a basis scheme, for one batch. Shared by every mesh particle: placing is
/// single-threaded.
std::array<CPlaneBasis, CPSMesh::MeshParticleBatchSize> BasisTable;

/// Whether `instance` is of a particle-system shape that holds `system`, which would then hold itself.
bool holdsEnclosingSystem(const CTransformShape &instance, const CParticleSystem &system)
{
    const auto &enclosing = system.getEnclosingShapes();
    // A shape that is gone leaves a null pointer, which must not match an instance without a
    // shape.
    return std::ranges::any_of(enclosing, [&](const CWeakRefPtr<IShape> &shape)
                               { return shape.get() && shape.get() == instance.Shape.get(); });
}

} // namespace

CPSMesh::CPSMesh(const std::string &shape) : _ShapeName(shape)
{
    if (CParticleSystem::LoadNames)
        _Name = "Mesh";
}

// Without an owner in a system there is no way to the scene, so the instances are left alone.
CPSMesh::~CPSMesh()
{
    if (_Owner && _Owner->getOwner())
        deleteInstances();
}

void CPSMesh::setShape(const std::string &shape)
{
    if (shape == _ShapeName)
        return;
    _ShapeName = shape;
    // The entries stay, emptied, and updatePos makes instances of the new shape.
    deleteInstances();
}

// Falls back to a placeholder cube if the shape is missing, unreadable or would nest the system in
// itself. The result is null only without a scene or if even the cube cannot be made.
CTransformShape *CPSMesh::createInstance()
{
    CScene *scene = _Owner ? _Owner->getScene() : nullptr;
    kvassertAs(scene, "scene");
    if (!scene)
        return nullptr;
    CTransformShape *instance = nullptr;
    try
    {
        instance = scene->createInstance(_ShapeName);
    }
    catch (const KVMISC::Exception &error)
    {
        // A damaged file stands as a missing one: a birth must not stop halfway through the located it is told by.
        kvwarning("A mesh particle shows a cube for the shape %s, which cannot be read: %s", _ShapeName.c_str(),
                  error.what());
    }
    const CParticleSystem *system = _Owner->getOwner();
    // A system that shows itself through its own mesh would create instances without end.
    if (instance && system && holdsEnclosingSystem(*instance, *system))
    {
        scene->deleteInstance(instance);
        instance = nullptr;
    }
    if (!instance)
    {
        CShapeBank *bank = scene->getShapeBank();
        // The cube is added to the bank once and then found there by its name.
        if (bank && bank->getPresentState(DummyMeshShape) != CShapeBank::Present)
            bank->add(DummyMeshShape, CCountedPtr<IShape>(CPSConstraintMesh::makePlaceholderCube().get()));
        instance = scene->createInstance(DummyMeshShape);
        kvassertAs(instance, "instance");
        if (!instance)
            return nullptr;
    }
    // Passes the chain of enclosing shapes down, so that a system nested deeper can also detect
    // one of its ancestors.
    if (auto *model = dynamic_cast<CParticleSystemModel *>(instance); model && system)
        model->setEnclosingShapes(system->getEnclosingShapes());
    // The matrix comes whole from the particle at every pass.
    instance->setTransformMode(ITransformable::DirectMatrix, CMatrix::ZXY);
    instance->touch(ITransformable::PosValue, ITransformable::OwnerBit);
    // Stays hidden until placeInstances has given it a matrix; before that it would show in the
    // wrong place.
    instance->hide();
    return instance;
}

void CPSMesh::deleteInstances()
{
    CScene *scene = nullptr;
    for (CTransformShape *&instance : _Instances)
    {
        if (!instance)
            continue;
        // Looked up at the first instance found, so a list of empty entries needs neither owner
        // nor scene.
        if (!scene && _Owner)
            scene = _Owner->getScene();
        if (scene)
            scene->deleteInstance(instance);
        instance = nullptr;
    }
}

void CPSMesh::releaseAllRef()
{
    CPSParticle::releaseAllRef();
    kvassertAs(_Owner && _Owner->getScene(), "_Owner && _Owner->getScene()");
    deleteInstances();
}

void CPSMesh::showSceneModels(bool shown)
{
    for (CTransformShape *instance : _Instances)
    {
        if (!instance)
            continue;
        if (shown)
            instance->show();
        else
            instance->hide();
    }
}

void CPSMesh::step(PSPass pass)
{
    if (pass == PSPassSimulate)
        updatePos();
    else if (pass == PSPassTool)
        showTool();
}

void CPSMesh::newElement(const CPSEmitterSnapshot &emitter)
{
    newPlaneBasisElement(emitter);
    newAngle2DElement(emitter);
    newSizeElement(emitter);
    kvassertAs(_Owner, "_Owner");
    kvassertAs(_Owner && _Owner->getOwner(), "_Owner->getOwner()");
    CTransformShape *instance = createInstance();
    kvassertAs(instance, "instance");
    // Inserted even when null, as the entry must exist to keep later indexes in line with the
    // particles. updatePos tries again to fill it.
    _Instances.insert(instance);
}

void CPSMesh::deleteElement(uint32 index)
{
    deleteSizeElement(index);
    deleteAngle2DElement(index);
    deletePlaneBasisElement(index);
    kvassertAs(_Owner, "_Owner");
    kvassertAs(_Owner && _Owner->getOwner(), "_Owner->getOwner()");
    CScene *scene = _Owner ? _Owner->getScene() : nullptr;
    kvassertAs(scene, "scene");
    if (index >= _Instances.getSize())
        return;
    // The instance goes first: once the entry is removed, nothing here points to it any more.
    if (_Instances[index] && scene)
        scene->deleteInstance(_Instances[index]);
    _Instances.remove(index);
}

void CPSMesh::resize(uint32 size)
{
    kvassertAs(size < (1 << 16), "size < (1 << 16)");
    resizeSize(size);
    resizeAngle2D(size);
    resizePlaneBasis(size);
    CScene *scene = _Owner ? _Owner->getScene() : nullptr;
    // Shrinking removes surplus instances from the scene before their entries are dropped. Going
    // from 10 entries to 6 deletes 9, 8, 7 and 6.
    while (_Instances.getSize() > size)
    {
        const uint32 last = _Instances.getSize() - 1;
        if (_Instances[last] && scene)
            scene->deleteInstance(_Instances[last]);
        _Instances.remove(last);
    }
    _Instances.resize(size);
}

void CPSMesh::serial(IStream &stream)
{
    // Every version has the layout of the current one.
    stream.serialClassVersion(3);
    CPSParticle::serial(stream);
    serialSizeScheme(stream);
    serialPlaneBasisScheme(stream);
    serialAngle2DScheme(stream);
    stream.serial(_ShapeName);
    // The record holds the shape's name but no instances. After reading, the list gets one empty
    // entry per living particle, to be filled by the next simulation pass.
    if (!stream.isReading())
        return;
    deleteInstances();
    _Instances.clear();
    if (!_Owner)
        return;
    // Room for every particle the owner may hold, which the record does not hold.
    stream.claimUnstoredBytes(uint64{_Owner->getMaxSize()} * sizeof(CTransformShape *));
    _Instances.resize(_Owner->getMaxSize());
    for (uint32 k = 0; k < _Owner->getSize(); ++k)
        _Instances.insert(nullptr);
}

void CPSMesh::updatePos()
{
    kvassertAs(_Owner, "_Owner");
    if (!_Owner)
        return;
    // Only particles that have an entry can be placed, so the smaller count bounds both loops.
    const uint32 count = std::min(_Owner->getSize(), _Instances.getSize());
    if (count == 0)
        return;
    CPSLocated::addDrawnParticleCount(count);
    createMissingInstances(count);
    placeInstances(count);
}

void CPSMesh::createMissingInstances(uint32 count)
{
    // Only empty entries are filled: an instance made by a birth since the entries were emptied stays the one of its
    // particle, rather than being lost in the scene.
    for (uint32 k = 0; k < count; ++k)
    {
        if (!_Instances[k])
            _Instances[k] = createInstance();
    }
}

namespace
{

/// Instances lie all over the heap: the lines of an instance that placing it writes are asked for this many
/// particles ahead.
constexpr uint32 PlacePrefetchDistance = 16;
constexpr uint32 PrefetchedLines = 4;

[[gnu::always_inline]] inline void prefetchForWriting(const CTransformShape *instance)
{
    // An entry may still be empty if its instance could not be made.
    if (!instance)
        return;
    const auto *bytes = reinterpret_cast<const char *>(instance);
    for (uint32 line = 0; line < PrefetchedLines; ++line)
        __builtin_prefetch(bytes + 64 * line, 1);
}

} // namespace

// Works in batches so that sizes, angles and bases fit in fixed tables. Each instance gets a
// complete matrix, so nothing is carried over from the previous pass.
void CPSMesh::placeInstances(uint32 count)
{
    CPSLocated &owner = *_Owner;
    const CMatrix &localToWorld = owner.getLocalToWorldMatrix();
    const CParticleSystemModel *model = CParticleSystem::CurrentModel;
    const CVector *positions = owner.getPos().data();
    std::array<float, MeshParticleBatchSize> sizeTable;
    std::array<float, MeshParticleBatchSize> angleTable;

    uint32 leftToDo = count;
    while (leftToDo != 0)
    {
        const uint32 toProcess = std::min(leftToDo, MeshParticleBatchSize);
        const uint32 start = count - leftToDo;
        auto sizes = PSScheme::makeBatch<float>(_SizeScheme.get(), _ParticleSize, &owner, start, sizeTable.data(),
                                                toProcess, 0x10000);
        auto angles = PSScheme::makeBatch<float>(_Angle2DScheme.get(), _Angle2D, &owner, start, angleTable.data(),
                                                 toProcess, 0x10000);
        auto bases = PSScheme::makeBatch<CPlaneBasis>(_PlaneBasisScheme.get(), _PlaneBasis, &owner, start,
                                                      BasisTable.data(), toProcess, 0x10000);
        for (uint32 k = 0; k < toProcess; ++k, ++sizes, ++angles, ++bases)
        {
            // The test keeps the look-ahead inside the entries being placed; the last 16 have
            // nothing left to ask for.
            if (start + k + PlacePrefetchDistance < count)
                prefetchForWriting(_Instances[start + k + PlacePrefetchDistance]);
            CTransformShape *instance = _Instances[start + k];
            if (!instance)
                continue;
            const CPlaneBasis &basis = *bases;
            const sint32 angle = sint32(truncatedAngleIndex(*angles));
            // Turns the basis within its own plane. An angle is 256 units a turn, so adding 64 is
            // a quarter turn and keeps j perpendicular to i. At angle 64, i becomes Y and j
            // becomes -X, while the normal stays the same.
            const CVector i = CPSUtil::getCos(angle) * basis.X + CPSUtil::getSin(angle) * basis.Y;
            const CVector j = CPSUtil::getCos(angle + 64) * basis.X + CPSUtil::getSin(angle + 64) * basis.Y;
            CMatrix placed;
            placed.setPos(positions[start + k]);
            CMatrix turned;
            turned.setRot(i, j, basis.X.cross(basis.Y));
            turned.scale(*sizes);
            // Read from the right: the shape is scaled and turned about its own origin, moved to
            // the particle, then taken into the world. Another order would scale or turn the
            // particle's position too.
            instance->setMatrix(localToWorld * placed * turned);
            // With no current model, visibility and cluster system stay as they are.
            if (model)
            {
                // An instance is seen where its system is.
                if (model->isHrcVisible())
                    instance->show();
                else
                    instance->hide();
                instance->setClusterSystem(model->getClusterSystem());
            }
        }
        leftToDo -= toProcess;
    }
}

} // namespace KV3D
