#pragma once

#include "mrm_collapse_queue.h"
#include "mrm_face_list.h"
#include "mrm_mesh_data.h"
#include "wyx/3d/mrm/mrm_settings.h"
#include "wyx/3d/mrm/mrm_sewing_mesh.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <vector>

namespace KV3D
{

/// One step down the chain of LODs: collapses the cheapest edges of a mesh, and remembers where each vertex and each
/// attribute value (a wedge) went.
class CMRMCollapser
{
public:
    /// `lod` is the rank of `mesh` in the chain, which selects the sewing meshes' collapses.
    CMRMCollapser(const CMRMMeshData &mesh, CMRMSettings::TSkinReductionMode skinReductionMode,
                  std::span<const CMRMSewingMesh> sewingMeshes, uint32 lod);

    /// Stops above `wantedFaces` when no edge is left.
    void collapseEdges(sint64 wantedFaces);

    /// Fills an empty mesh with what remains.
    void saveCoarserMesh(CMRMMeshData &coarser);

    /// After saveCoarserMesh: points the faces of the source mesh at it, in `TargetFaces`.
    void makeLODMesh(CMRMMeshLodData &source) const;

private:
    static constexpr sint32 None = -1;
    /// The collapse target of a wedge that only deleted faces use. It stays in the coarser mesh, for them to end on.
    static constexpr sint32 Unused = -2;

    /// No edge holds this number.
    static constexpr uint32 NoEntry = 0;
    /// Entries are numbered in 32 bits, which halves what a face keeps of them. A mesh whose reduction makes more
    /// entries than this is refused rather than numbered out of order.
    static constexpr uint32 MaxSequence = std::numeric_limits<uint32>::max();

    /// What the cost of an edge needs of either end.
    struct CVertexShape
    {
        /// Valid while `Stamp` is `_ShapeStamp`, which moves on with each collapse, so that a vertex is measured once
        /// for all the edges around it that are costed anew.
        float NormalSpread = 0;
        /// Valid once the vertex has been measured. As a value belongs to one vertex, only a collapse at the vertex
        /// changes its faces, their corners on it or their values there; so it is measured the first time and again
        /// for the kept end of each collapse, rather than for every vertex whose edges are costed anew.
        bool Smooth = false;
        uint32 Stamp = NeverMeasured;
    };
    static constexpr uint32 NeverMeasured = 0;

    /// What costing an edge reads of a vertex, apart from its position, in one cache line. What only a collapse reads
    /// is kept in side arrays.
    struct alignas(64) CMRMVertexBuild
    {
        /// A deleted face stays listed until this vertex takes part in a collapse.
        CMRMFaceList FaceRefs;
        CVertexShape Shape;
    };
    static_assert(sizeof(CMRMVertexBuild) == 64);

    static constexpr CMesh::CSewingLink NoSewingLink{None, 0};

    const CMesh::CSewingLink &sewingLinkOf(sint32 vertex) const
    {
        return _Sewing ? _SewingLinks[size_t(vertex)] : NoSewingLink;
    }

    /// Its values in the blend shapes are apart, in `_BlendValues`, and where it collapsed to in `_WedgeTargets`.
    struct CMRMAttributeBuild
    {
        TMRMAttribute Value;

        // During one collapse.
        /// The faces that still use the wedge afterwards.
        sint32 FaceCount = 0;
        /// Where the last deleted face that used it, if any, is in `_EdgeFaces`.
        sint32 SourceEdgeFace = None;
    };

    /// A face is this, its corners' vertices in `_FaceVertices`, their wedges in `_FaceWedges`, and its material and
    /// whether it is deleted in arrays of their own: the walks around a vertex read little memory, and the larger
    /// meshes stay closer to the cache.
    struct CMRMFaceBuild
    {
        /// The `Sequence` of each edge's live entry, or NoEntry for an edge that can never be collapsed.
        std::array<uint32, 3> Entries{NoEntry, NoEntry, NoEntry};
    };

    CMRMEdgeKey getEdge(sint32 face, uint32 edge) const
    {
        const std::array<sint32, 3> &corners = _FaceVertices[face];
        return {corners[edge], corners[(edge + 1) % 3]};
    }

