/*
 * Holds the projection, view, model, fog and light state and turns it into what OpenGL and vertex
 * programs expect. The engine's camera axes differ from OpenGL's, so each matrix path goes through
 * getGlEyeFromCamera. Setting a view or a light only stores it; loadModelView and loadLights send
 * it. Both of those write the same modelview matrix, so the model's has to be loaded again after
 * the lights.
 */
#include "driver_gl.h"
#include "gl_state.h"

#include <algorithm>
#include <array>

namespace KV3D
{
namespace
{

/// The engine looks along y with z up, OpenGL along -z with y up.
CMatrix getGlEyeFromCamera()
{
    CMatrix changeOfAxes;
    changeOfAxes.setRot(CVector::I, -CVector::K, CVector::J, true);
    return changeOfAxes;
}

/// What glFrustum and glOrtho make, in columns.
CMatrix buildGlProjection(float left, float right, float bottom, float top, float znear, float zfar, bool perspective)
{
    // Each pair of opposite planes must differ, since their distances are divisors.
    const float width = right - left;
    const float height = top - bottom;
    const float depth = zfar - znear;
    float columns[16] = {};
    if (perspective)
    {
        columns[0] = 2 * znear / width;
        columns[5] = 2 * znear / height;
        columns[8] = (right + left) / width;
        columns[9] = (top + bottom) / height;
        columns[10] = -(zfar + znear) / depth;
        // This puts -z into w, so the later division shrinks what is far. With znear 1 and zfar 3,
        // columns 10 and 14 are -2 and -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1.
        columns[11] = -1;
        columns[14] = -2 * zfar * znear / depth;
    }
    else
    {
        columns[0] = 2 / width;
        columns[5] = 2 / height;
        columns[10] = -2 / depth;
        columns[12] = -(right + left) / width;
        columns[13] = -(top + bottom) / height;
        columns[14] = -(zfar + znear) / depth;
        columns[15] = 1;
    }
    CMatrix projection;
    projection.set(columns);
    return projection;
}

} // namespace

void CDriverGL::setFrustumProjection(float left, float right, float bottom, float top, float znear, float zfar,
                                     bool perspective)
{
    _GlProjection = buildGlProjection(left, right, bottom, top, znear, zfar, perspective);
    _Frustum = _GlProjection * getGlEyeFromCamera();
    loadProjection();
}

// The given matrix starts from the engine's camera axes, so the change of axes is taken out again
// for OpenGL, whose modelview already contains it.
void CDriverGL::setFrustumMatrix(const CMatrix &matrix)
{
    _Frustum = matrix;
    _GlProjection = matrix * getGlEyeFromCamera().inverted();
    loadProjection();
}

void CDriverGL::loadProjection()
{
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(_GlProjection.expandAll());
    // loadModelView and loadLights load into the current matrix mode, so it has to be left at
    // modelview.
    glMatrixMode(GL_MODELVIEW);
}

void CDriverGL::setDepthRange(float znear, float zfar)
{
    // The clamped values are stored, so getDepthRange returns what is in force: -0.5 and 2 come
    // back as 0 and 1.
    _DepthNear = std::clamp(znear, 0.f, 1.f);
    _DepthFar = std::clamp(zfar, 0.f, 1.f);
    glDepthRange(_DepthNear, _DepthFar);
}

void CDriverGL::getDepthRange(float &znear, float &zfar) const
{
    znear = _DepthNear;
    zfar = _DepthFar;
}

void CDriverGL::setViewMatrix(const CMatrix &matrix)
{
    _View = matrix;
    // Without a separate camera position, the translation inside the view matrix counts again.
    _Camera.reset();
}

void CDriverGL::setViewMatrixWithCamera(const CMatrix &matrix, const CVector &cameraPosition)
{
    _View = matrix;
    _Camera = cameraPosition;
}

CMatrix CDriverGL::getEyeFromCamera() const
{
    CMatrix eye = getGlEyeFromCamera() * _View;
    // The camera's place is taken from the model and the lights instead, which keeps the numbers
    // small. With the camera at x = 10000, a model at 10002 is placed at 2, and the rotation works
    // on that 2.
    if (_Camera)
        eye.setPos(CVector::Null);
    return eye;
}

CMatrix CDriverGL::getModelView() const
{
    CMatrix model = _Model;
    if (_Camera)
        model.movePos(-*_Camera);
    return getEyeFromCamera() * model;
}

void CDriverGL::loadModelView()
{
    glLoadMatrixf(getModelView().expandAll());
}

void CDriverGL::setUniformMatrix(TProgramKind kind, uint32 index, TMatrixKind matrix, TMatrixTransform transform)
{
    const CMatrix projection = _Frustum * getGlEyeFromCamera().inverted();
    CMatrix chosen = matrix == ModelView    ? getModelView()
                     : matrix == Projection ? projection
                                            : projection * getModelView();
    if (transform == Inverse || transform == InverseTranspose)
        chosen.invert();
    if (transform == Transpose || transform == InverseTranspose)
        chosen.transpose();
    // A program constant holds one row, while expandAll gives columns. The x translation,
    // columns[12], thus becomes rows[3], the w of the first constant. Four constants are written,
    // from index on.
    const float *columns = chosen.expandAll();
    std::array<float, 16> rows;
    for (uint32 row = 0; row < 4; ++row)
        for (uint32 column = 0; column < 4; ++column)
            rows[4 * row + column] = columns[4 * column + row];
    setProgramConstantArray(kind, index, 4, rows.data());
}

void CDriverGL::setUniformFog(TProgramKind kind, uint32 index)
{
    // The eye looks along -z.
    const CMatrix modelView = getModelView();
    // These entries are the third row of the modelview, negated. Its dot product with a position
    // (x, y, z, 1) is the distance ahead of the eye: a vertex at z = -7 in eye space gives 7.
    const float *columns = modelView.expandAll();
    setProgramConstant(kind, index, -columns[2], -columns[6], -columns[10], -columns[14]);
}

void CDriverGL::enableFog(bool on)
{
    _FogEnabled = on;
    setGlEnabled(GL_FOG, on);
}

void CDriverGL::setupFog(float start, float end, CRGBA color)
{
    _FogStart = start;
    _FogEnd = end;
    _FogColor = color;
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
    glFogfv(GL_FOG_COLOR, toGlColor(color).data());
}

void CDriverGL::setLight(uint32 index, const CLight &light)
{
    if (index < LightCount)
        _Lights[index] = light;
}

void CDriverGL::enableLight(uint32 index, bool on)
{
    if (index < LightCount)
        _LightsOn[index] = on;
}

void CDriverGL::setDynamicLightForLightMaps(bool on, const CLight &light)
{
    _LightMapLight = on ? std::optional(light) : std::nullopt;
}

void CDriverGL::loadLights(bool forLightMaps)
{
    // OpenGL transforms a light's position by the modelview that is current when it is set, so the
    // eye matrix has to be loaded before applyLight runs.
    glLoadMatrixf(getEyeFromCamera().expandAll());
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, toGlColor(forLightMaps ? CRGBA::Black : _Ambient).data());
    // The slot after the engine's own lights is kept for the light map light. With forLightMaps it
    // is the only one on, and _LightMapLight must then hold a light.
    for (uint32 index = 0; index <= LightCount; ++index)
    {
        const bool on = index == LightCount ? forLightMaps : !forLightMaps && _LightsOn[index];
        setGlEnabled(GL_LIGHT0 + index, on);
        if (on)
            applyLight(GL_LIGHT0 + index, forLightMaps ? *_LightMapLight : _Lights[index], _Camera.value_or(CVector()));
    }
}

} // namespace KV3D
