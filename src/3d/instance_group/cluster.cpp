/*
 * Models a convex cell of space bounded by planes that face outwards, joined to other cells by
 * portals and by a tree of fathers and children. addFace() builds the planes and the box in local
 * space, and the tests for points, boxes and segments use world copies of the planes. Those copies
 * start out equal to the local ones and follow through setWorldMatrix(). Father and child hold
 * plain pointers to each other, so a link has to be undone on both sides, which the destructor
 * does.
 */
#include "wyx/3d/instance_group/cluster.h"

#include "interned_name.h"
#include "wyx/3d/instance_group/portal.h"
#include "wyx/3d/scene/scene.h"

#include <algorithm>
#include <array>
#include <cmath>

using KVMISC::CAxisBox;

namespace KV3D
{

namespace
{

constexpr std::string_view NoEffect = "no fx";

} // namespace

void CCluster::registerToScene()
{
    CScene::registerModel<CCluster>(ClusterId, KVMISC::CClassId::Null);
}

CCluster::CCluster() : EffectNameId(internName(NoEffect))
{
    setStateFlag(IsCluster, true);
}

CCluster::~CCluster()
{
    detachFromTree();
    if (CScene *scene = getOwnerScene())
    {
        scene->getClipTrav().unregisterCluster(this);
        // A scene's user may delete the model of a group's cluster: the walks through its doors must end there. A
        // group clears the portals of the models that it deletes itself, for it may go before them.
        for (CPortal *portal : Portals)
            portal->forgetCluster(this);
    }
}

bool CCluster::addFace(const CVector &p1, const CVector &p2, const CVector &p3)
{
    const std::array corners{p1, p2, p3};
    const auto somePlaneHasAllCorners = [&](auto atDistance)
    {
        return std::ranges::any_of(
            _LocalVolume, [&](const CPlane &plane)
            { return std::ranges::all_of(corners, [&](const CVector &p) { return atDistance(plane.distance(p)); }); });
    };
    // A wall of two triangles gives one plane: the second lies in the plane of the first and
    // counts as added.
    if (somePlaneHasAllCorners([](float distance) { return std::abs(distance) < CPortal::Tolerance; }))
        return true;
    // A face wholly in front of a plane lies outside the volume and is refused.
    if (somePlaneHasAllCorners([](float distance) { return distance > CPortal::Tolerance; }))
        return false;

    CPlane &plane = _LocalVolume.emplace_back();
    plane.make(p1, p2, p3);
    plane.normalize();

    if (_LocalVolume.size() == 1)
        LocalBBox.setCenter(p1);
    else
        LocalBBox.extend(p1);
    LocalBBox.extend(p2);
    LocalBBox.extend(p3);

    resetWorldVolume();
    return true;
}

void CCluster::resetWorldVolume()
{
    // Undoes an earlier setWorldMatrix(), so the matrix has to be set again after addFace() or
    // reading.
    _Volume = _LocalVolume;
    BBox = LocalBBox;
}

bool CCluster::contains(const CVector &point) const
{
    return contains(point, CPortal::Tolerance);
}

bool CCluster::contains(const CVector &center, float radius) const
{
    // Near an edge this errs towards true: a centre 0.9 outside two perpendicular planes passes
    // with radius 1, though the edge is about 1.27 away. Without planes every point is inside.
    return std::ranges::none_of(_Volume, [&](const CPlane &plane) { return plane.distance(center) > radius; });
}

bool CCluster::intersects(const CAxisBox &box) const
{
    return std::ranges::all_of(_Volume, [&](const CPlane &plane) { return box.clipBack(plane); });
}

bool CCluster::clipSegment(CVector &p1, CVector &p2) const
{
    // Each plane cuts what the ones before it have left. After false the ends may already have
    // moved.
    return std::ranges::all_of(_Volume, [&](const CPlane &plane) { return plane.clipSegmentBack(p1, p2); });
}

void CCluster::removePortal(CPortal *portal)
{
    if (const auto found = std::ranges::find(Portals, portal); found != Portals.end())
        Portals.erase(found);
}

void CCluster::attachToFatherCluster(CCluster &father)
{
    if (Father == &father)
        return;
    detachFromFather();
    father.Children.push_back(this);
    Father = &father;
}

void CCluster::detachFromFather()
{
    if (Father)
        std::erase(Father->Children, this);
    Father = nullptr;
}

void CCluster::detachChildren()
{
    for (CCluster *child : Children)
        if (child->Father == this)
            child->Father = nullptr;
    Children.clear();
}

void CCluster::detachFromTree()
{
    detachFromFather();
    detachChildren();
}

void CCluster::setGroupName(const std::string &name)
{
    GroupNameId = internName(name);
}

void CCluster::setEffectName(const std::string &name)
{
    EffectNameId = internName(name);
}

void CCluster::copyDescription(const CCluster &description)
{
    // Father and Children are left out, as each link has to be entered on both sides.
    Name = description.Name;
    FatherVisible = description.FatherVisible;
    VisibleFromFather = description.VisibleFromFather;
    FatherLinkB = description.FatherLinkB;
    LinkFromFatherB = description.LinkFromFatherB;
    Portals = description.Portals;
    LocalBBox = description.LocalBBox;
    _LocalVolume = description._LocalVolume;
    BBox = description.BBox;
    _Volume = description._Volume;
    GroupNameId = description.GroupNameId;
    EffectNameId = description.EffectNameId;
}

void CCluster::setWorldMatrix(const CMatrix &matrix)
{
    const CMatrix inverse = matrix.inverted();
    // Starts from the local planes, so repeated calls do not add up. Planes take the inverse
    // matrix, and writing in place needs both lists to be of equal length.
    std::ranges::transform(_LocalVolume, _Volume.begin(), [&](const CPlane &plane) { return plane * inverse; });
    BBox = CAxisBox::transformAxisBox(matrix, LocalBBox);
}

void CCluster::applyMatrix(const CMatrix &matrix)
{
    kvassert(_Volume.size() == _LocalVolume.size());
    const CMatrix inverse = matrix.inverted();
    // Moves the local and the world volume alike, so calls add up: two shifts by 5 move the
    // cluster by 10.
    for (CPlane &plane : _Volume)
        plane = plane * inverse;
    for (CPlane &plane : _LocalVolume)
        plane = plane * inverse;
    BBox = CAxisBox::transformAxisBox(matrix, BBox);
    LocalBBox = CAxisBox::transformAxisBox(matrix, LocalBBox);
}

void CCluster::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(3);
    if (version >= 1)
        stream.serial(Name);
    stream.serial(_LocalVolume, LocalBBox, FatherVisible, VisibleFromFather);
    if (stream.isReading())
        resetWorldVolume();

    if (version >= 2)
    {
        serialInternedName(stream, GroupNameId, "");
        serialInternedName(stream, EffectNameId, NoEffect);
    }
    else
    {
        GroupNameId = nullptr;
        EffectNameId = internName(NoEffect);
    }

    if (version >= 3)
        stream.serial(LinkFromFatherB, FatherLinkB);
    else
    {
        // Records before version 3 have no link flags, and the visibility in the same direction
        // stands for them.
        LinkFromFatherB = VisibleFromFather;
        FatherLinkB = FatherVisible;
    }
}

} // namespace KV3D
