#pragma once

#include "wyx/3d/driver/material.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/text/letter_colors.h"
#include "wyx/misc/math/matrix.h"

namespace KV3D
{

class CFrustum;
class CRenderStringBuffer;
class IDriver;

/// A string that CGlyphCacheManager has laid out: one quad for each visible letter, in pixels, with x to the right
/// and z up from the start of the base line.
class CComputedString
{
public:
    /// The point of the string that goes to the drawing position.
    enum THotSpot : uint32
    {
        BottomLeft,
        MiddleLeft,
        TopLeft,
        BottomCentre,
        Centre,
        TopCentre,
        BottomRight,
        MiddleRight,
        TopRight,
        HotSpotCount
    };

    static constexpr uint32 VerticesPerQuad = 4;

    /// Each runs counter-clockwise from its bottom left.
    CVertexBuffer Quads;
    /// The font manager's material when the string was laid out, with the glyphs that its quads name. Shared, so that
    /// the string still draws them once its context is bound to another manager, or that manager is gone.
    KVMISC::CCountedPtr<CMaterial> FontMaterial;
    CRGBA Color;
    /// The sum of the advances.
    float Width = 0;
    /// From the lowest letter's bottom to the highest one's top.
    float Height = 0;
    float BoxXMin = 0;
    float BoxZMin = 0;
    float BoxXMax = 0;
    float BoxZMax = 0;
    /// How far the lowest letter reaches below the base line.
    float Baseline = 0;
    /// The quads that are drawn. The range may run past the end.
    uint32 SelectionStart = 0;
    uint32 SelectionSize = 0xFFFFFFFF;
    /// Used by `drawClippedToBuffer` alone.
    CLetterColors LetterColors;

    /// A string without quads can only be measured.
    explicit CComputedString(bool withQuads = true);

    /// From the hot spot to the bottom left.
    CVector getHotSpotVector(THotSpot hotSpot) const;

    /// Draws over the picture, at a fraction of the viewport. This replaces the driver's matrices.
    void drawOnScreen(IDriver &driver, float x, float y, THotSpot hotSpot = BottomLeft, float scaleX = 1,
                      float scaleZ = 1, float rotateY = 0, bool correct43 = false, bool roundToPixel = true);
    /// One unit of `matrix` stands for as many pixels as the window is high.
    void drawInWorld(IDriver &driver, CMatrix matrix, THotSpot hotSpot = Centre);

    /// Appends what lies inside a rectangle. All coordinates are fractions of the window.
    void drawClippedToBuffer(IDriver &driver, CRenderStringBuffer &buffer, float x, float y, float xMin, float yMin,
                             float xMax, float yMax) const;
    /// The same, with the result scaled and then taken to `depth` in the camera's space.
    void drawUnprojectedToBuffer(IDriver &driver, CRenderStringBuffer &buffer, const CFrustum &frustum,
                                 const CMatrix &scaleMatrix, float x, float y, float depth, float xMin, float yMin,
                                 float xMax, float yMax) const;

    uint32 countSelectedQuads() const;

private:
    void drawSelection(IDriver &driver, const CMatrix &model, bool inDepth);
};

} // namespace KV3D
