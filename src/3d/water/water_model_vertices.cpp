// From the visible polygon to the screen's grid, and from there back onto the water.

#include "water_timer.h"
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/water/water_model.h"
#include "wyx/3d/water/water_shape.h"

#include <algorithm>
#include <cmath>

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// The sides of a cell of the screen, at a depth of 1.
CVec2 getCellSize(const CFrustum &frustum)
{
    uint32 columns = 0;
    uint32 rows = 0;
    CWaterShape::getScreenGridSize(columns, rows);
    return {(frustum.Right - frustum.Left) / static_cast<float>(columns) / frustum.Near,
            (frustum.Top - frustum.Bottom) / static_cast<float>(rows) / frustum.Near};
}

/// In cells, and at most one of them off the screen. Rounding leaves a clipped vertex outside the view in proportion
/// to the polygon's size, which for a damaged one would ask for millions of cells.
CVec2 projectOnGrid(const CVector &seen, const CFrustum &frustum, const CVec2 &cell)
{
    // Rounding can also take a vertex of the near plane to the camera or behind it.
    const float depth = std::max(seen.y, frustum.Near);
    const auto project = [&](float offset, float side, float edge0, float edge1)
    {
        const float end0 = edge0 / (frustum.Near * side);
        const float end1 = edge1 / (frustum.Near * side);
        return std::clamp(offset / (depth * side), std::min(end0, end1) - 1, std::max(end0, end1) + 1);
    };
    return {project(seen.x, cell.x, frustum.Left, frustum.Right), project(seen.z, cell.y, frustum.Bottom, frustum.Top)};
}

/// Where the reflection is read for a vertex, with a ripple that fades with distance.
CUV computeReflection(const CVector &vertex, float waterAboveCamera, float cameraX, double time)
{
    const CVector ray(vertex.x, vertex.y, waterAboveCamera);
    const float distance = ray.norm();
    if (distance == 0)
        return {0.5f, 0.5f};
    const auto ripple = static_cast<float>(std::cos((cameraX + vertex.x) * 0.3f + 1.7 * time));
    const float strength = std::min(1.f, 1 / (distance * 0.2f));
    return {0.5f + 0.5f * ray.x / distance + ripple * strength * 0.05f, 0.5f + 0.5f * ray.y / distance};
}

} // namespace

uint32 CWaterModel::getNumWantedVertices()
{
    const CHTimerScope timed(WaterRenderTimer);
    kvassert(!_ClippedPoly.Vertices.empty());
    const CRenderTrav &view = getOwnerScene()->getRenderTrav();
    if (!view.Perspective)
    {
        _Grid.clear();
        return 0;
    }

    const CVec2 cell = getCellSize(view);
    const CMatrix toView = view.ViewMatrix * getWorldMatrix();
    _ProjectedPoly.Vertices.clear();
    for (const CVector &vertex : _ClippedPoly.Vertices)
        _ProjectedPoly.Vertices.push_back(projectOnGrid(toView.mulPoint(vertex), view, cell));
    _Grid.cover(_ProjectedPoly);
    return _Grid.getVertexCount();
}

void CWaterModel::setupWaterVB(CWaterVertexBuffer &vb, uint32 numVertices, IDriver &driver)
{
    constexpr uint32 MinVertices = 5000;
    constexpr uint32 Granularity = 1000;
    if (numVertices == 0)
        return;

    if (vb.getNumVertices() == 0 || vb.Driver != &driver)
    {
        vb.setNumVertices(0);
        vb.setName("Water");
        vb.setPreferredMemory(CVertexBuffer::AGPPreferred, false);
        vb.setVertexFormat(CVertexBuffer::PositionFlag |
                           (usesVertexProgram(driver) ? 0 : CVertexBuffer::TexCoord0Flag));
        vb.Driver = &driver;
    }
    const uint32 wanted = std::max(numVertices, MinVertices);
    if (wanted > vb.getNumVertices())
        vb.setNumVertices((wanted + Granularity - 1) / Granularity * Granularity);
}

uint32 CWaterModel::fillVB(CVertexBufferReadWrite &vertices, uint32 firstTriangle, IDriver &driver)
{
    const CHTimerScope timed(WaterRenderTimer);
    const CRenderTrav &view = getOwnerScene()->getRenderTrav();
    const CVec2 cell = getCellSize(view);
    const CVector stepX = view.CamMatrix.getI() * cell.x;
    const CVector stepY = view.CamMatrix.getK() * cell.y;
    const CVector forward = view.CamMatrix.getJ();
    const float waterAboveCamera = getWorldPos().z - view.CamPos.z;
    const double time = getOwnerScene()->getCurrentTime();
    const bool withReflection = !usesVertexProgram(driver);

    uint32 index = 3 * firstTriangle;
    _Grid.forEachVertex(
        [&](const CVec2 &point)
        {
            const CVector ray = stepX * point.x + stepY * point.y + forward;
            const CVector vertex = (CVec2(ray) * (waterAboveCamera / ray.z)).toVector();
            vertices.setVertexCoord(index, vertex);
            if (withReflection)
                vertices.setTexCoord(index, 0, computeReflection(vertex, waterAboveCamera, view.CamPos.x, time));
            ++index;
        });

    _FirstTriangle = firstTriangle;
    _TriangleCount = index / 3 - firstTriangle;
    return index / 3;
}

} // namespace KV3D
