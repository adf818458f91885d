/*
 * Draws a group's live clusters and their portals as translucent, outlined polygons, and writes
 * the cluster names when a text context is given. A cluster is known by its planes, so each face
 * is first computed by cutting a large square with the other planes. The faces and portals of one
 * cluster share a single vertex list, which is filled completely and handed to the driver before
 * the index lists that refer to it are drawn.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/text/text_context.h"
#include "wyx/misc/math/polygon.h"

#include <array>
#include <span>

using KVMISC::CPolygon;

namespace KV3D
{

namespace
{

// Keeps every vertex number well within the 16-bit indices, which end at 65535.
constexpr size_t MaxVerticesPerCluster = 10000;
constexpr uint32 LabelFontSize = 24;
constexpr float LabelScale = 10;

/// The face that one plane gives the cluster: a square much larger than the cluster, cut by the other planes.
std::vector<CVector> buildFace(const CCluster &cluster, size_t planeIndex)
{
    const std::span<const CPlane> volume = cluster.getVolume();
    CPlane plane = volume[planeIndex];
    plane.normalize();
    const CVector &boxCenter = cluster.getBBox().getCenter();
    // Drops the box centre onto the plane along its normal, so the square lies around the cluster.
    const CVector center = plane.intersect(boxCenter, boxCenter + plane.getNormal());

    CMatrix basis;
    basis.setRotFromAxis(plane.getNormal());
    // The square has to reach past the real face on all sides, or its own edges would show as
    // edges of the cluster. A radius of 5 gives a square 100 wide.
    const float halfSide = 10 * cluster.getBBox().getRadius();
    const CVector right = basis.getI() * halfSide;
    const CVector up = basis.getJ() * halfSide;

    CPolygon face;
    face.Vertices = {center - right - up, center + right - up, center + right + up, center - right + up};
    // The face's own plane is left out, since the square lies in it. For plane 2 of 6, planes 0
    // and 1 cut first, then 3 to 5.
    face.clip(volume.first(planeIndex));
    face.clip(volume.subspan(planeIndex + 1));
    return face.Vertices;
}

/// The polygons that are drawn in one colour.
struct CPolygonSet
{
    std::vector<uint32> Triangles;
    std::vector<uint32> Lines;

    void add(std::span<const CVector> polygon, std::vector<CVector> &vertices)
    {
        // A plane may add no face at all, when the others cut its square away.
        if (polygon.size() < 3)
            return;
        // Earlier polygons are already in the shared list, so the new indices start behind them.
        const auto first = static_cast<uint32>(vertices.size());
        const auto count = static_cast<uint32>(polygon.size());
        vertices.insert(vertices.end(), polygon.begin(), polygon.end());
        // A fan around the first corner, which needs a convex polygon. Four corners starting at 10
        // give triangles 10, 11, 12 and 10, 12, 13.
        for (uint32 i = 0; i + 2 < count; ++i)
            Triangles.insert(Triangles.end(), {first, first + i + 1, first + i + 2});
        // The remainder closes the outline: the last of those four lines runs from 13 back to 10.
        for (uint32 i = 0; i < count; ++i)
            Lines.insert(Lines.end(), {first + i, first + (i + 1) % count});
    }
};

class CClusterPainter
{
public:
    explicit CClusterPainter(IDriver &driver) : _Driver(driver)
    {
        _Vertices.setVertexFormat(CVertexBuffer::PositionFlag);
        _Indexes.setFormat(CIndexBuffer::Indices16);
        _Material.initUnlit();
        _Material.setBlend(true);
        // Translucent faces must not hide one another, whatever order they are drawn in.
        _Material.setZWrite(false);
        // Faces have to show from within a cluster as well as from outside.
        _Material.setDoubleSided(true);
        // The vertices are world coordinates already, so no model matrix may move them again.
        driver.setModelMatrix(CMatrix::Identity);
    }

    void paint(const CCluster &cluster)
    {
        std::vector<CVector> vertices;
        CPolygonSet faces;
        CPolygonSet portals;
        for (size_t i = 0; i < cluster.getVolume().size(); ++i)
            faces.add(buildFace(cluster, i), vertices);
        for (const CPortal *portal : cluster.getPortals())
            portals.add(portal->getWorldPoly(), vertices);
        // A cluster over the limit is left out as a whole, not drawn in part.
        if (vertices.empty() || vertices.size() > MaxVerticesPerCluster)
            return;

        activateVertices(vertices);
        // What is hidden shows faintly, and what is in sight twice as strongly.
        for (const CMaterial::TZFunc depthTest : {CMaterial::TZFunc::Always, CMaterial::TZFunc::LessEqual})
        {
            _Material.setZFunc(depthTest);
            draw(faces, CRGBA(255, 128, 255, 50));
            draw(portals, CRGBA(128, 255, 128, 25));
        }
    }

private:
    void activateVertices(const std::vector<CVector> &vertices)
    {
        _Vertices.setNumVertices(static_cast<uint32>(vertices.size()));
        CVertexBufferReadWrite access(_Vertices);
        for (uint32 i = 0; i < vertices.size(); ++i)
            access.setVertexCoord(i, vertices[i]);
        // The buffer has to be released from writing before the driver takes it up.
        access.unlock();
        _Driver.activeVertexBuffer(_Vertices);
    }

    void draw(const CPolygonSet &polygons, CRGBA color)
    {
        if (polygons.Triangles.empty())
            return;
        // The index buffer is set while the arguments are evaluated, so it is in place when the
        // draw call runs. Six indices make two triangles here, or three lines below.
        _Driver.drawIndexedTriangles(_Material, 0, prepare(polygons.Triangles, color) / 3);
        _Driver.drawIndexedLines(_Material, 0, prepare(polygons.Lines, CRGBA(0, 0, 0, 50)) / 2);
    }

    /// Returns the number of indices.
    uint32 prepare(const std::vector<uint32> &indexes, CRGBA color)
    {
        _Material.setColor(color);
        _Indexes.setIndexes(indexes);
        _Driver.setIndexBuffer(_Indexes);
        return _Indexes.getNumIndexes();
    }

    IDriver &_Driver;
    CVertexBuffer _Vertices;
    CIndexBuffer _Indexes;
    CMaterial _Material;
};

/// Each name stands in the middle of its cluster and faces the camera.
void drawLabels(std::span<const CWeakRefPtr<CCluster>> clusters, IDriver &driver, CTextContext &textContext)
{
    // The inverse of the view matrix holds the camera's axes in the world, which turn the text
    // towards the viewer.
    CMatrix matrix = driver.getViewMatrix().inverted();
    // Removes any scale of the view before the label's own is applied.
    matrix.normalize(CMatrix::YZX);
    matrix.scale(LabelScale);

    // The context belongs to the caller, so its font size is put back after the last label.
    const uint32 fontSize = textContext.getFontSize();
    textContext.setFontSize(LabelFontSize);
    CComputedString label;
    for (const CCluster *cluster : clusters)
    {
        if (!cluster)
            continue;
        textContext.buildComputedString(cluster->Name, label);
        // Only the position differs between labels, so one matrix serves them all.
        matrix.setPos(cluster->getBBox().getCenter());
        label.drawInWorld(driver, matrix, CComputedString::Centre);
    }
    textContext.setFontSize(fontSize);
}

} // namespace

void CInstanceGroup::displayDebugClusters(IDriver *driver, CTextContext *textContext) const
{
    CClusterPainter painter(*driver);
    // A group outside a scene has no live clusters, and nothing is drawn.
    for (const CCluster *cluster : _LiveClusters)
        if (cluster)
            painter.paint(*cluster);
    if (textContext)
        drawLabels(_LiveClusters, *driver, *textContext);
}

} // namespace KV3D
