#pragma once

#include "wyx/3d/driver/view_rect.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/triangle.h"
#include "wyx/misc/math/uv.h"
#include "wyx/misc/math/vector.h"

#include <span>

namespace KV3D
{

class CMaterial;
class IDriver;
class ITexture;

struct CLine
{
    KVMISC::CVector V0;
    KVMISC::CVector V1;
};

struct CTriangleUV : KVMISC::CTriangle
{
    KVMISC::CUV Uv0;
    KVMISC::CUV Uv1;
    KVMISC::CUV Uv2;
};

/// Loads drivers, and draws simple primitives without a scene. For the rendering thread only.
class CDRU
{
public:
    /// A new driver that the caller owns; its library stays loaded for good. Failures throw an EDru (dru_errors.h).
    static IDriver *createGlDriver();
    static IDriver *createGlEsDriver();
    static IDriver *createD3DDriver();

    // In fractions of the viewport from its bottom left. These replace the driver's viewport and matrices.

    static void drawBitmap(float x, float y, float width, float height, ITexture &texture, IDriver &driver,
                           CViewRect viewport = {}, bool blend = true);
    static void drawLine(float x0, float y0, float x1, float y1, IDriver &driver,
                         KVMISC::CRGBA color = KVMISC::CRGBA::White, CViewRect viewport = {});
    static void drawTriangle(float x0, float y0, float x1, float y1, float x2, float y2, IDriver &driver,
                             KVMISC::CRGBA color, CViewRect viewport = {});
    static void drawQuad(float x0, float y0, float x1, float y1, IDriver &driver, KVMISC::CRGBA color,
                         CViewRect viewport = {});
    static void drawQuad(float xCenter, float yCenter, float halfSize, IDriver &driver, KVMISC::CRGBA color,
                         CViewRect viewport = {});
    /// The colours go round from (x0, y0) through (x1, y0).
    static void drawQuad(float x0, float y0, float x1, float y1, KVMISC::CRGBA color0, KVMISC::CRGBA color1,
                         KVMISC::CRGBA color2, KVMISC::CRGBA color3, IDriver &driver, CViewRect viewport = {});
    static void drawWiredQuad(float x0, float y0, float x1, float y1, IDriver &driver, KVMISC::CRGBA color,
                              CViewRect viewport = {});
    static void drawWiredQuad(float xCenter, float yCenter, float halfSize, IDriver &driver, KVMISC::CRGBA color,
                              CViewRect viewport = {});

    // With the matrices that the driver holds.

    static void drawTrianglesUnlit(std::span<const CTriangleUV> triangles, CMaterial &material, IDriver &driver);
    static void drawLinesUnlit(std::span<const CLine> lines, CMaterial &material, IDriver &driver);
    static void drawSpaceLine(const KVMISC::CVector &a, const KVMISC::CVector &b, KVMISC::CRGBA color, IDriver &driver);
    /// The box that three edges span from a corner.
    static void drawWireBox(const KVMISC::CVector &corner, const KVMISC::CVector &i, const KVMISC::CVector &j,
                            const KVMISC::CVector &k, KVMISC::CRGBA color, IDriver &driver);
};

} // namespace KV3D
