#pragma once

#include "folder.h"
#include "lightmap_names.h"
#include "placement.h"
#include "shape_set.h"

#include <optional>
#include <string>
#include <vector>

struct CLightmap
{
    /// The file of its highest layer.
    std::string Name;
    sint32 Tag = NoTag;
};

/// Moves light maps that have the same number of layers into one another, on disk and in the shapes.
///
/// A merge is worked out in memory before it changes a file, and deletes its sources last. So wherever the run
/// stops, every shape still finds its light maps.
class CLightmapMerger
{
public:
    CLightmapMerger(CFolder &folder, CShapeSet &shapes, uint32 highestLayer)
        : _Folder(folder), _Shapes(shapes), _HighestLayer(highestLayer)
    {
    }

    /// From the largest down, each goes into the first earlier one of its tag that has room for it.
    void mergeAll(const std::vector<CLightmap> &lightmaps);

private:
    struct CCandidate : CLightmap
    {
        /// The highest layer, which decides the places of all.
        KVMISC::CBitmap Reference;
        std::optional<CUsageMask> Mask;

        const CUsageMask &getMask();
    };

    std::vector<CCandidate> loadLargestFirst(const std::vector<CLightmap> &lightmaps) const;
    KVMISC::CBitmap loadPicture(const std::string &name) const;
    bool mergeIntoAny(CCandidate &source, std::vector<CCandidate> &destinations);
    void merge(const CCandidate &source, CCandidate &dest, CPlace place);
    CPendingFile mergeLayer(const CLightmap &source, const CLightmap &dest, uint32 layer, CPlace place) const;

    CFolder &_Folder;
    CShapeSet &_Shapes;
    uint32 _HighestLayer;
};
