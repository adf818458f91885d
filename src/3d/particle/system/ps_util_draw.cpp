/*
 * Draws wireframe shapes, arrows and text for tools. Each wire shape works out its segments on the
 * CPU, gathers them in a local vector and passes them to drawLines, which submits them in one call
 * with an additive material. drawArrow adds a solid head, and drawBasis joins three arrows with
 * three printed labels. Line and arrow coordinates are taken under the driver's current model
 * matrix, which drawBasis sets itself.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/dru.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/particle/system/ps_util.h"
#include "wyx/3d/text/computed_string.h"
#include "wyx/3d/text/glyph_cache_manager.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/text/ucstring.h"

#include <array>
#include <cmath>
#include <vector>

namespace KV3D
{

namespace
{

/// Unlit, blended, without depth writes: what every tool drawing uses.
CMaterial toolMaterial(CRGBA color)
{
    CMaterial material;
    material.initUnlit();
    material.setColor(color);
    material.setLighting(false, CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), 10);
    // One and One add the source to what is on screen: alpha does not weigh the colour, black
    // leaves no trace, and overlapping lines grow brighter.
    material.setBlendFunc(CMaterial::TBlend::One, CMaterial::TBlend::One);
    material.setZWrite(false);
    material.setBlend(true);
    return material;
}

void drawLines(IDriver &driver, const std::vector<CLine> &lines, CRGBA color)
{
    CMaterial material = toolMaterial(color);
    CDRU::drawLinesUnlit(lines, material, driver);
}

/// The point at `angle` on the ellipse of radii `rx` and `ry` in the plane of the I and J axes of `basis`.
CVector onEllipse(const CMatrix &basis, float rx, float ry, float angle)
{
    return rx * std::cos(angle) * basis.getI() + ry * std::sin(angle) * basis.getJ();
}

} // namespace

void CPSUtil::drawBox(IDriver &driver, const KVMISC::CAxisBox &box, CRGBA color)
{
    const CVector low = box.getMin(), high = box.getMax();
    std::array<CVector, 8> corners;
    // Bit 0 of the index picks the high x, bit 1 the high y and bit 2 the high z: corner 5, binary
    // 101, is (high.x, low.y, high.z).
    for (uint32 c = 0; c < 8; ++c)
        corners[c] = {c & 1 ? high.x : low.x, c & 2 ? high.y : low.y, c & 4 ? high.z : low.z};
    // The two ends of an edge differ in exactly one bit of their corner index, which gives four
    // edges along each axis.
    static constexpr uint8 edges[12][2] = {{0, 1}, {1, 5}, {5, 4}, {4, 0}, {0, 2}, {1, 3},
                                           {4, 6}, {5, 7}, {6, 7}, {7, 3}, {3, 2}, {2, 6}};
    std::vector<CLine> lines;
    for (const auto &edge : edges)
        lines.push_back({corners[edge[0]], corners[edge[1]]});
    drawLines(driver, lines, color);
}

// The shaft is `size` times as long as `direction`, while the head depends on `size` alone. For a
// unit direction and size 2, w is 0.2: the shaft ends at 2, and the head is 0.4 wide and reaches
// 0.6 further, to 2.6.
void CPSUtil::drawArrow(IDriver &driver, const CVector &start, const CVector &direction, float size, CRGBA shaftColor,
                        CRGBA headColor)
{
    const CVector end = start + size * direction;
    CDRU::drawSpaceLine(start, end, shaftColor, driver);

    CMatrix basis;
    buildBasisFromVector(direction, basis);
    const float w = 0.1f * size;
    // Point 0 is the tip, and points 1 to 4 go round the square base, since K of the basis lies
    // along `direction`.
    const std::array<CVector, 5> head{end + basis.mulVector({0, 0, 3 * w}), end + basis.mulVector({-w, -w, 0}),
                                      end + basis.mulVector({w, -w, 0}), end + basis.mulVector({w, w, 0}),
                                      end + basis.mulVector({-w, w, 0})};
    static constexpr uint8 faces[6][3] = {{1, 2, 4}, {4, 2, 3}, {1, 2, 0}, {2, 3, 0}, {3, 4, 0}, {4, 1, 0}};
    std::vector<CTriangleUV> triangles;
    for (const auto &face : faces)
    {
        CTriangleUV triangle;
        triangle.V0 = head[face[0]];
        triangle.V1 = head[face[1]];
        triangle.V2 = head[face[2]];
        triangles.push_back(triangle);
    }
    CMaterial material = toolMaterial(headColor);
    // The two base triangles are wound to face into the head and the four side ones out of it, so
    // culling by winding would drop one group or the other.
    material.setDoubleSided(true);
    CDRU::drawTrianglesUnlit(triangles, material, driver);
}

void CPSUtil::drawBasis(IDriver &driver, const CMatrix &modelMatrix, const CMatrix &basis, float scale,
                        CFontGenerator &fontGenerator, CGlyphCacheManager &fontManager)
{
    driver.setModelMatrix(modelMatrix);
    const CRGBA shaft(127, 127, 127, 255);
    drawArrow(driver, basis.getPos(), basis.getI(), scale, shaft, CRGBA(0, 0, 80, 255));
    drawArrow(driver, basis.getPos(), basis.getJ(), scale, shaft, CRGBA(0, 0, 80, 255));
    drawArrow(driver, basis.getPos(), basis.getK(), scale, shaft, CRGBA(200, 0, 80, 255));

    // The labels are placed by print with a matrix of its own, so their points go through the
    // model matrix here.
    const CMatrix labels = modelMatrix * basis;
    // For unit axes the arrow tips lie at 1.3 * scale, 1 for the shaft and 0.3 for the head, so
    // the labels stand just beyond them.
    const float reach = 1.4f * scale;
    print(driver, "x", fontGenerator, fontManager, labels.mulPoint({reach, 0, 0}), 15 * scale, CRGBA::White);
    print(driver, "y", fontGenerator, fontManager, labels.mulPoint({0, reach, 0}), 15 * scale, CRGBA::White);
    print(driver, "z", fontGenerator, fontManager, labels.mulPoint({0, 0, reach}), 15 * scale, CRGBA::White);
}

void CPSUtil::print(IDriver &driver, const std::string &text, CFontGenerator &fontGenerator,
                    CGlyphCacheManager &fontManager, const CVector &position, float size, CRGBA color)
{
    CComputedString computed;
    fontManager.layoutString(KVMISC::ucstring(text), &fontGenerator, color, 16, &driver, computed);

    // The view's rotation, transposed: the text faces the viewer.
    CMatrix matrix = driver.getViewMatrix();
    // The position is cleared before the transposition, which would carry it into the bottom row,
    // and set afterwards. The scale is uniform, so it survives while the rotation turns into its
    // inverse.
    matrix.setPos(CVector::Null);
    matrix.scale(size);
    matrix.transpose();
    matrix.setPos(position);
    computed.drawInWorld(driver, matrix, CComputedString::Centre);
}

// Lays a grid on the faces of a cube of side 2 around the origin and projects the grid points onto
// the sphere. They are at least 1 away from the origin before that, so they can be normalized.
void CPSUtil::drawSphere(IDriver &driver, float radius, const CVector &centre, uint32 subdivisions, CRGBA color)
{
    if (subdivisions == 0)
        return;
    static const std::array<CVector, 6> axes{CVector::I, -CVector::I, CVector::J, -CVector::J, CVector::K, -CVector::K};
    const float cell = 2.0f / static_cast<float>(subdivisions);
    const auto onSphere = [&](const CVector &p) { return centre + radius * p.normalized(); };
    std::vector<CLine> lines;
    lines.reserve(size_t(12) * subdivisions * subdivisions);
    for (uint32 face = 0; face < 6; ++face)
    {
        const CVector &d = axes[face];
        // Two places further in `axes` is a perpendicular axis: for face 0, d is I, v is J and u
        // is their cross product K.
        const CVector &v = axes[(face + 2) % 6];
        const CVector u = d.cross(v);
        for (uint32 j = 0; j < subdivisions; ++j)
        {
            for (uint32 k = 0; k < subdivisions; ++k)
            {
                const CVector p = d + (j * cell - 1) * v + (k * cell - 1) * u;
                const CVector q = p + cell * v;
                const CVector r = p + cell * u;
                lines.push_back({onSphere(p), onSphere(q)});
                lines.push_back({onSphere(p), onSphere(r)});
            }
        }
    }
    drawLines(driver, lines, color);
}

void CPSUtil::drawDisc(IDriver &driver, float radius, const CVector &centre, const CMatrix &basis, uint32 subdivisions,
                       CRGBA color)
{
    if (subdivisions == 0)
        return;
    const float step = 6.2831855f / static_cast<float>(subdivisions);
    std::vector<CLine> lines;
    float angle = 0;
    for (uint32 k = 0; k < subdivisions; ++k, angle += step)
        lines.push_back({centre + onEllipse(basis, radius, radius, angle),
                         centre + onEllipse(basis, radius, radius, angle + step)});
    drawLines(driver, lines, color);
}

void CPSUtil::drawCylinder(IDriver &driver, const CVector &centre, const CMatrix &basis, const CVector &dimensions,
                           uint32 subdivisions, CRGBA color)
{
    if (subdivisions == 0)
        return;
    const float step = 6.2831855f / static_cast<float>(subdivisions);
    const auto at = [&](float angle, float side)
    { return centre + side * dimensions.z * basis.getK() + onEllipse(basis, dimensions.x, dimensions.y, angle); };
    std::vector<CLine> lines;
    float angle = 0;
    for (uint32 k = 0; k < subdivisions; ++k, angle += step)
    {
        lines.push_back({at(angle, 1), at(angle + step, 1)});
        lines.push_back({at(angle, -1), at(angle + step, -1)});
        lines.push_back({at(angle, -1), at(angle, 1)});
    }
    drawLines(driver, lines, color);
}

// The corners are joined in the order given and back to the first, so they must go round the quad;
// swapping two neighbours would draw a crossed outline.
void CPSUtil::drawQuad(IDriver &driver, const CVector &c1, const CVector &c2, const CVector &c3, const CVector &c4,
                       CRGBA color)
{
    drawLines(driver, {{c1, c2}, {c2, c3}, {c3, c4}, {c4, c1}}, color);
}

} // namespace KV3D
