/*
 * Draws meshes as particles, and keeps the list of shape names apart from the meshes they stand
 * for. Changing the names only marks the list as touched; update later takes the meshes from the
 * scene's shape bank, checks that they share one vertex layout and falls back to a placeholder
 * cube when one does not fit. The batches then get vertices in system memory from getMeshVB, which
 * needs that update first. Each reference taken from the bank is given back by releaseMeshes. The
 * element methods keep the per-particle values in step with the owner, and serial ends a read by
 * touching the list.
 */
#include "wyx/3d/particle/kinds/ps_constraint_mesh.h"

#include "../behaviour/scheme_checks.h"
#include "ps_constraint_mesh_vertices.h"

#include "wyx/3d/mesh/mesh.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/shape_bank.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/random.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KV3D
{

CPSConstraintMesh::CMeshDisplayShare CPSConstraintMesh::_DisplayShare(16);
// Shared by all the constraint meshes and keyed by shape name. One name can stand for several
// vertex buffers over time or in different banks, so each entry also keeps the source it was
// copied from.
std::map<std::string, std::vector<CPSConstraintMesh::CResidentMeshCopy>> CPSConstraintMesh::_ResidentMeshCopies;

namespace
{

// The name put into an empty list, which is then looked up like a name given by the caller.
constexpr const char *DummyMeshShape = "dummy mesh shape";
// The name under which useDummyMesh keeps the placeholder cube in the bank, and under which
// getMeshVB files the copy of its vertices.
constexpr const char *DummyConstraintMeshShape = "dummy constraint mesh shape";

/// Loads `name` into `bank`, where a damaged file is left out with a warning: the kind draws, and is asked for its
/// faces, in the middle of a frame.
void loadShape(CShapeBank &bank, const std::string &name)
{
    // No result is returned: referenceMesh asks the bank again whether the shape is present.
    try
    {
        bank.load(name);
    }
    catch (const KVMISC::Exception &error)
    {
        kvwarning("mesh %s cannot be read; used as a constraint mesh particle: %s", name.c_str(), error.what());
    }
}

/// The values that the batches place, turn and tint, in the types that they read and write them in.
struct CDrawnValue
{
    CVertexBuffer::TValue Value;
    CVertexBuffer::TType Type;
};
constexpr CDrawnValue DrawnValues[] = {{CVertexBuffer::Position, CVertexBuffer::Float3},
                                       {CVertexBuffer::Normal, CVertexBuffer::Float3},
                                       {CVertexBuffer::PrimaryColor, CVertexBuffer::UChar4}};

/// The type that the batches take `value` in, or the stored one for the values that they leave as they are.
CVertexBuffer::TType drawnType(const CVertexBuffer &vb, CVertexBuffer::TValue value)
{
    // A position stored as three doubles gives Float3, while a texture coordinate is not in the
    // table and keeps its stored type.
    const auto drawn = std::ranges::find(DrawnValues, value, &CDrawnValue::Value);
    return drawn != std::end(DrawnValues) ? drawn->Type : vb.getValueType(value);
}

/// Whether the batches can take the values of `vb` as they are stored.
bool holdsDrawnTypes(const CVertexBuffer &vb)
{
    // A value that the buffer lacks does not count against it, so a mesh without colours can still
    // pass.
    return std::ranges::all_of(DrawnValues, [&](const CDrawnValue &drawn)
                               { return !vb.hasValueEx(drawn.Value) || vb.getValueType(drawn.Value) == drawn.Type; });
}

/// Component `component` of a stored value.
double readComponent(const uint8 *bytes, CVertexBuffer::TType type, uint32 component)
{
    // Taken first, because the remainder below only tells double, float and short apart.
    if (type == CVertexBuffer::UChar4)
        return bytes[component];
    // The types go double, float, short for each number of components.
    switch (type % 3)
    {
    case 0:
    {
        double value;
        // Copied rather than read through a cast pointer, as a value inside a vertex need not be
        // aligned for its type.
        std::memcpy(&value, bytes + component * sizeof(double), sizeof(double));
        return value;
    }
    case 1:
    {
        float value;
        std::memcpy(&value, bytes + component * sizeof(float), sizeof(float));
        return value;
    }
    default:
    {
        sint16 value;
        std::memcpy(&value, bytes + component * sizeof(sint16), sizeof(sint16));
        return value;
    }
    }
}

/// The first three components of a stored value; those it lacks are 0.
CVector readVector(const uint8 *bytes, CVertexBuffer::TType type)
{
    float components[3] = {0, 0, 0};
    // A stored pair (1, 2) becomes (1, 2, 0), and a fourth component is dropped.
    const uint32 count = std::min(CVertexBuffer::getNumComponents(type), 3u);
    for (uint32 component = 0; component < count; ++component)
        components[component] = float(readComponent(bytes, type, component));
    return CVector(components[0], components[1], components[2]);
}

/// A stored colour as the driver shows it: numbers from 0 to 1, and shorts from 0 to 32767.
CRGBA readColor(const uint8 *bytes, CVertexBuffer::TType type)
{
    uint8 channels[4];
    for (uint32 channel = 0; channel < 4; ++channel)
    {
        double value = readComponent(bytes, type, channel);
        if (type == CVertexBuffer::UChar4)
        {
            // Bytes are already in the driver's range and skip the scaling.
            channels[channel] = uint8(value);
            continue;
        }
        if (type % 3 == 2)
            value /= 32767;
        // NaN is caught first because clamp would let it through and lround has no defined result
        // for it. Negative numbers become 0.
        value = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
        // Rounded to the nearest step: a short of 16384 gives about 0.50002, then 127.504, and is
        // stored as 128.
        channels[channel] = uint8(std::lround(value * 255));
    }
    return CRGBA(channels[0], channels[1], channels[2], channels[3]);
}

/// Copies `value` of the `count` vertices at `from`, laid out as `source`, to `to`, laid out as `dest`, turning a
/// position, normal or colour into the type that `dest` holds it in.
void copyInDrawnType(const CVertexBuffer &source, const CVertexBuffer &dest, CVertexBuffer::TValue value, uint32 count,
                     const uint8 *from, uint8 *to)
{
    const CVertexBuffer::TType type = source.getValueType(value);
    const CVertexBuffer::TType destType = dest.getValueType(value);
    const uint32 size = copiedValueSize(source, dest, value);
    for (uint32 vertex = 0; vertex < count; ++vertex)
    {
        // The widening to size_t keeps the byte offset from wrapping in 32 bits. Source and
        // destination have their own vertex size and value offset, since a changed type moves the
        // values after it.
        const uint8 *stored = from + size_t{vertex} * source.getVertexSize() + source.getValueOffEx(value);
        uint8 *drawn = to + size_t{vertex} * dest.getVertexSize() + dest.getValueOffEx(value);
        // Equal types need no conversion, and the weight is copied as bytes whatever its type, for
        // the size that copiedValueSize gives.
        if (type == destType || value == CVertexBuffer::Weight)
        {
            std::memcpy(drawn, stored, size);
        }
        else if (destType == CVertexBuffer::UChar4)
        {
            // Only the primary colour gets here, as it is the one value whose type is changed to
            // UChar4.
            const CRGBA color = readColor(stored, type);
            std::memcpy(drawn, &color, sizeof(CRGBA));
        }
        else
        {
            // What is left is a position or a normal going to Float3, which is why the bytes of a
            // CVector can be written as they are.
            const CVector vector = readVector(stored, type);
            std::memcpy(drawn, &vector, sizeof(CVector));
        }
    }
}

/// `source` with its positions, normals and colours in the types that the batches take them in, the other values as
/// they are stored.
void copyInDrawnTypes(const CVertexBuffer &source, CVertexBuffer &dest)
{
    // The format is set first, then each value is added again with the type that the batches want.
    dest.setVertexFormat(source.getVertexFormat());
    for (uint32 slot = 0; slot < CVertexBuffer::NumValue; ++slot)
    {
        const auto value = CVertexBuffer::TValue(slot);
        if (slot != CVertexBuffer::Weight && source.hasValueEx(value))
            dest.addValueEx(value, drawnType(source, value));
    }
    dest.initEx();
    dest.setVertexColorFormat(source.getVertexColorFormat());
    const uint32 count = source.getNumVertices();
    dest.setNumVertices(count);
    copyMeshVertices(source, dest,
                     [&](const uint8 *from, uint8 *to)
                     {
                         for (uint32 slot = 0; slot < CVertexBuffer::NumValue; ++slot)
                         {
                             const auto value = CVertexBuffer::TValue(slot);
                             if (source.hasValueEx(value))
                                 copyInDrawnType(source, dest, value, count, from, to);
                         }
                     });
}

} // namespace

CPSConstraintMesh::CPSConstraintMesh() = default;

CPSConstraintMesh::~CPSConstraintMesh()
{
    // The bank counts the references taken with addRef apart from the counted pointers, so they
    // must be given back by hand. The bank has to be alive here unless releaseAllRef has already
    // run.
    releaseMeshes();
}

// Marks the names as not yet turned into meshes. Nothing is loaded here; the next update does it,
// and until then the shapes count as not valid.
void CPSConstraintMesh::touchShapes()
{
    _Touched = true;
    _AllShapesValid = false;
}

CScene *CPSConstraintMesh::findScene() const
{
    return _Owner && _Owner->getOwner() ? _Owner->getOwner()->getScene() : nullptr;
}

void CPSConstraintMesh::updateShapeList() const
{
    // Outside a scene the names stand as they were given: they only become meshes through its shape bank.
    if (_Touched && findScene() && findScene()->getShapeBank())
        const_cast<CPSConstraintMesh *>(this)->update();
}

void CPSConstraintMesh::setShape(const std::string &shapeName)
{
    _MeshShapeFileName = {shapeName};
    touchShapes();
}

// Meant for a list of exactly one name. With asserts off, a longer list gives its first name and
// an empty one an empty string.
std::string CPSConstraintMesh::getShape() const
{
    updateShapeList();
    kvassert(_MeshShapeFileName.size() == 1);
    return _MeshShapeFileName.empty() ? std::string() : _MeshShapeFileName[0];
}

void CPSConstraintMesh::setShape(uint32 index, const std::string &shapeName)
{
    kvassert(index < _MeshShapeFileName.size());
    if (index >= _MeshShapeFileName.size())
        return;
    _MeshShapeFileName[index] = shapeName;
    touchShapes();
}

const std::string &CPSConstraintMesh::getShape(uint32 index) const
{
    updateShapeList();
    kvassert(index < _MeshShapeFileName.size());
    // A bad index needs something that outlives the call, since a reference is returned.
    static const std::string none;
    return index < _MeshShapeFileName.size() ? _MeshShapeFileName[index] : none;
}

void CPSConstraintMesh::setShapeList(const std::string *shapeNames, uint32 count)
{
    _MeshShapeFileName.assign(shapeNames, shapeNames + count);
    touchShapes();
}

// The caller provides room for getShapeCount() strings. That count should be asked for first, as
// an update can put the dummy name into an empty list.
void CPSConstraintMesh::getShapeList(std::string *shapeNames) const
{
    updateShapeList();
    std::copy(_MeshShapeFileName.begin(), _MeshShapeFileName.end(), shapeNames);
}

uint32 CPSConstraintMesh::getShapeCount() const
{
    updateShapeList();
    return uint32(_MeshShapeFileName.size());
}

// Outside a scene a touched list is not updated, so the answer stays false.
bool CPSConstraintMesh::allShapesValid() const
{
    updateShapeList();
    return _AllShapesValid;
}

// Touches the list so that update runs in full even when nothing changed. Each entry of `numVerts`
// gets the vertex count of its mesh, or the status that tells why it could not be used.
bool CPSConstraintMesh::getShapeVertexCounts(std::vector<sint32> &numVerts)
{
    _Touched = true;
    return update(&numVerts);
}

void CPSConstraintMesh::releaseMeshes()
{
    // A placeholder that the kind made for itself was never referenced in the bank, so dropping
    // the counted pointer is enough.
    if (_ShapeBank && !_OwnPlaceholder)
    {
        for (CCountedPtr<CMesh> &mesh : _Meshes)
        {
            // Let go first: the bank parks a shape only once it holds it alone.
            IShape *shape = mesh.get();
            mesh = nullptr;
            if (shape)
                _ShapeBank->release(shape);
        }
    }
    _Meshes.clear();
    _MeshVertexBuffers.clear();
    _OwnPlaceholder = false;
}

// Takes the mesh named at `index` from the bank and compares it with the first mesh that was
// accepted. False means that the list cannot be drawn as it is; `numVerts`, when given, gets the
// count or the status for this entry.
bool CPSConstraintMesh::referenceMesh(uint32 index, std::vector<sint32> *numVerts, const CVertexBuffer *&first)
{
    const std::string &name = _MeshShapeFileName[index];
    const auto fail = [&](sint32 status)
    {
        if (numVerts)
            (*numVerts)[index] = status;
        return false;
    };
    // Kept from before the load, because the warnings about differing meshes below are given only
    // for shapes that were already in the bank.
    const bool present = _ShapeBank->getPresentState(name) == CShapeBank::Present;
    if (!present)
    {
        if (KVMISC::CPath::lookup(name, false, false).empty())
            kvwarning("mesh not found : %s; used as a constraint mesh particle", name.c_str());
        else
            loadShape(*_ShapeBank, name);
        if (_ShapeBank->getPresentState(name) != CShapeBank::Present)
            return fail(ShapeNotLoaded);
    }
    IShape *shape = _ShapeBank->addRef(name);
    auto *mesh = dynamic_cast<CMesh *>(shape);
    if (!mesh)
    {
        kvwarning("Tried to bind a shape that is not a mesh to a mesh particle : %s", name.c_str());
        // The shape is not in _Meshes yet, so releaseMeshes would miss it: each way out before
        // that point gives the reference back itself.
        _ShapeBank->release(shape);
        return fail(ShapeNotAMesh);
    }
    const CVertexBuffer &vb = mesh->getVertexBuffer();
    if (vb.getNumVertices() > ConstraintMeshMaxVertices)
    {
        kvwarning("Tried to bind a mesh that has more than %d vertices to a particle mesh: %s",
                  int(ConstraintMeshMaxVertices), name.c_str());
        _ShapeBank->release(shape);
        return fail(ShapeTooManyVertices);
    }
    // From here on releaseMeshes gives the reference back, also for a mesh that turns out to
    // differ from the first.
    _Meshes[index] = mesh;
    // The bank's own reference is the one taken above; the counted pointer adds and drops its own.
    bool ok = true;
    if (!first)
    {
        first = &vb;
    }
    else
    {
        // All three comparisons run, so one mesh can give several warnings. The particles of one
        // kind are drawn from meshes that must agree in format, vertex count and UV routing.
        const auto differs = [&](bool different, const char *warning)
        {
            if (!different)
                return;
            ok = false;
            if (present)
                kvwarning("%s", warning);
        };
        differs(vb.getVertexFormat() != first->getVertexFormat(), "Vertex format differs between meshs");
        differs(vb.getNumVertices() != first->getNumVertices(), "Num vertices differs between meshs");
        differs(vb.getUVRouting() != first->getUVRouting(), "UV routing differs between meshs");
    }
    // Written for a differing mesh too, so the caller can see which count does not match.
    if (numVerts)
        (*numVerts)[index] = sint32(vb.getNumVertices());
    return ok;
}

// Replaces the whole list of meshes by one placeholder, while the names stay as they were given.
// Afterwards _Meshes has one element even when there are several names.
void CPSConstraintMesh::useDummyMesh()
{
    releaseMeshes();
    // Added to the bank once, then found there by the other kinds that fall back.
    if (_ShapeBank->getPresentState(DummyConstraintMeshShape) != CShapeBank::Present)
        _ShapeBank->add(DummyConstraintMeshShape, CCountedPtr<IShape>(makePlaceholderCube().get()));
    IShape *shape = _ShapeBank->addRef(DummyConstraintMeshShape);
    auto *mesh = dynamic_cast<CMesh *>(shape);
    _MeshVertexBuffers.assign(1, nullptr);
    if (mesh && mesh->getVertexBuffer().getNumVertices() <= ConstraintMeshMaxVertices)
    {
        _Meshes.assign(1, mesh);
        return;
    }
    // A shape of the placeholder's name came from the data, and is one that the kind cannot draw.
    if (shape)
        _ShapeBank->release(shape);
    // The bank's shape cannot be used, so this kind holds a cube of its own, and the flag keeps
    // releaseMeshes from giving it back to the bank.
    _Meshes.assign(1, makePlaceholderCube());
    _OwnPlaceholder = true;
}

// Turns the touched names into meshes and works out what the drawing needs to know of them. It
// returns whether every shape could be used; after a failure in a scene there is still one mesh,
// the placeholder.
bool CPSConstraintMesh::update(std::vector<sint32> *numVerts)
{
    // True here only says that there was nothing to do, and `numVerts` is left alone. Whether the
    // last update found good shapes is told by allShapesValid.
    if (!_Touched)
        return true;
    // Must come before _ShapeBank changes below, as the references belong to the bank they were
    // taken from.
    releaseMeshes();
    CScene *scene = findScene();
    kvassertAs(scene, "_Owner->getScene()");
    if (!scene || !scene->getShapeBank())
    {
        // Nothing to draw until the kind is placed in a scene.
        _TriangleCount = 0;
        _OpaqueFaces = _TransparentFaces = _LightableFaces = false;
        if (numVerts)
            numVerts->clear();
        // _Touched stays set, so the next call tries again.
        return false;
    }
    _ShapeBank = scene->getShapeBank();
    if (_MeshShapeFileName.empty())
        _MeshShapeFileName = {DummyMeshShape};
    const uint32 count = uint32(_MeshShapeFileName.size());
    _Meshes.assign(count, nullptr);
    _MeshVertexBuffers.assign(count, nullptr);
    if (numVerts)
        numVerts->assign(count, 0);
    bool ok = true;
    const CVertexBuffer *first = nullptr;
    // Without `numVerts` the first failure ends the loop, since the placeholder replaces
    // everything anyway. With it the loop goes on, so that every entry gets its count or status.
    for (uint32 k = 0; k < count && (ok || numVerts); ++k)
        ok = referenceMesh(k, numVerts, first) && ok;
    if (!ok)
        useDummyMesh();

    // The first mesh speaks for all of them in the triangle count and the face flags.
    const CMesh &mesh = *_Meshes[0];
    _TriangleCount = 0;
    for (uint32 block = 0; block < mesh.getNbMatrixBlock(); ++block)
    {
        for (uint32 pass = 0; pass < mesh.getNumRenderPasses(block); ++pass)
            _TriangleCount += mesh.getRenderPassIndexBuffer(block, pass).getNumIndexes() / 3;
    }
    _OpaqueFaces = _TransparentFaces = _LightableFaces = false;
    // The flags come from the passes of the first matrix block, and a mesh without blocks leaves
    // all three false.
    const uint32 passes = mesh.getNbMatrixBlock() == 0 ? 0 : mesh.getNumRenderPasses(0);
    for (uint32 pass = 0; pass < passes; ++pass)
    {
        const CMaterial &material = mesh.getMaterial(mesh.getRenderPassMaterial(0, pass));
        (material.getZWrite() ? _OpaqueFaces : _TransparentFaces) = true;
        _LightableFaces = _LightableFaces || material.isLighted();
    }
    _GlobalAnimStartDate = _Owner->getOwner()->getSystemDate();
    // Cleared after a fallback too, so a missing mesh is not searched for again at each frame,
    // only once the list is touched.
    _Touched = false;
    _AllShapesValid = ok;
    kvassert(_Meshes.size() > 0);
    return ok;
}

// Returns the vertices of mesh `index` in system memory and in the types of the batches. It is the
// mesh's own buffer when that fits, or else the shared copy, and the choice is remembered until
// releaseMeshes.
CVertexBuffer &CPSConstraintMesh::getMeshVB(uint32 index)
{
    kvassert(!_Touched);
    kvassert(index < _Meshes.size());
    kvassert(_MeshVertexBuffers.size() == _Meshes.size());
    // After a fallback there is one mesh only, and an index past the end gets the first.
    if (index >= _Meshes.size())
        index = 0;
    CVertexBuffer *&vb = _MeshVertexBuffers[index];
    if (!vb)
        vb = &_Meshes[index]->getVertexBuffer();
    if (vb->getLocation() != CVertexBuffer::NotResident || !holdsDrawnTypes(*vb))
    {
        // The driver holds the mesh's own vertices, or the mesh stores its positions, normals or colours in other types
        // than the batches read and write: a copy in system memory, in those types, is kept once per mesh.
        // A list that fell back to the placeholder draws the placeholder's vertices.
        const std::string name = _AllShapesValid ? _MeshShapeFileName[index] : DummyConstraintMeshShape;
        std::vector<CResidentMeshCopy> &copies = _ResidentMeshCopies[name];
        // Entries whose source has gone are dropped before the search, so the list for a name does
        // not keep growing as its mesh is reloaded.
        std::erase_if(copies, [](const CResidentMeshCopy &copy) { return !copy.Source; });
        auto found = std::ranges::find(copies, vb, [](const CResidentMeshCopy &copy) { return copy.Source.get(); });
        if (found == copies.end())
        {
            // The copy is held by pointer, so the address remembered in _MeshVertexBuffers stays
            // good when the vector grows.
            found = copies.insert(copies.end(), {vb, std::make_unique<CVertexBuffer>()});
            vb->copyVertices(*found->Copy);
            // Converted from the copy, not from the source, because the source's vertices may be
            // held by the driver.
            if (!holdsDrawnTypes(*found->Copy))
            {
                CVertexBuffer converted;
                copyInDrawnTypes(*found->Copy, converted);
                *found->Copy = converted;
            }
        }
        vb = found->Copy.get();
    }
    kvassert(vb->getLocation() == CVertexBuffer::NotResident);
    return *vb;
}

bool CPSConstraintMesh::hasTransparentFaces() const
{
    // The flags are worked out by update, so a touched list is brought up to date before the
    // answer.
    const_cast<CPSConstraintMesh *>(this)->update();
    return _TransparentFaces;
}

bool CPSConstraintMesh::hasOpaqueFaces() const
{
    const_cast<CPSConstraintMesh *>(this)->update();
    return _OpaqueFaces;
}

bool CPSConstraintMesh::hasLightableFaces() const
{
    const_cast<CPSConstraintMesh *>(this)->update();
    return _LightableFaces;
}

uint32 CPSConstraintMesh::getNumWantedTris() const
{
    // Uses the count of the last update without starting one: 50 particles of a 12-triangle mesh
    // want 600.
    return _Owner ? _Owner->getSize() * _TriangleCount : 0;
}

void CPSConstraintMesh::setMorphPosition(float position)
{
    // A scheme would take the place of the constant, so it has to go.
    _MorphPositionScheme.reset();
    _MorphPosition = position;
}

void CPSConstraintMesh::setMorphPositionScheme(std::unique_ptr<CPSAttribMaker<float>> scheme)
{
    _MorphPositionScheme = std::move(scheme);
    // A scheme with memory must have a value for each living particle at once, and room for as
    // many as the owner can hold. Without an owner there is no size to give it yet.
    if (_MorphPositionScheme && _MorphPositionScheme->hasMemory() && _Owner)
        _MorphPositionScheme->resize(_Owner->getMaxSize(), _Owner->getSize());
}

void CPSConstraintMesh::hintRotateTheSame(uint32 nbConfiguration, float minAngularVelocity, float maxAngularVelocity)
{
    kvassert(nbConfiguration <= ConstraintMeshMaxNumPrerotatedModels);
    // The pre-rotation buffers hold 32 orientations.
    nbConfiguration = std::min(nbConfiguration, ConstraintMeshMaxNumPrerotatedModels);
    drawPreRotatedBases(nbConfiguration, minAngularVelocity, maxAngularVelocity, _Owner);
}

// The owner's count is still the one before the birth here, so it is the index of the new
// particle.
void CPSConstraintMesh::newElement(const CPSEmitterSnapshot &emitter)
{
    newSizeElement(emitter);
    newPlaneBasisElement(emitter);
    // The cast to unsigned keeps the remainder between 0 and the number of bases less one.
    if (!_PreRotatedBases.empty() && _Owner && _Owner->getSize() < _BasisIndexes.size())
        _BasisIndexes[_Owner->getSize()] = uint32(KVMISC::nextRandom()) % uint32(_PreRotatedBases.size());
    newColorElement(emitter);
    if (_GlobalAnimationEnabled && _RestartGlobalAnimOnNewElement && _Owner && _Owner->getOwner())
        _GlobalAnimStartDate = _Owner->getOwner()->getSystemDate();
    if (_MorphPositionScheme && _MorphPositionScheme->hasMemory())
        _MorphPositionScheme->newElement(emitter);
}

// Called while the owner still counts the dying particle. The last particle's value moves into the
// freed slot: with 5 particles, deleting 1 copies slot 4 into slot 1.
void CPSConstraintMesh::deleteElement(uint32 index)
{
    deleteSizeElement(index);
    deletePlaneBasisElement(index);
    if (!_PreRotatedBases.empty() && _Owner && _Owner->getSize() != 0 && _Owner->getSize() <= _BasisIndexes.size() &&
        index < _BasisIndexes.size())
        _BasisIndexes[index] = _BasisIndexes[_Owner->getSize() - 1];
    deleteColorElement(index);
    if (_MorphPositionScheme && _MorphPositionScheme->hasMemory())
        _MorphPositionScheme->deleteElement(index);
}

void CPSConstraintMesh::resize(uint32 size)
{
    kvassert(size < (1 << 16));
    resizeSize(size);
    resizePlaneBasis(size);
    // New slots get 0, which is a valid orientation whenever there are pre-rotated bases;
    // newElement draws the real one at birth.
    if (!_PreRotatedBases.empty())
        _BasisIndexes.resize(size, 0);
    resizeColor(size);
    if (_MorphPositionScheme && _MorphPositionScheme->hasMemory() && _Owner)
        _MorphPositionScheme->resize(size, _Owner->getSize());
}

void CPSConstraintMesh::step(PSPass pass)
{
    CPSParticle::step(pass);
}

void CPSConstraintMesh::releaseAllRef()
{
    CPSParticle::releaseAllRef();
    // A kind taken out of its system may be bound in another scene, and may outlive this one's bank.
    releaseMeshes();
    _ShapeBank = nullptr;
    touchShapes();
}

// Fields are read in the order they are written, and each version adds to the end: colours with 2,
// texture animation with 3, the list of names and the morph position with 4. Older data keeps a
// single name in front of the colours.
void CPSConstraintMesh::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(4);
    if (stream.isReading())
        releaseMeshes();
    CPSParticle::serial(stream);
    serialSizeScheme(stream);
    serialPlaneBasisScheme(stream);
    uint32 orientations = uint32(_PreRotatedBases.size());
    stream.serial(orientations);
    // The speeds are in the stream only when there are shared orientations; a read without them
    // keeps the speeds already held.
    if (orientations != 0)
        stream.serial(_MinAngularSpeed, _MaxAngularSpeed);
    if (stream.isReading())
    {
        // Checked before the count is used, because hintRotateTheSame would quietly lower a larger
        // one.
        stream.checkData(orientations <= ConstraintMeshMaxNumPrerotatedModels,
                         "a mesh particle has more shared orientations than it can spin");
        // The orientations are drawn, not stored, and so is the one of every particle the owner may hold.
        if (orientations != 0 && _Owner)
            stream.claimUnstoredBytes(uint64{_Owner->getMaxSize()} * sizeof(uint32));
        hintRotateTheSame(orientations, _MinAngularSpeed, _MaxAngularSpeed);
    }
    if (version < 4 && stream.isReading())
    {
        std::string name;
        stream.serial(name);
        _MeshShapeFileName = {name};
    }
    if (version >= 2)
    {
        serialColorScheme(stream);
        stream.serial(_ColorModulatedStages, _ForceVertexColorLighting);
    }
    if (version >= 3)
    {
        bool animated = _GlobalAnimationEnabled;
        stream.serial(animated);
        if (animated)
        {
            // Made before the loop below, which reads into all the stages. When writing, an
            // enabled animation must already have its array.
            if (stream.isReading())
                _GlobalTexAnims = std::make_unique<std::array<CStageTexAnim, IDRV_MAT_MAXTEXTURES>>();
            stream.serialClassVersion(0);
            for (CStageTexAnim &anim : *_GlobalTexAnims)
                anim.serial(stream);
        }
        if (stream.isReading())
            _GlobalAnimationEnabled = animated && _GlobalTexAnims;
        stream.serial(_RestartGlobalAnimOnNewElement);
    }
    if (version >= 4)
    {
        if (stream.isReading())
        {
            stream.serialContainer(_MeshShapeFileName);
        }
        else
        {
            std::vector<std::string> names;
            // Names are written without their directories, so a reader finds the files through its
            // own search paths.
            for (const std::string &name : _MeshShapeFileName)
                names.push_back(KVMISC::CFile::getFilename(name));
            stream.serialContainer(names);
        }
        if (stream.isReading())
            _MorphPositionScheme.reset();
        serialSchemeOrValue(stream, _MorphPositionScheme, _MorphPosition);
    }
    if (stream.isReading())
        touchShapes();
}

// A plain value, or a scheme without memory, passes. With 5 particles in an owner that can hold
// 20, a scheme with memory must keep 5 values and take 20.
void CPSConstraintMesh::checkRead(const IStream &stream) const
{
    CPSParticle::checkRead(stream);
    checkSchemeValues(stream, _MorphPositionScheme, _Owner);
}

} // namespace KV3D
