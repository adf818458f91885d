#pragma once

#include "wyx/3d/scene/transform.h"
#include "wyx/3d/traversal/quad_grid_clip_cluster.h"

#include <memory>
#include <vector>

namespace KV3D
{

/// Clips the frozen instances of the open air by the square, in a window of squares that follows the camera.
/// Those whose square leaves the window go to the root cluster.
class CQuadGridClipManager : public CTransform
{
public:
    ~CQuadGridClipManager() override { reset(); }

    static void registerToScene();

    /// The window reaches `radiusMax` from the camera. For the other two, see CQuadGridClipCluster. A window whose
    /// cells would take more than about two hundred megabytes, with their steps, fails an assertion, and the manager
    /// then takes no model.
    void init(float clusterSize, uint32 numDist, float maxDist, float radiusMax);
    void reset();

    void updateClusters(const CVector &cameraPosition);
    /// False when the model's centre is outside the window.
    bool linkModel(CTransformShape *model);

    /// Writes statistics to the information log.
    void profile() const;

    void traverseHrc() override {}
    void traverseClip() override;
    void traverseAnimDetail() override {}
    void traverseLight() override {}

private:
    /// The cells from `Begin` up to `End` along one axis.
    struct CSpan
    {
        sint32 Begin = 0;
        sint32 End = 0;

        sint32 size() const { return End - Begin; }
        bool contains(sint32 cell) const { return cell >= Begin && cell < End; }
        bool operator==(const CSpan &) const = default;
    };

    using TCase = std::unique_ptr<CQuadGridClipCluster>;

    CSpan followCamera(const CSpan &span, float position) const;
    /// Null outside the window.
    TCase *findCase(sint32 x, sint32 y);
    TCase newCaseModels(sint32 x, sint32 y) const;
    void deleteCaseModels();
    void profileAreas() const;
    void profileDistanceStep(uint32 step) const;

    float _ClusterSize = 0;
    float _RadiusMax = 0;
    float _MaxDist = 0;
    uint32 _NumDist = 0;
    CSpan _X;
    CSpan _Y;
    /// Row by row.
    std::vector<TCase> _Cases;
    /// The cells that were given a model.
    CFastPtrList<CQuadGridClipCluster> _ClipList;
};

} // namespace KV3D
