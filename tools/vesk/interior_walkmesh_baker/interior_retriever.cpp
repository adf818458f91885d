/*
 * Runs the whole bake of one interior, from a raw collision mesh to a filled retriever. The faces
 * are linked first, since both the outline and the surfaces are found by walking from face to
 * face. The mesh is moved before anything is taken from it, so that outline, surfaces, chains and
 * heights share one frame. The doors are tied to chains and the box is measured last, from what
 * the retriever then holds.
 */
#include "vesk/interior_walkmesh_baker/interior_retriever.h"

#include "vesk/interior_walkmesh_baker/collision_mesh.h"
#include "vesk/interior_walkmesh_baker/exterior_mesh.h"
#include "vesk/interior_walkmesh_baker/interior_surfaces.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/vesk/boxes.h"
#include "wyx/vesk/local_retriever.h"

#include <algorithm>
#include <cmath>

namespace KVVESK
{

namespace
{

// Only warns: the flipped face stays in the mesh and the bake goes on.
void warnOfFlippedFaces(const CCollisionMesh &mesh)
{
    for (uint32 face = 0; face < mesh.Faces.size(); ++face)
    {
        if (mesh.getNormal(face).z < 0)
            kvwarning("Face %d in cmb (%s) has negative normal! -- face is flipped", face,
                      mesh.Faces[face].isExterior() ? "exterior" : "interior");
    }
}

/// Compressed points wrap, so such a floor ends up somewhere else.
void warnOfFarFloors(const CCollisionMesh &mesh)
{
    constexpr float Range = CCompressedPoint::Range;
    const auto isFar = [&](uint32 vertex)
    { return std::abs(mesh.Vertices[vertex].x) >= Range || std::abs(mesh.Vertices[vertex].y) >= Range; };
    const auto isFarFloor = [&](const CCollisionMeshFace &face)
    { return !face.isExterior() && std::ranges::any_of(face.Vertex, isFar); };

    if (std::ranges::any_of(mesh.Faces, isFarFloor))
        kvwarning("The floors reach %g m or more from the centre of the mesh: their borders will be wrong", Range);
}

// Both passes run before the issues are looked at, so one run reports the problems of both. Any
// issue ends the bake, because the later walks rely on the links.
void linkFaces(CCollisionMesh &mesh)
{
    std::vector<std::string> issues;
    mesh.link(false, issues);
    mesh.link(true, issues);
    if (issues.empty())
        return;

    kvwarning("Edge issues reported !!");
    for (const std::string &issue : issues)
        kvwarning("%s", issue.c_str());
    constexpr const char *Message = "Can't continue.";
    kverror("%s", Message);
    throw KVMISC::Exception(Message);
}

// The outline and the chain vertices set the extent in x and y; the height is replaced by
// AnyHeight. The chain points are unpacked first, so the box covers them where compression has put
// them.
CAxisBox computeBox(const CLocalRetriever &retriever)
{
    CPointBounds bounds;
    for (const COuterEdge &edge : retriever.getOuterEdgeMesh().getEdges())
        bounds.add(edge.Start);
    for (const CSubChain &subChain : retriever.getSubChains())
        for (const CCompressedPoint vertex : subChain.Vertices)
            bounds.add(vertex.unpack3f());
    return makeBox(bounds.getBox().getCenter(), CVec2(bounds.getBox().getHalfSize()).toVector(AnyHeight));
}

} // namespace

void computeRetriever(CCollisionMesh &mesh, CLocalRetriever &retriever, CVector &translation, bool center)
{
    retriever.setType(CLocalRetriever::Interior);
    if (center)
    {
        // Rounded up to whole metres: (-12.4, 7.2) gives (-12, 8). The height is not moved.
        // Without `center`, the caller's translation is used as it came.
        const CVector exact = mesh.computeTrivialTranslation();
        translation = {std::ceil(exact.x), std::ceil(exact.y), 0};
    }

    warnOfFlippedFaces(mesh);
    linkFaces(mesh);
    mesh.translate(translation);
    // Has to follow the move, since the limit applies to the moved coordinates.
    warnOfFarFloors(mesh);

    COuterEdgeMesh outline;
    buildExteriorMesh(mesh, outline);
    retriever.setOuterEdgeMesh(std::move(outline));
    buildSurfaces(mesh, retriever);
    buildInteriorFaces(mesh, retriever);

    retriever.computeLoopsAndTips();
    retriever.collectBorderChains();
    retriever.updateChainIds();
    retriever.buildCollisionChainGrid();

    // The links copy chain and surface numbers out of the retriever, so they are made after the
    // steps that work on the chains.
    linkExteriorToInterior(retriever);
    retriever.setBox(computeBox(retriever));
}

} // namespace KVVESK
