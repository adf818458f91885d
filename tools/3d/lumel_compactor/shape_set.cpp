/*
 * Loads the mesh shapes of a folder, holds them for the whole run and keeps their light map
 * references in step with the merges. For a move, applyMove() lets moveLightmap() rename the
 * textures of each mesh that uses the source and remap its second texture coordinates, then
 * serializes the changed mesh into a pending file. Nothing reaches the disk until writeAside(),
 * and the caller closes the files. As the meshes stay changed in memory, a later move builds on
 * the earlier ones.
 */
#include "shape_set.h"

#include "lightmap_names.h"
#include "messages.h"
#include "wyx/3d/mesh/mesh_geom.h"
#include "wyx/3d/mesh/mesh_multi_lod.h"
#include "wyx/3d/mrm/mesh_mrm.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/3d/texture/texture_file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/text/string_utils.h"

using namespace KV3D;
using namespace KVMISC;

namespace
{

/// Calls `visit` with the index of a material and each of its light maps that is a file.
template <class TVisitor>
void forEachLightmapFile(const CMeshBase &mesh, TVisitor visit)
{
    for (uint32 index = 0; index < mesh.getNbMaterial(); ++index)
    {
        const CMaterial &material = mesh.getMaterial(index);
        // Layers are read up to the first empty one, and a material with another shader has none
        // to visit.
        for (uint32 layer = 0; material.getShader() == CMaterial::LightMap && material.getLightMap(layer); ++layer)
        {
            if (auto *texture = dynamic_cast<CTextureFile *>(material.getLightMap(layer)))
                visit(index, *texture);
        }
    }
}

/// Nothing for a kind of mesh that cannot have light-map coordinates.
std::optional<std::vector<IMeshGeom *>> listGeometries(CMeshBase &mesh)
{
    if (auto *plain = dynamic_cast<CMesh *>(&mesh))
        return std::vector<IMeshGeom *>{&plain->getMeshGeom()};
    if (auto *progressive = dynamic_cast<CMeshMRM *>(&mesh))
        return std::vector<IMeshGeom *>{&progressive->getMeshGeom()};
    auto *multiLod = dynamic_cast<CMeshMultiLod *>(&mesh);
    if (!multiLod)
        return std::nullopt;

    std::vector<IMeshGeom *> geometries;
    for (uint32 slot = 0; slot < multiLod->getNumSlotMesh(); ++slot)
        geometries.push_back(multiLod->getMeshGeom(slot));
    return geometries;
}

// A vertex shared by several triangles or passes turns up many times in the indexes. Flags make
// sure that remapVertices() moves it once; a second time would scale its coordinates again.
std::vector<bool> markMeshGeomVertices(const CMeshGeom &geometry, const std::set<uint32> &materials)
{
    std::vector<bool> marked(geometry.getVertexBuffer().getNumVertices());
    geometry.forEachPass(
        [&](const CMesh::CRdrPass &pass)
        {
            if (!materials.contains(pass.MaterialIndex))
                return;
            for (const uint32 vertex : pass.PBlock.getIndexes())
                marked[vertex] = true;
        });
    return marked;
}

// The levels of detail share one vertex buffer, so the marks of all levels are gathered before any
// coordinate is changed.
std::vector<bool> markMeshMRMGeomVertices(const CMeshMRMGeom &geometry, const std::set<uint32> &materials)
{
    std::vector<bool> marked(geometry.getVertexBuffer().getNumVertices());
    for (const CMRMLod &lod : geometry.getLods())
    {
        for (const CMRMRdrPass &pass : lod.RdrPasses)
        {
            if (!materials.contains(pass.MaterialIndex))
                continue;
            for (const uint32 vertex : pass.PBlock.getIndexes())
            {
                // The target of a geomorph is computed from its two ends at each draw.
                const bool isTarget = vertex < lod.Geomorphs.size();
                // With 3 geomorphs, index 1 marks the From and To of geomorph 1, while index 5
                // marks vertex 5 itself.
                marked[isTarget ? lod.Geomorphs[vertex].From : vertex] = true;
                marked[isTarget ? lod.Geomorphs[vertex].To : vertex] = true;
            }
        }
    }
    return marked;
}

void remapVertices(CVertexBuffer &buffer, const std::vector<bool> &marked, const CLightmapMove &move)
{
    const CVertexBufferReadWrite vertices(buffer);
    for (uint32 vertex = 0; vertex < marked.size(); ++vertex)
    {
        if (!marked[vertex])
            continue;
        CUV *uv = vertices.getTexCoordPointer(vertex, 1);
        if (!uv)
            throw Exception("it uses %s but has no second set of texture coordinates", move.SourceName.c_str());
        // A source 64 wide put at X = 128 in a picture 256 wide turns u = 0.5 into (64 * 0.5 +
        // 128) / 256 = 0.625. The sum is done in double and rounded to float once.
        uv->u = static_cast<float>((move.SourceWidth * double{uv->u} + move.Place.X) / move.DestWidth);
        uv->v = static_cast<float>((move.SourceHeight * double{uv->v} + move.Place.Y) / move.DestHeight);
    }
}

/// Returns whether the mesh used the source.
bool moveLightmap(CMeshBase &mesh, const CLightmapMove &move)
{
    const std::string sourceBase = getLightmapBaseName(move.SourceName);
    std::set<uint32> materials;
    std::vector<CTextureFile *> textures;
    forEachLightmapFile(mesh,
                        [&](uint32 material, CTextureFile &texture)
                        {
                            // Comparing base names catches all layers at once: a move of
                            // "wall_1.tga" also takes "wall_0.tga".
                            if (!equalsNoCase(getLightmapBaseName(texture.getFileName()), sourceBase))
                                return;
                            materials.insert(material);
                            textures.push_back(&texture);
                        });
    // A mesh that does not use the source, or whose kind has no list of geometries, is left here
    // before anything in it changes.
    const auto geometries = textures.empty() ? std::nullopt : listGeometries(mesh);
    if (!geometries)
        return false;

    // Each texture keeps its own layer number: moved into "Floor_1.tga", "wall_0.tga" becomes
    // "floor_0.tga". A texture found twice just gets the same name again.
    for (CTextureFile *texture : textures)
        texture->setFileName(getLayerFileName(toLower(move.DestName), getLightmapLayer(texture->getFileName())));
    for (IMeshGeom *geometry : *geometries)
    {
        if (auto *plain = dynamic_cast<CMeshGeom *>(geometry))
            remapVertices(plain->getVertexBuffer(), markMeshGeomVertices(*plain, materials), move);
        else if (auto *progressive = dynamic_cast<CMeshMRMGeom *>(geometry))
            remapVertices(progressive->getVertexBuffer(), markMeshMRMGeomVertices(*progressive, materials), move);
    }
    return true;
}

EStopped makeSaveError(const std::string &name, const Exception &error)
{
    return EStopped("ERROR: cannot save shape " + name + " - " + error.what());
}

} // namespace

