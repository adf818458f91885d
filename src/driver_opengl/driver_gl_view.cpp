#include "driver_gl.h"
#include "gl_state.h"

namespace KV3D
{

void CDriverGL::setFrustumProjection(float left, float right, float bottom, float top, float znear, float zfar,
                                     bool perspective)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    (perspective ? glFrustum : glOrtho)(left, right, bottom, top, znear, zfar);
    glMatrixMode(GL_MODELVIEW);
}

void CDriverGL::setViewMatrix(const CMatrix &matrix)
{
    _View = matrix;
    _Camera.reset();
}

void CDriverGL::setViewMatrixWithCamera(const CMatrix &matrix, const CVector &cameraPosition)
{
    _View = matrix;
    _Camera = cameraPosition;
}

CMatrix CDriverGL::getEyeFromCamera() const
{
    // The engine looks along y with z up, OpenGL along -z with y up.
    CMatrix changeOfAxes;
    changeOfAxes.setRot(CVector::I, -CVector::K, CVector::J, true);

    CMatrix eye = changeOfAxes * _View;
    if (_Camera)
        eye.setPos(CVector::Null);
    return eye;
}

void CDriverGL::loadModelView()
{
    CMatrix model = _Model;
    if (_Camera)
        model.movePos(-*_Camera);
    glLoadMatrixf((getEyeFromCamera() * model).expandAll());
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
    glLoadMatrixf(getEyeFromCamera().expandAll());
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, toGlColor(forLightMaps ? CRGBA::Black : _Ambient).data());
    for (uint32 index = 0; index <= LightCount; ++index)
    {
        const bool on = index == LightCount ? forLightMaps : !forLightMaps && _LightsOn[index];
        setGlEnabled(GL_LIGHT0 + index, on);
        if (on)
            applyLight(GL_LIGHT0 + index, forLightMaps ? *_LightMapLight : _Lights[index], _Camera.value_or(CVector()));
    }
}

} // namespace KV3D
