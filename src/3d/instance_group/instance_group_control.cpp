/*
 * Moves, freezes and connects a group's models, and opens or closes its portals by name. Placement
 * goes through the root that createRoot makes; without one the position and rotation setters do
 * nothing and the getters return defaults. Model slots and live clusters are weak references, so
 * each use tests for null.
 */
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/transform_shape.h"

#include <algorithm>

namespace KV3D
{

CTransformShape *CInstanceGroup::getInstanceModel(uint32 index) const
{
    // Null stands both for an index past the slots and for a slot without a model.
    return index < _InstanceModels.size() ? _InstanceModels[index].get() : nullptr;
}

void CInstanceGroup::createRoot(CScene &scene)
{
    // A second root in the same scene would leave the models under the first, which nothing would move or delete.
    if (!_Root || _Root->getOwnerScene() != &scene)
    {
        _Root = scene.createModel(TransformId);
        _Root->setSonsPlacedStatic(true);
    }
    // A root that is kept goes back to the origin too, not just a new one.
    setPos(CVector::Null);
}

void CInstanceGroup::setPos(const CVector &position)
{
    if (_Root)
        _Root->setPos(position);
}

CVector CInstanceGroup::getPos() const
{
    return _Root ? _Root->getPos() : CVector::Null;
}

void CInstanceGroup::setRotQuat(const CQuat &rotation)
{
    if (_Root)
        _Root->setRotQuat(rotation);
}

CQuat CInstanceGroup::getRotQuat() const
{
    return _Root ? _Root->getRotQuat() : CQuat();
}

void CInstanceGroup::linkRoot(CTransform *father)
{
    if (father)
        father->hrcLinkSon(_Root);
}

void CInstanceGroup::freezeHRC()
{
    for (CTransformShape *model : _InstanceModels)
        if (model)
            model->freezeHRC();
    if (_Root)
        _Root->freezeHRC();
}

void CInstanceGroup::unfreezeHRC()
{
    for (CTransformShape *model : _InstanceModels)
        if (model)
            model->unfreezeHRC();
    if (_Root)
        _Root->unfreezeHRC();
}

void CInstanceGroup::setClusterSystemForInstances(CInstanceGroup *system)
{
    _InstancesClusterSystem = system;
    // Instances that list clusters of their own are passed over.
    for (uint32 i = 0; i < getNumInstance(); ++i)
        if (CTransformShape *model = getInstanceModel(i); model && _InstanceDescs[i].Clusters.empty())
            model->setClusterSystem(system);
}

bool CInstanceGroup::linkToParent(CInstanceGroup *parent)
{
    if (!parent || parent == this)
        return false;

    bool linked = false;
    for (CCluster *cluster : _LiveClusters)
    {
        // A cluster with no view to or from a father has no use for one.
        if (!cluster || (!cluster->FatherVisible && !cluster->VisibleFromFather))
            continue;
        // The search goes on after a match, so a box that meets two of the parent's clusters is
        // attached to each in turn.
        for (CCluster *father : parent->_LiveClusters)
            if (father && father->intersects(cluster->getBBox()))
            {
                cluster->attachToFatherCluster(*father);
                linked = true;
            }
    }

    // Without any overlap the former parent stays recorded.
    if (linked)
        _ParentClusterSystem = parent;
    return linked;
}

void CInstanceGroup::getDynamicPortals(std::vector<std::string> &names) const
{
    // Names are appended to what the caller passes in, and a name shared by two portals appears
    // twice.
    for (const CPortal &portal : _Portals)
        if (!portal.getName().empty())
            names.push_back(portal.getName());
}

void CInstanceGroup::setDynamicPortal(const std::string &name, bool opened)
{
    for (CPortal &portal : _Portals)
        if (portal.getName() == name)
            portal.open(opened);
}

bool CInstanceGroup::getDynamicPortal(const std::string &name) const
{
    // The first portal of that name answers for the others, as the setter changes them all alike.
    // An unknown name counts as closed.
    const auto portal = std::ranges::find(_Portals, name, &CPortal::getName);
    return portal != _Portals.end() && portal->isOpened();
}

CPointLightNamed *CInstanceGroup::findStaticLight(uint8 index)
{
    // The pointer leads into the group's own array, so it must not be kept across a build or read
    // of the lights.
    const auto lights = _PointLightArray.getEditablePointLights();
    return index != NoLight && index < lights.size() ? &lights[index] : nullptr;
}

} // namespace KV3D
