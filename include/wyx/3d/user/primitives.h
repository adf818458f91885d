/*
 * Plain vertex records for lines, triangles and quads, built up by inheritance: a base gives the
 * positions and each derived struct adds colours, texture coordinates or both, matched to the
 * vertices by index.
 */
#pragma once

#include "wyx/3d/driver/dru.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/triangle.h"
#include "wyx/misc/math/uv.h"
#include "wyx/misc/math/vector.h"

namespace KV3D
{

// What the user driver's helpers draw. Positions are in the space of the current model matrix.

struct CLineColor : CLine
{
    KVMISC::CRGBA Color0;
    KVMISC::CRGBA Color1;
};

struct CLineUV : CLine
{
    KVMISC::CUV Uv0;
    KVMISC::CUV Uv1;
};

// Derives from CLineColor alone, so it cannot stand in for a CLineUV although it has the same Uv
// fields.
struct CLineColorUV : CLineColor
{
    KVMISC::CUV Uv0;
    KVMISC::CUV Uv1;
};

struct CTriangleColor : KVMISC::CTriangle
{
    KVMISC::CRGBA Color0;
    KVMISC::CRGBA Color1;
    KVMISC::CRGBA Color2;
};

struct CTriangleColorUV : CTriangleColor
{
    KVMISC::CUV Uv0;
    KVMISC::CUV Uv1;
    KVMISC::CUV Uv2;
};

struct CQuad
{
    KVMISC::CVector V0;
    KVMISC::CVector V1;
    KVMISC::CVector V2;
    KVMISC::CVector V3;
};

// Converts to a CQuad singly, but not as an array: the larger element size would break the
// stepping.
struct CQuadColor : CQuad
{
    KVMISC::CRGBA Color0;
    KVMISC::CRGBA Color1;
    KVMISC::CRGBA Color2;
    KVMISC::CRGBA Color3;
};

struct CQuadUV : CQuad
{
    KVMISC::CUV Uv0;
    KVMISC::CUV Uv1;
    KVMISC::CUV Uv2;
    KVMISC::CUV Uv3;
};

struct CQuadColorUV : CQuadColor
{
    KVMISC::CUV Uv0;
    KVMISC::CUV Uv1;
    KVMISC::CUV Uv2;
    KVMISC::CUV Uv3;
};

/// With second texture coordinates.
struct CQuadColorUV2 : CQuadColorUV
{
    // The first digit is the vertex and the second the coordinate set: V1 has Uv1 and Uv12.
    KVMISC::CUV Uv02;
    KVMISC::CUV Uv12;
    KVMISC::CUV Uv22;
    KVMISC::CUV Uv32;
};

} // namespace KV3D
