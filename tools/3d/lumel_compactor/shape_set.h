#pragma once

#include "folder.h"
#include "placement.h"
#include "wyx/3d/mesh/mesh_base.h"

#include "wyx/misc/file/file.h"

#include <list>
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

    /// Points the meshes that use the source at its place in the destination. Returns their files, for `writeAside`.
    std::vector<CPendingFile> applyMove(const CLightmapMove &move);
    /// Writes each file beside its shape through a new stream of `written`, whose `close` puts it in the shape's place.
    void writeAside(const std::vector<CPendingFile> &files, std::list<KVMISC::COFile> &written) const;

private:
    struct CShapeFile
    {
        std::string Name;
        std::unique_ptr<KV3D::CMeshBase> Mesh;
    };

    CFolder _Folder;
    std::vector<CShapeFile> _Shapes;
};
