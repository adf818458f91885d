/*
 * Builds a shadow skin from one LOD of a skinned geometry. The LOD is flattened to plain
 * triangles, its wedges are welded by position and heaviest bone, and the triangles are renumbered
 * to the welded vertices before they are reordered and stored. Each shadow vertex therefore
 * follows a single bone.
 */
#include "shadow_geometry.h"

#include "wyx/3d/mesh/stripifier.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

using namespace KV3D;

namespace
{

// Treats the face count as growing evenly from LOD to LOD and rounds to the nearest. With 100 to
// 1100 faces over 11 LODs, a ratio of 0.6 wants 660 faces: 560 / 1000 * 10 + 0.5 = 6.1, so LOD 6.
uint32 chooseLod(const CProgressiveGeom &geometry, float faceRatio, sint32 maxFaces)
{
    const auto fewest = float(geometry.getLevelDetail().MinFaceCount);
    const auto most = float(geometry.getLevelDetail().MaxFaceCount);
    // Equal counts would divide by zero below.
    if (most == fewest)
        return 0;

    const float wanted = std::min(most * faceRatio, float(maxFaces));
    const auto finest = float(geometry.getNumLods() - 1);
    // A wish below the coarsest LOD gives a negative number, which must be clamped before the cast
    // to unsigned.
    return uint32(std::clamp(std::floor((wanted - fewest) / (most - fewest) * finest + 0.5f), 0.f, finest));
}

/// The first of the heaviest.
uint32 findHeaviestBone(const CMesh::CSkinWeight &skin)
{
    uint32 bone = 0;
    float heaviest = 0;
    // The first zero weight ends the search. Weights of 0.4, 0.4 and 0.2 pick the bone of slot 0,
    // and a skin without weights gives bone 0.
    for (size_t slot = 0; slot < skin.Weights.size() && skin.Weights[slot] != 0; ++slot)
    {
        if (skin.Weights[slot] > heaviest)
        {
            heaviest = skin.Weights[slot];
            bone = skin.MatrixId[slot];
        }
    }
    return bone;
}

/// Makes one shadow vertex of all the wedges that share a position and a bone. Returns the one that each wedge became.
std::vector<uint32> weldWedges(const CProgressiveGeom &geometry, const std::vector<uint32> &wedges,
                               std::vector<CShadowSkinVertex> &vertices)
{
    std::map<std::pair<uint32, CVector>, uint32> known;
    std::vector<uint32> shadowOf;
    for (const uint32 wedge : wedges)
    {
        const CShadowSkinVertex vertex{geometry.getBindPosition(wedge),
                                       findHeaviestBone(geometry.getSkinWeight(wedge))};
        // For a new key, the current size is the index that push_back is about to fill; a known
        // key keeps its old one. Wedges A, B, A thus give 0, 1, 0.
        const auto [entry, isNew] = known.try_emplace({vertex.MatrixId, vertex.Vertex}, uint32(vertices.size()));
        if (isNew)
            vertices.push_back(vertex);
        shadowOf.push_back(entry->second);
    }
    return shadowOf;
}

std::vector<uint32> orderForVertexCache(const std::vector<uint32> &triangles)
{
    CIndexBuffer buffer;
    buffer.setIndexes(triangles);
    CStripifier::optimizeTriangles(buffer, buffer);
    return buffer.getIndexes();
}

} // namespace

void computeShadowGeometry(CProgressiveGeom &geometry, float faceRatio, sint32 maxFaces)
{
    // The shadow has the shape of the LOD chosen, not that of the one below, which its geomorphs lead back to.
    const CProgressiveGeom::CLod &lod = geometry.getLods()[chooseLod(geometry, faceRatio, maxFaces)];
    auto [wedges, triangles] = lod.getPlainTriangles(&CMRMGeomorph::From);

    std::vector<CShadowSkinVertex> vertices;
    const std::vector<uint32> shadowOf = weldWedges(geometry, wedges, vertices);
    // Until this loop the triangles index the list of wedges, and afterwards the welded vertices
    // that are stored with them.
    for (uint32 &index : triangles)
        index = shadowOf[index];
    geometry.setShadowSkin(vertices, orderForVertexCache(triangles));
}
