#pragma once

#include "wyx/3d/traversal/camera_traversal.h"
#include "wyx/3d/traversal/model_list.h"
#include "wyx/3d/traversal/value_smoother.h"

#include <map>
#include <string>

namespace KV3D
{

enum TPolygonBalancingMode
{
    PolygonBalancingOff,
    /// Models get more than they ask for while their group is under its budget.
    PolygonBalancingOn,
    PolygonBalancingClamp,
    CountPolygonBalancing
};

/// Models that share a budget of polygons.
class CLoadBalancingGroup
{
public:
    std::string Name;
    /// That group is never balanced.
    bool DefaultGroup = false;
    float NbFaceAsked = 0;
    uint32 NbFaceWanted = 20000;
    /// The share of its demand that each model is granted.
    float FaceRatio = 1;

    /// A rise in demand takes effect at once, a fall over fifty frames.
    void computeRatioAndSmooth(TPolygonBalancingMode mode);

private:
    CValueSmoother _RatioSmoother{50};
    TPolygonBalancingMode _PrevBalancingMode = PolygonBalancingOff;
};

/// Keeps the polygons of a frame near their budgets: models ask in pass 0 and are told their share in pass 1.
class CLoadBalancingTrav : public CCameraTraversal
{
public:
    uint32 LoadPass = 0;

    explicit CLoadBalancingTrav(CScene &scene);

    void traverse();

    void setPolygonBalancingMode(TPolygonBalancingMode mode) { _PolygonBalancingMode = mode; }
    TPolygonBalancingMode getPolygonBalancingMode() const { return _PolygonBalancingMode; }

    /// Groups live as long as the traversal.
    CLoadBalancingGroup *getOrCreateGroup(const std::string &name);
    CLoadBalancingGroup *getDefaultGroup() const { return _DefaultGroup; }
    void setGroupNbFaceWanted(const std::string &name, uint32 count) { getOrCreateGroup(name)->NbFaceWanted = count; }
    uint32 getGroupNbFaceWanted(const std::string &name) { return getOrCreateGroup(name)->NbFaceWanted; }
    /// In the last frame; 0 for an unknown group.
    float getGroupNbFaceAsked(const std::string &name) const;
    float getNbFaceAsked() const { return _NbFacePass0; }

    void clearVisibleList() { _VisibleList.clear(); }
    void addVisibleModel(CTransform *model) { _VisibleList.push_back(model); }
    void reserveVisibleList(uint32 modelCount) { _VisibleList.reserveFor(modelCount); }

private:
    void runPass(uint32 pass);

    TPolygonBalancingMode _PolygonBalancingMode = PolygonBalancingOff;
    float _NbFacePass0 = 0;
    std::map<std::string, CLoadBalancingGroup> _Groups;
    CLoadBalancingGroup *_DefaultGroup;
    CModelList _VisibleList;
};

} // namespace KV3D
