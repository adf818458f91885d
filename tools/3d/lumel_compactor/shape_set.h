#pragma once

#include "folder.h"
#include "placement.h"
#include "wyx/3d/mesh/mesh_base.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

/// Where one light map went in another.
struct CLightmapMove
{
    /// Any file name of each.
    std::string SourceName;
    std::string DestName;
    CPlace Place;
    uint32 SourceWidth = 0;
    uint32 SourceHeight = 0;
    uint32 DestWidth = 0;
    uint32 DestHeight = 0;
};

/// The new content of a file, made before any file changes.
struct CPendingFile
{
    std::string Name;
    std::vector<uint8> Content;
};

/// The meshes of one directory, held in memory.
class CShapeSet
{
public:
    explicit CShapeSet(CFolder folder);

    /// The names, in lower case, of the light-map files that are uploaded as luminance.
    std::set<std::string> list8BitLightmaps() const;

    /// Points the meshes that use the source at its place in the destination. Returns their files, for `save`.
    std::vector<CPendingFile> applyMove(const CLightmapMove &move);
    void save(const std::vector<CPendingFile> &files) const;

private:
    struct CShapeFile
    {
        std::string Name;
        std::unique_ptr<KV3D::CMeshBase> Mesh;
    };

    CFolder _Folder;
    std::vector<CShapeFile> _Shapes;
};
