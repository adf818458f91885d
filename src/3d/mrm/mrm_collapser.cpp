/*
 * Simplifies one LOD into the next coarser one. The constructor copies the mesh into working
 * arrays and queues the edges of its faces. Merged vertices and wedges keep their places in these
 * arrays and hold the index they went to, while dropped faces are flagged. `saveCoarserMesh` then
 * packs what survives and records the new index of each old vertex and wedge, and `makeLODMesh`
 * reads those tables, so it has to run afterwards.
 */
#include "mrm_collapser.h"

#include <algorithm>
#include <cmath>

namespace KV3D
{

// The sewing meshes are only viewed through a span, so they must outlive the collapser. The flags
// and counts are set in the initialisers because `loadWorkingMesh` depends on them, and the queue
// must know from its creation whether it may hold entries aside.
CMRMCollapser::CMRMCollapser(const CMRMMeshData &mesh, CMRMSettings::TSkinReductionMode skinReductionMode,
                             std::span<const CMRMSewingMesh> sewingMeshes, uint32 lod)
    : _SkinReductionMode(skinReductionMode), _SewingMeshList(sewingMeshes), _CurrentLod(lod),
      _Skinned(!mesh.SkinWeights.empty()), _Sewing(!mesh.SewingLinks.empty()), _NumAttributes(mesh.Faces.NumAttributes),
      _NumBlendShapes(mesh.BlendShapes.size()), _CollapseQueue(costsAreOrdered(mesh.Vertices))
{
    loadWorkingMesh(mesh);
    // A face's edges are costed about twice each; room for that from the start spares copying these as they grow.
    const size_t expectedEntries = 8 * _TmpFaces.size() + 1;
    // For 1000 faces this is room for 8001 entries; the arrays can still grow past it.
    _CollapseQueue.reserve(expectedEntries);
    _DeadEntries.reserve(expectedEntries);
    _EntryFaces.reserve(expectedEntries);
    for (sint32 face = 0; face < sint32(_TmpFaces.size()); ++face)
        insertFaceEdges(face);
}

bool CMRMCollapser::costsAreOrdered(std::span<const CVector> positions)
{
    // Within this, an edge's length and a face's cross product stay far from overflowing, and a cross product that is
    // not null normalises to a finite normal, so no cost is NaN. A collapse puts the kept vertex at either end or
    // halfway, so the positions stay within it.
    constexpr float MaxCoordinate = 1e9f;
    // A NaN coordinate fails the comparison just as an infinite one does. One such vertex is
    // enough to put the queue in the mode where every entry goes into the heap; a mesh without
    // vertices counts as ordered.
    return std::ranges::all_of(positions,
                               [](const CVector &position)
                               {
                                   return std::abs(position.x) <= MaxCoordinate &&
                                          std::abs(position.y) <= MaxCoordinate &&
                                          std::abs(position.z) <= MaxCoordinate;
                               });
}

// Copies everything that collapsing changes, so the source mesh keeps its own faces and indices,
// which `makeLODMesh` needs later.
void CMRMCollapser::loadWorkingMesh(const CMRMMeshData &mesh)
{
    _TmpVertices.resize(mesh.Vertices.size());
    _VertexTargets.assign(mesh.Vertices.size(), None);
    _Positions = mesh.Vertices;
    if (_Skinned)
        _Skins = mesh.SkinWeights;
    if (_Sewing)
        _SewingLinks = mesh.SewingLinks;
    // Grouped by vertex, not by shape: with 3 shapes, shape 2 of vertex 5 is at 5 * 3 + 2 = 17.
    // `saveCoarserVertices` reads with the same formula.
    _BlendPositions.reserve(_NumBlendShapes * mesh.Vertices.size());
    for (size_t index = 0; index < _TmpVertices.size(); ++index)
        for (const CMRMBlendShapeData &shape : mesh.BlendShapes)
            _BlendPositions.push_back(shape.Vertices[index]);

    for (sint32 attribute = 0; attribute < _NumAttributes; ++attribute)
    {
        std::vector<CMRMAttributeBuild> &wedges = _TmpAttributes[attribute];
        wedges.resize(mesh.Attributes[attribute].size());
        _WedgeTargets[attribute].assign(wedges.size(), None);
        // Laid out like `_BlendPositions`, with the wedge in place of the vertex.
        _BlendValues[attribute].reserve(_NumBlendShapes * wedges.size());
        for (size_t index = 0; index < wedges.size(); ++index)
        {
            wedges[index].Value = mesh.Attributes[attribute][index];
            for (const CMRMBlendShapeData &shape : mesh.BlendShapes)
                _BlendValues[attribute].push_back(shape.Attributes[attribute][index]);
        }
    }

    _FaceVertices = mesh.Faces.Vertices;
    _FaceWedges = mesh.Faces.Attributes;
    _FaceMaterials = mesh.Faces.Materials;
    // No two neighbouring faces differ in material, so all have the same one. Also true of a mesh
    // without faces.
    _OneMaterial = std::ranges::adjacent_find(_FaceMaterials, std::ranges::not_equal_to{}) == _FaceMaterials.end();
    _FaceDeleted.assign(mesh.Faces.size(), false);
    _TmpFaces.resize(mesh.Faces.size());

    // Sized first, so that the lists are allocated in the order of their vertices, once each.
    std::vector<uint32> numFaceRefs(_TmpVertices.size());
    // A face that names a vertex twice counts twice, just as it is added twice to the list below.
    for (const std::array<sint32, 3> &corners : _FaceVertices)
        for (const sint32 vertex : corners)
            ++numFaceRefs[size_t(vertex)];
    // Most lists fit in their records; the others are the only records that need reading here.
    for (size_t vertex = 0; vertex < _TmpVertices.size(); ++vertex)
        if (numFaceRefs[vertex] > CMRMFaceList::InlineCapacity)
            _TmpVertices[vertex].FaceRefs.reserve(numFaceRefs[vertex]);
    for (size_t face = 0; face < mesh.Faces.size(); ++face)
        for (const sint32 vertex : _FaceVertices[face])
            _TmpVertices[vertex].FaceRefs.push_back(sint32(face));
}

// `coarser` must come in empty: new indices are taken from the sizes of its arrays, and its faces
// are appended. Vertices and wedges go first, as the faces are written through the tables that
// they fill.
void CMRMCollapser::saveCoarserMesh(CMRMMeshData &coarser)
{
    // Done before the vertices and wedges, which append to the shapes by index.
    coarser.BlendShapes.resize(_NumBlendShapes);
    saveCoarserVertices(coarser);
    for (sint32 attribute = 0; attribute < _NumAttributes; ++attribute)
        saveCoarserWedges(attribute, coarser);

    CMRMFaces &faces = coarser.Faces;
    faces.NumAttributes = _NumAttributes;
    const auto numFaces = size_t(std::ranges::count(_FaceDeleted, false));
    faces.Vertices.reserve(numFaces);
    faces.Attributes.reserve(3 * numFaces * size_t(_NumAttributes));
    faces.Materials.reserve(numFaces);
    for (sint32 face = 0; face < sint32(_TmpFaces.size()); ++face)
    {
        if (_FaceDeleted[face])
            continue;
        // Each face owns 3 * `_NumAttributes` wedge indices in a row, so with 2 attributes those
        // of face 4 start at 24.
        appendCoarserFace(_FaceVertices[face], _FaceWedges.data() + size_t(face) * 3 * size_t(_NumAttributes), faces);
        faces.Materials.push_back(_FaceMaterials[face]);
    }
}

// Numbers the survivors in a first pass and gives merged vertices the number of their survivor in
// a second. If vertex 1 of four went into 3, then 0, 2 and 3 become 0, 1 and 2, and vertex 1 also
// becomes 2. One pass would not do, as a vertex can merge into one with a higher index that has no
// number yet.
void CMRMCollapser::saveCoarserVertices(CMRMMeshData &coarser)
{
    _CoarserVertices.assign(_TmpVertices.size(), None);
    for (size_t index = 0; index < _TmpVertices.size(); ++index)
    {
        if (_VertexTargets[index] != None)
            continue;
        _CoarserVertices[index] = sint32(coarser.Vertices.size());
        coarser.Vertices.push_back(_Positions[index]);
        for (size_t shape = 0; shape < _NumBlendShapes; ++shape)
            coarser.BlendShapes[shape].Vertices.push_back(_BlendPositions[index * _NumBlendShapes + shape]);
        if (_Skinned)
            coarser.SkinWeights.push_back(_Skins[index]);
        if (_Sewing)
            coarser.SewingLinks.push_back(_SewingLinks[index]);
    }
    // Chains are followed to their end, which is a survivor and so was numbered above.
    for (size_t index = 0; index < _TmpVertices.size(); ++index)
        if (_CoarserVertices[index] == None)
            _CoarserVertices[index] = _CoarserVertices[size_t(resolveCollapsedVertex(sint32(index)))];
}

// Works as `saveCoarserVertices` does, but with separate numbering for each attribute: the same
// wedge index means different things in two attributes.
void CMRMCollapser::saveCoarserWedges(sint32 attribute, CMRMMeshData &coarser)
{
    const std::vector<CMRMAttributeBuild> &wedges = _TmpAttributes[attribute];
    std::vector<sint32> &coarserWedges = _CoarserWedges[attribute];
    coarserWedges.assign(wedges.size(), None);
    for (size_t index = 0; index < wedges.size(); ++index)
    {
        // A target of zero or more means merged; a wedge with any negative mark is kept.
        if (_WedgeTargets[attribute][index] >= 0)
            continue;
        coarserWedges[index] = sint32(coarser.Attributes[attribute].size());
        coarser.Attributes[attribute].push_back(wedges[index].Value);
        for (size_t shape = 0; shape < _NumBlendShapes; ++shape)
            coarser.BlendShapes[shape].Attributes[attribute].push_back(
                _BlendValues[attribute][index * _NumBlendShapes + shape]);
    }
    for (size_t index = 0; index < wedges.size(); ++index)
        if (coarserWedges[index] == None)
            coarserWedges[index] = coarserWedges[size_t(resolveCollapsedWedge(attribute, sint32(index)))];
}

// Writes the faces of `source` again with the indices of the coarser mesh. Faces dropped by the
// collapses are kept here, so target face n belongs to face n of `source`. `source` must be the
// mesh that the constructor loaded, as the tables are indexed by its vertices and wedges.
void CMRMCollapser::makeLODMesh(CMRMMeshLodData &source) const
{
    CMRMFaces &targets = source.TargetFaces;
    targets.NumAttributes = _NumAttributes;
    targets.Vertices.reserve(source.Faces.size());
    targets.Attributes.reserve(source.Faces.Attributes.size());
    for (size_t face = 0; face < source.Faces.size(); ++face)
        appendCoarserFace(source.Faces.Vertices[face], source.Faces.attributesOf(face, 0), targets);
}

// `attributes` points to the wedges of the first corner, followed by those of the other two.
void CMRMCollapser::appendCoarserFace(const std::array<sint32, 3> &vertices, const sint32 *attributes,
                                      CMRMFaces &coarser) const
{
    coarser.Vertices.push_back({_CoarserVertices[size_t(vertices[0])], _CoarserVertices[size_t(vertices[1])],
                                _CoarserVertices[size_t(vertices[2])]});
    // The pointer advances with the inner loop, so the order is all attributes of corner 0, then
    // of corner 1, then of corner 2, as in the source.
    for (sint32 corner = 0; corner < 3; ++corner)
        for (sint32 attribute = 0; attribute < _NumAttributes; ++attribute, ++attributes)
            coarser.Attributes.push_back(_CoarserWedges[attribute][size_t(*attributes)]);
}

// With 7 merged into 4 and 4 into 2, both 7 and 4 give 2, and 2 gives itself. The targets must not
// form a cycle, or the loop would not end.
sint32 CMRMCollapser::resolveCollapsedVertex(sint32 vertex) const
{
    while (_VertexTargets[size_t(vertex)] >= 0)
        vertex = _VertexTargets[size_t(vertex)];
    return vertex;
}

// The same walk within one attribute, whose wedges merge independently of the vertex targets.
sint32 CMRMCollapser::resolveCollapsedWedge(sint32 attribute, sint32 wedge) const
{
    const std::vector<sint32> &targets = _WedgeTargets[attribute];
    while (targets[size_t(wedge)] >= 0)
        wedge = targets[size_t(wedge)];
    return wedge;
}

} // namespace KV3D
