/*
 * Turns a mesh description into a progressive mesh. `compileMRM` checks its input, builds a base
 * mesh whose corners share attribute values, simplifies that into a chain of LODs, and merges the
 * chain into one array of wedges. Each step works on the result of the one before. The output is
 * first written after the last check, so an exception from these checks leaves it as it was.
 */
#include "wyx/3d/mrm/mrm_builder.h"

#include "mrm_build_steps.h"
#include "mrm_collapser.h"
#include "wyx/3d/mrm/mrm_skin_weights.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>
#include <cmath>

using KVMISC::Exception;

namespace KV3D
{

namespace
{

constexpr size_t MinLodFaces = 4;

void checkSettings(const CMRMSettings &params)
{
    // `buildAllLods` divides by the divisor and takes the last element of a chain of `NumLods`, so
    // neither may be zero.
    if (params.NumLods == 0 || params.Divisor == 0)
        throw Exception("A progressive mesh needs at least one LOD and a divisor of at least 1");
    // Past an infinite distance, no level is a number.
    if (!std::isfinite(params.DistanceFinest) || !std::isfinite(params.DistanceMiddle) ||
        !std::isfinite(params.DistanceCoarsest))
        throw Exception("The distances of a progressive mesh must be finite");
    kvassertAs(params.DistanceFinest >= 0, "params.DistanceFinest>=0");
    kvassert(params.DistanceMiddle > params.DistanceFinest);
    kvassert(params.DistanceCoarsest > params.DistanceMiddle);
}

/// None when the description does not say which vertices lie on its interfaces.
std::vector<CMRMSewingMesh> buildMRMSewingMeshes(const CMesh::CMeshBuildData &mesh, const CMRMSettings &params)
{
    // Links are matched to vertices by index, so there must be one for each vertex.
    if (mesh.SewingInterfaces.empty() || mesh.SewingInterfaceLinks.size() != mesh.Vertices.size())
        return {};
    for (const CMesh::CSewingLink &link : mesh.SewingInterfaceLinks)
        if (link.InterfaceIndex >= sint32(mesh.SewingInterfaces.size()))
            throw Exception("A vertex lies on sewing interface %d, which does not exist", link.InterfaceIndex);

    std::vector<CMRMSewingMesh> sewingMeshes(mesh.SewingInterfaces.size());
    // Takes the LOD count and divisor of the mesh itself, so that the interfaces are reduced in
    // step with it.
    for (size_t index = 0; index < sewingMeshes.size(); ++index)
        sewingMeshes[index].build(mesh.SewingInterfaces[index], params.NumLods, params.Divisor);
    return sewingMeshes;
}

void normalizeBaseMeshSkin(CMRMMeshData &baseMesh)
{
    for (CMesh::CSkinWeight &skin : baseMesh.SkinWeights)
        skin = renormalizeSkinWeight(skin);
}

/// Coarsest first. The face counts fall in a straight line.
std::vector<CMRMMeshLodData> buildAllLods(CMRMMeshData baseMesh, const CMRMSettings &params,
                                          std::span<const CMRMSewingMesh> sewingMeshes)
{
    const auto baseFaces = sint64(baseMesh.Faces.size());
    // With 1000 faces, a divisor of 10 and 5 LODs, this is 100, and the loop asks for 775, 550,
    // 325 and 100 faces in turn.
    const auto minFaces = sint64(std::max(baseMesh.Faces.size() / params.Divisor, MinLodFaces));

    std::vector<CMRMMeshLodData> chain(params.NumLods);
    static_cast<CMRMMeshData &>(chain.back()) = std::move(baseMesh);
    // With a single LOD the loop does not run, which also keeps `NumLods - 1` from being a zero
    // divisor.
    for (uint32 lod = params.NumLods - 1; lod > 0; --lod)
    {
        const sint64 wantedFaces = (baseFaces - minFaces) * (lod - 1) / (params.NumLods - 1) + minFaces;
        CMRMCollapser collapser(chain[lod], params.SkinReductionMode, sewingMeshes, lod);
        // A base mesh of fewer than four faces makes the slope negative, hence the signed
        // arithmetic: 2 faces and 3 LODs give 3 at first, raised to 4 here.
        collapser.collapseEdges(std::max(wantedFaces, sint64{MinLodFaces}));
        collapser.saveCoarserMesh(chain[lod - 1]);
        // Uses the index tables that `saveCoarserMesh` has just filled, so it must come second.
        // The coarsest LOD never gets target faces.
        collapser.makeLODMesh(chain[lod]);
    }
    return chain;
}

} // namespace

void CMRMBuilder::compileMRM(const CMesh::CMeshBuildData &mesh,
                             std::span<const CMesh::CMeshBuildData *const> blendShapes, const CMRMSettings &params,
                             CMRMBuildData &meshBuildMRM, uint32 numMaxMaterial)
{
    checkSettings(params);
    mesh.checkFaces(numMaxMaterial);

    const std::vector<CMRMSewingMesh> sewingMeshes = buildMRMSewingMeshes(mesh, params);
    const TAttributeValues values = listAttributeValues(mesh.VertexFlags);
    CMRMMeshData baseMesh = buildMrmBaseMesh(mesh, values, !sewingMeshes.empty());
    // The shapes are stored by the wedge indices of the base mesh's faces, so those must exist by
    // now.
    buildBlendShapes(baseMesh, blendShapes, values);
    normalizeBaseMeshSkin(baseMesh);

    const std::vector<CMRMMeshLodData> chain = buildAllLods(std::move(baseMesh), params, sewingMeshes);
    const CMRMMeshFinal finalMRM = buildFinalMRM(chain);
    // The number of wedges is known only once the LODs are merged, so this cannot be checked
    // earlier.
    if (finalMRM.AllWedges.size() > MaxWedges)
        throw Exception("The progressive mesh needs %zu vertices, and can have %u", finalMRM.AllWedges.size(),
                        MaxWedges);

    buildMeshBuildMrm(finalMRM, meshBuildMRM, values, mesh);
    meshBuildMRM.DistanceFinest = params.DistanceFinest;
    meshBuildMRM.DistanceMiddle = params.DistanceMiddle;
    meshBuildMRM.DistanceCoarsest = params.DistanceCoarsest;
}

} // namespace KV3D
