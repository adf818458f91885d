/*
 * Holds the outline of a water surface with its default placement, and makes the models that show
 * it in a scene. The bounding box follows from the outline, so setting or reading an outline
 * recomputes it, and clip() relies on it. The size of the screen grid belongs to no single shape:
 * it is one setting for the whole program.
 */
#include "wyx/3d/water/water_shape.h"

#include "wyx/3d/scene/scene.h"
#include "wyx/3d/water/vertex_program_water.h"
#include "wyx/3d/water/water_model.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>

using KVMISC::CVec2;

namespace KV3D
{

namespace
{

uint32 ScreenGridColumns = 20;
uint32 ScreenGridRows = 20;

} // namespace

void CWaterShape::setScreenGridSize(uint32 x, uint32 y)
{
    kvassert(x > 0 && y > 0);
    // The grid's cell size is found by dividing by these counts, so a 0 is raised to 1.
    ScreenGridColumns = std::max(x, 1u);
    ScreenGridRows = std::max(y, 1u);
}

void CWaterShape::getScreenGridSize(uint32 &x, uint32 &y)
{
    x = ScreenGridColumns;
    y = ScreenGridRows;
}

// Both programs are made on the first call, whichever is asked for, and the static pointers keep
// them alive afterwards. The flag is the index: false takes the first, true the second.
CVertexProgramWaterVPNoWave &CWaterShape::getVertexProgram(bool diffuse)
{
    static const CCountedPtr<CVertexProgramWaterVPNoWave> programs[] = {new CVertexProgramWaterVPNoWave(false),
                                                                        new CVertexProgramWaterVPNoWave(true)};
    return *programs[diffuse];
}

void CWaterShape::setShape(const KVMISC::CPolygon2D &poly)
{
    kvassert(poly.Vertices.size() != 0);
    _Poly = poly;
    computeBBox();
}

void CWaterShape::computeBBox()
{
    // An empty outline is reported, and gives an empty box at the origin.
    kvassert(_Poly.Vertices.size() != 0);
    CVec2 min;
    CVec2 max;
    if (!_Poly.Vertices.empty())
        _Poly.getBoundingRect(min, max);
    _BoundingBox.setFromMinMax(min.toVector(), max.toVector());
}

// Uses the default values of the tracks, not the place of any instance. For an instance, pass its
// matrix to the other overload.
void CWaterShape::getShapeInWorldSpace(std::vector<CVector> &points) const
{
    CMatrix matrix;
    matrix.translate(_DefaultPos.getDefault());
    matrix.rotate(_DefaultRotQuat.getDefault());
    matrix.scale(_DefaultScale.getDefault());
    getShapeInWorldSpace(points, matrix);
}

void CWaterShape::getShapeInWorldSpace(std::vector<CVector> &points, const CMatrix &matrix) const
{
    // Earlier contents of the caller's vector are dropped, and the points keep the order of the
    // outline.
    points.clear();
    for (const CVec2 &vertex : _Poly.Vertices)
        points.push_back(matrix.mulPoint(vertex.toVector()));
}

void CWaterShape::reportTo(IWaterSurfaceObserver &observer, const CMatrix &matrix) const
{
    observer.waterSurfaceAdded(_Poly, matrix, _ObserverFlag, usesSceneWaterEnvMap());
}

CTransformShape *CWaterShape::createInstance(CScene &scene)
{
    auto *model = scene.createModel<CWaterModel>(WaterModelId);
    if (!model)
        return nullptr;
    model->Shape = this;
    model->setPos(_DefaultPos.getDefault());
    model->setScale(_DefaultScale.getDefault());
    model->setRotQuat(_DefaultRotQuat.getDefault());
    model->updateDiffuseMapMatrix(true);
    // Comes after the placement, since the observer is handed the matrix that results from it.
    if (IWaterSurfaceObserver *observer = scene.getWaterCallback())
        reportTo(*observer, model->getMatrix());
    return model;
}

bool CWaterShape::clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix)
{
    // The box stays in the shape's own space and each plane is brought there instead. The first
    // plane that refuses the box ends the test, and without planes the shape counts as visible.
    return std::ranges::all_of(pyramid,
                               [&](const CPlane &plane) { return _BoundingBox.clipBack(plane * worldMatrix); });
}

void CWaterShape::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(4);
    stream.serial(_Poly, _PoolID, _EnvMaps, _BumpMaps, _DiffuseMap);
    stream.serial(_HeightMapScale, _HeightMapSpeed, _DiffuseMapMatrix);
    stream.serial(_DefaultPos, _DefaultScale, _DefaultRotQuat, _ExtraRatio, _WaveHeightFactor);
    // Fields added later follow in the order of their versions. Data of version 2 holds the first
    // two of them and leaves the other two as they were. A further field needs a higher version
    // and a place after these.
    if (version >= 1)
        stream.serial(_ExtraFlag);
    if (version >= 2)
        stream.serial(_DistMax);
    if (version >= 3)
        stream.serial(_ObserverFlag);
    if (version >= 4)
        stream.serial(_UseSceneWaterEnvMap);

    // The box is not part of the stream.
    if (stream.isReading())
        computeBBox();
}

} // namespace KV3D