CShapeSet::CShapeSet(CFolder folder) : _Folder(std::move(folder))
{
    for (const std::string &name : _Folder.listFiles(".shape"))
    {
        CShapeStream shapeStream;
        try
        {
            readRecord(_Folder.getPath(name), shapeStream);
        }
        catch (const EPathNotFound &error)
        {
            throw EStopped("ERROR: shape not found " + name + " - " + error.what());
        }

        // The pointer is owned from here on, so that a shape that is no mesh is freed at the
        // continue.
        std::unique_ptr<IShape> shape(shapeStream.getShapePointer());
        if (!dynamic_cast<CMeshBase *>(shape.get()))
            continue;
        // Any mesh may come to name a moved light map.
        _Folder.requireRewritable(name);
        _Shapes.push_back({name, std::unique_ptr<CMeshBase>(static_cast<CMeshBase *>(shape.release()))});
    }
}

std::set<std::string> CShapeSet::list8BitLightmaps() const
{
    std::set<std::string> names;
    for (const CShapeFile &shape : _Shapes)
    {
        forEachLightmapFile(*shape.Mesh,
                            [&](uint32, const CTextureFile &texture)
                            {
                                // One shape that uses a texture as luminance is enough to list it,
                                // and the set drops repeats.
                                if (texture.getUploadFormat() == ITexture::Luminance)
                                    names.insert(toLower(texture.getFileName()));
                            });
    }
    return names;
}

// An exception here leaves some meshes already changed in memory, so the run cannot go on with
// this set; the move has not touched a file yet.
std::vector<CPendingFile> CShapeSet::applyMove(const CLightmapMove &move)
{
    std::vector<CPendingFile> files;
    for (const CShapeFile &shape : _Shapes)
    {
        try
        {
            if (!moveLightmap(*shape.Mesh, move))
                continue;
            CMemStream stream;
            CShapeStream(shape.Mesh.get()).serial(stream);
            files.push_back({shape.Name, {stream.bytes().begin(), stream.bytes().end()}});
        }
        catch (const Exception &error)
        {
            throw makeSaveError(shape.Name, error);
        }
    }
    return files;
}

void CShapeSet::writeAside(const std::vector<CPendingFile> &files, std::list<COFile> &written) const
{
    for (const CPendingFile &file : files)
    {
        try
        {
            // The member function hides the free one of the same name, hence the qualifier.
            KVMISC::writeAside(written.emplace_back(), _Folder.getPath(file.Name), file.Content);
        }
        catch (const Exception &error)
        {
            throw makeSaveError(file.Name, error);
        }
    }
}