    /// The first corner of `face` on `vertex`, or None.
    sint32 cornerOn(sint32 face, sint32 vertex) const
    {
        const std::array<sint32, 3> &corners = _FaceVertices[face];
        const auto *found = std::ranges::find(corners, vertex);
        return found == corners.end() ? None : sint32(found - corners.begin());
    }
    bool hasCorner(sint32 face, sint32 vertex) const { return cornerOn(face, vertex) != None; }

    const sint32 &wedgeAt(sint32 face, sint32 corner, sint32 attribute) const
    {
        return _FaceWedges[(size_t(face) * 3 + size_t(corner)) * size_t(_NumAttributes) + size_t(attribute)];
    }
    sint32 &wedgeAt(sint32 face, sint32 corner, sint32 attribute)
    {
        return _FaceWedges[(size_t(face) * 3 + size_t(corner)) * size_t(_NumAttributes) + size_t(attribute)];
    }

    /// The index of the attribute's value at `vertex`, or None when the face has no corner there.
    sint32 getWedge(sint32 face, sint32 attribute, sint32 vertex) const
    {
        const sint32 corner = cornerOn(face, vertex);
        return corner == None ? None : wedgeAt(face, corner, attribute);
    }

    // mrm_collapser.cpp
    /// Whether no cost can be NaN, which a position that is not finite, or far out, could make.
    static bool costsAreOrdered(std::span<const CVector> positions);
    void loadWorkingMesh(const CMRMMeshData &mesh);
    void saveCoarserVertices(CMRMMeshData &coarser);
    void saveCoarserWedges(sint32 attribute, CMRMMeshData &coarser);
    /// Adds the face on which one with these corners ends up; `attributes` holds each corner's values in turn.
    void appendCoarserFace(const std::array<sint32, 3> &vertices, const sint32 *attributes, CMRMFaces &coarser) const;
    sint32 resolveCollapsedVertex(sint32 vertex) const;
    sint32 resolveCollapsedWedge(sint32 attribute, sint32 wedge) const;

    // mrm_collapser_cost.cpp
    float computeCollapseCost(const CMRMEdgeKey &edge);
    const CVertexShape &shapeOf(sint32 vertex)
    {
        CVertexShape &shape = _TmpVertices[size_t(vertex)].Shape;
        if (shape.Stamp != _ShapeStamp)
            measureShape(vertex, shape);
        return shape;
    }
    void measureShape(sint32 vertex, CVertexShape &shape) const;
    float applySewingCost(const CMRMEdgeKey &edge, float cost) const;
    float chooseInterpolation(const CMRMEdgeKey &edge);
    float computeNormalSpread(sint32 vertex) const;
    bool isVertexWedgeUniform(sint32 vertex) const;
    bool isVertexMaterialUniform(sint32 vertex) const;
    bool isVertexSmooth(sint32 vertex) const;
    bool isVertexInterior(sint32 vertex);
    bool isEdgeUniform(const CMRMEdgeKey &edge) const;
    bool touchesIsolatedFace(const CMRMEdgeKey &edge) const;

    // mrm_collapser_edges.cpp
    void insertFaceEdges(sint32 face);
    void refreshFaceEdges(sint32 face);
    void removeFaceEdge(sint32 face, uint32 edge);
    void pushEdgeEntry(sint32 face, uint32 edge);
    /// Drops the dead entries on top, and says whether a live one is left.
    bool dropDeadEntries();
    void compactQueue();
    /// Asks for the records and positions of the vertices around the edge, which its collapse reads last, when it
    /// costs their edges anew, and for the wedges at the corners of the faces around its ends, which it reads as soon
    /// as it merges their values. Inlined, as the compiler sees no effect in a call that only asks for lines, and would
    /// drop it.
    [[gnu::always_inline]] void prefetchRing(const CMRMEdgeKey &edge) const;
    /// Asks for the records of the values at both ends of the edge on `side` of `face`, which merging the ends reads
    /// first. Inlined, as `prefetchRing`.
    [[gnu::always_inline]] void prefetchEndWedges(sint32 face, uint32 side) const;
    /// Returns the number of faces deleted.
    sint32 collapseEdge(const CMRMEdgeKey &edge);
    void mergeVertices(const CMRMEdgeKey &edge, float t);
    void gatherFaces(const CMRMEdgeKey &edge);
    void interpolateWedges(sint32 attribute, const CMRMEdgeKey &edge, float t);
    void countWedgeUses(sint32 attribute, const CMRMEdgeKey &edge);
    void mergeWedges(sint32 attribute, const CMRMEdgeKey &edge);
    bool faceWedgesStillShared(sint32 face, sint32 attribute, const CMRMEdgeKey &edge) const;
    void deleteEdgeFaces(const CMRMEdgeKey &edge);
    void reconnectNeighbours(const CMRMEdgeKey &edge);

    CMRMSettings::TSkinReductionMode _SkinReductionMode;
    std::span<const CMRMSewingMesh> _SewingMeshList;
    uint32 _CurrentLod;
    bool _Skinned;
    bool _Sewing;
    sint32 _NumAttributes;
    size_t _NumBlendShapes;

    std::vector<CMRMVertexBuild> _TmpVertices;
    /// For each vertex: the one it collapsed to, or None. Apart from the vertices, as only a collapse and the saving
    /// of the coarser mesh read it.
    std::vector<sint32> _VertexTargets;
    std::vector<CVector> _Positions;
    /// One for each vertex of a mesh that is sewn, else none.
    std::vector<CMesh::CSewingLink> _SewingLinks;
    /// `_NumBlendShapes` for each vertex.
    std::vector<CVector> _BlendPositions;
    /// One for each vertex of a skin, else none.
    std::vector<CMesh::CSkinWeight> _Skins;
    TPerAttribute<std::vector<CMRMAttributeBuild>> _TmpAttributes;
    /// `_NumBlendShapes` for each wedge.
    TPerAttribute<std::vector<TMRMAttribute>> _BlendValues;
    /// For each wedge: the one it collapsed to, None, or Unused. Apart from the wedges, as each collapse resolves every
    /// corner of the faces around the edge, most of whose wedges it reads nothing else of.
    TPerAttribute<std::vector<sint32>> _WedgeTargets;
    std::vector<CMRMFaceBuild> _TmpFaces;
    std::vector<sint32> _FaceMaterials;
    /// Whether all faces have one material, as most meshes do: then no vertex needs the materials of its faces read.
    bool _OneMaterial = true;
    std::vector<uint8> _FaceDeleted;
    /// After saveCoarserMesh: where each vertex and each wedge ends up in the coarser mesh.
    std::vector<sint32> _CoarserVertices;
    TPerAttribute<std::vector<sint32>> _CoarserWedges;
    std::vector<std::array<sint32, 3>> _FaceVertices;
    /// `_NumAttributes` for each corner of each face.
    std::vector<sint32> _FaceWedges;
    /// An entry is live while its edge still holds its `Sequence`. It dies in place when its edge is removed or
    /// costed anew, and stays until it reaches the top, the queue is compacted, or, set aside, the heap is refilled.
    CMRMCollapseQueue _CollapseQueue;
    uint32 _LastSequence = NoEntry;
    /// By `Sequence`: whether the entry is dead. The queue is checked against this small array rather than against
    /// the faces, which the entries that leave the queue visit in no order.
    std::vector<bool> _DeadEntries{true};
    /// By `Sequence`: the face whose edge the entry is for. Which edge it is, that face's `Entries` say while the
    /// entry is live.
    std::vector<sint32> _EntryFaces{None};
    uint32 _ShapeStamp = NeverMeasured + 1;
    size_t _LiveEntries = 0;

    // During one collapse.
    /// The faces around either end of the edge.
    std::vector<sint32> _Neighbours;
    /// Those among them that have both ends.
    std::vector<sint32> _EdgeFaces;
    /// For each of `_EdgeFaces`: one attribute, interpolated along the collapsed edge, and then `_NumBlendShapes`
    /// values of it for each.
    std::vector<TMRMAttribute> _MergedValues;
    std::vector<TMRMAttribute> _MergedBlendValues;
    /// The wedges of one attribute at either end.
    std::vector<sint32> _EdgeWedges;
    /// The other ends of the edges around one vertex.
    std::vector<sint32> _FarEnds;
};

} // namespace KV3D
