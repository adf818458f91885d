#include "wyx/3d/water/water_env_map.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/texture/texture_blank.h"
#include "wyx/3d/texture/texture_cube.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

using namespace KVMISC;

namespace KV3D
{
namespace
{

constexpr uint32 RingCount = CWaterEnvMap::FVB_NUM_SECTIONS + 1;
constexpr uint32 FlattenVertexCount = CWaterEnvMap::FVB_NUM_SECTORS * RingCount;
constexpr uint32 FlattenTriangleCount = CWaterEnvMap::FVB_NUM_SECTORS * CWaterEnvMap::FVB_NUM_SECTIONS * 2;

/// The mesh that turns the cube into the projection, the same for every map.
struct CFlattenMesh
{
    CFlattenMesh();

    CVertexBuffer Vertices;
    CIndexBuffer Indexes;
    CMaterial Material;
};

/// Built by the first projection of any map; it lives until the process ends.
CFlattenMesh &initFlattenVB()
{
    static CFlattenMesh mesh;
    return mesh;
}

/// The point of sector `sector` on the square edge of the projection.
void pushOntoSquare(uint32 sector, float &x, float &y)
{
    switch (sector / (CWaterEnvMap::FVB_NUM_SECTORS / 4))
    {
    case 0:
        x = x / y;
        y = 1;
        break;
    case 1:
        y = -y / x;
        x = -1;
        break;
    case 2:
        x = -x / y;
        y = -1;
        break;
    default:
        y = y / x;
        x = 1;
        break;
    }
}

CFlattenMesh::CFlattenMesh()
{
    Vertices.setName("Flatten VB");
    Vertices.setPreferredMemory(CVertexBuffer::AGPPreferred, true);
    Vertices.clearValueEx();
    Vertices.addValueEx(CVertexBuffer::Position, CVertexBuffer::Float3);
    Vertices.addValueEx(CVertexBuffer::TexCoord0, CVertexBuffer::Float3);
    Vertices.initEx();
    Vertices.setNumVertices(FlattenVertexCount);
    Indexes.setName("CWaterEnvMap::_FlattenIB");
    Indexes.setFormat(CIndexBuffer::Indices16);
    Indexes.setNumIndexes(3 * FlattenTriangleCount);

    CVertexBufferReadWrite vertices(Vertices);
    CIndexBufferReadWrite indexes(Indexes);
    const float sections = float(CWaterEnvMap::FVB_NUM_SECTIONS - 1);
    for (uint32 sector = 0; sector < CWaterEnvMap::FVB_NUM_SECTORS; ++sector)
    {
        const float angle = float(sector) * 2 * std::numbers::pi_v<float> / float(CWaterEnvMap::FVB_NUM_SECTORS) +
                            std::numbers::pi_v<float> / 4;
        for (uint32 ring = 0; ring <= CWaterEnvMap::FVB_NUM_SECTIONS; ++ring)
        {
            const float radius = float(ring) / sections;
            float x = std::cos(angle) * radius;
            float y = std::sin(angle) * radius;
            if (ring == CWaterEnvMap::FVB_NUM_SECTIONS)
                pushOntoSquare(sector, x, y);
            if (ring < CWaterEnvMap::FVB_NUM_SECTIONS)
            {
                const uint32 first = sector * 60 + ring * 6;
                const uint32 here = CWaterEnvMap::getFVBVertex(ring, sector);
                const uint32 out = CWaterEnvMap::getFVBVertex(ring + 1, sector);
                const uint32 next = CWaterEnvMap::getFVBVertex(ring, sector + 1);
                const uint32 nextOut = CWaterEnvMap::getFVBVertex(ring + 1, sector + 1);
                indexes.setTri(first, here, nextOut, out);
                indexes.setTri(first + 3, here, next, nextOut);
            }
            // The centre looks straight up, the last two rings along the horizon.
            const float elevation = std::acos(std::min(float(ring) / sections, 1.f));
            const CVector direction(std::cos(angle) * std::cos(elevation), std::sin(angle) * std::cos(elevation),
                                    std::sin(elevation));
            const uint32 vertex = CWaterEnvMap::getFVBVertex(ring, sector);
            vertices.setValueFloat3Ex(CVertexBuffer::Position, vertex, x, 0.5f, y);
            vertices.setValueFloat3Ex(CVertexBuffer::TexCoord0, vertex, -direction.x, direction.z, -direction.y);
        }
    }

    Material.initUnlit();
    Material.setShader(CMaterial::Normal);
    Material.texEnvOpRGB(0, CMaterial::TTexOperator::Replace);
    Material.texEnvArg0RGB(0, CMaterial::TTexSource::Texture, CMaterial::SrcColor);
    Material.texEnvOpAlpha(0, CMaterial::TTexOperator::Replace);
    Material.texEnvArg0Alpha(0, CMaterial::TTexSource::Constant, CMaterial::SrcAlpha);
    Material.texConstantColor(0, CRGBA::White);
    Material.setDoubleSided(true);
    Material.setZWrite(false);
    Material.setZFunc(CMaterial::TZFunc::Always);
}

/// The cube and the projection keep their sizes after giving their pixels to the driver.
template <class TBase>
class CUnsharedTexture : public TBase
{
public:
    explicit CUnsharedTexture(uint32 size) : _Size(size) {}

    uint32 getWidth(uint32 numMipMap) const override
    {
        kvassert(numMipMap == 0);
        return _Size;
    }
    uint32 getHeight(uint32 numMipMap) const override
    {
        kvassert(numMipMap == 0);
        return _Size;
    }
    bool supportSharing() const override { return false; }

private:
    uint32 _Size;
};

class CTextureCubeUnshared final : public CUnsharedTexture<CTextureCube>
{
public:
    KVMISC_CLASS_NAME(CWaterEnvMap::init::CTextureCubeUnshared)
    using CUnsharedTexture::CUnsharedTexture;
};

class CTexture2DUnshared final : public CUnsharedTexture<CTextureBlank>
{
public:
    KVMISC_CLASS_NAME(CWaterEnvMap::init::CTexture2DUnshared)

    explicit CTexture2DUnshared(uint32 size) : CUnsharedTexture(size) { resize(size, size, getPixelFormat(), true); }
};

void setFilters(ITexture &texture)
{
    texture.setFilterMode(ITexture::Linear, ITexture::LinearNoMipMap);
}

/// The index of the step of `stepLength` seconds that `time` falls in, counted from 0; nothing for a time that is no
/// number. Far times, the infinities among them, stop at 2^62 either way, where an index and the refreshes that
/// invalidate moves it back still fit in 64 bits.
std::optional<sint64> stepIndexAt(double time, double stepLength)
{
    constexpr double farthest = 4611686018427387904.0;
    const double index = std::trunc(time / stepLength);
    if (std::isnan(index))
        return std::nullopt;
    return static_cast<sint64>(std::clamp(index, -farthest, farthest));
}

/// Whatever part of the display the caller draws on, a face or the projection fills its whole texture.
void drawOnWholeTarget(IDriver &driver)
{
    driver.setViewport({});
    driver.setScissor({});
}

} // namespace

CWaterEnvMap::CWaterEnvMap()
{
    invalidate();
}

CWaterEnvMap::~CWaterEnvMap() = default;

uint32 CWaterEnvMap::getFVBVertex(uint32 section, uint32 sector)
{
    kvassert(section <= FVB_NUM_SECTIONS);
    return section + (sector % FVB_NUM_SECTORS) * RingCount;
}

void CWaterEnvMap::init(uint32 cubeMapSize, uint32 projection2DSize, double updatePeriod, IDriver &driver)
{
    kvassert(cubeMapSize > 0);
    kvassert(KVMISC::isPowerOf2(cubeMapSize));
    kvassert(projection2DSize > 0);
    kvassert(KVMISC::isPowerOf2(projection2DSize));

    auto *cube = new CTextureCubeUnshared(cubeMapSize);
    _EnvCubic = cube;
    cube->setRenderTarget(true);
    cube->setWrapS(ITexture::Clamp);
    cube->setWrapT(ITexture::Clamp);
    setFilters(*cube);
    const CCountedPtr<ITexture> face = new CTexture2DUnshared(cubeMapSize);
    setFilters(*face);
    face->setRenderTarget(true);
    for (uint32 index = 0; index < FaceCount; ++index)
        cube->setTexture(index, face);
    driver.prepareTexture(*cube);
    face->reset(face->getPixelFormat());

    _Env2D = new CTexture2DUnshared(projection2DSize);
    _Env2D->setWrapS(ITexture::Clamp);
    _Env2D->setWrapT(ITexture::Clamp);
    _Env2D->setRenderTarget(true);
    setFilters(*_Env2D);
    driver.prepareTexture(*_Env2D);
    _Env2D->reset(_Env2D->getPixelFormat());

    _UpdatePeriod = updatePeriod;
    _LastUpdateTime = -1;
    invalidate();
    _CurrentStep = 0;
    _CubeSize = cubeMapSize;
    _ProjectionSize = projection2DSize;
    _DriverResetCount = driver.getResetCounter();
}

void CWaterEnvMap::invalidate()
{
    _LastUpdateTime = -1;
    _StartRenderTime = -1;
    _LastRenderTick = _UpdatePeriod != 0 ? _LastRenderTick - 6 : -1;
    _CurrentStep = 0;
    _WholeRefreshDue = true;
}

void CWaterEnvMap::update(double time, IDriver &driver)
{
    if (!_EnvCubic || !_Env2D)
    {
        kvwarning("CWaterEnvMap::update: the map has not been initialised");
        return;
    }
    // Recreated, the driver's textures are empty: water would reflect nothing until the faces came round again.
    if (driver.getResetCounter() != _DriverResetCount)
    {
        _DriverResetCount = driver.getResetCounter();
        invalidate();
    }
    // Without a period every new time would be a whole refresh, and a time that is no number is never the last one.
    if (std::isnan(time) || time == _LastUpdateTime)
        return;
    _LastUpdateTime = time;

    uint32 steps = 6;
    if (_UpdatePeriod > 0)
    {
        const std::optional<sint64> tick = stepIndexAt(time, _UpdatePeriod / 6);
        if (!tick)
            return;
        // Counted modulo 2^32, as the steps are: the two far ends lie 2^63 steps apart, beyond a signed count.
        steps = uint32(uint64(*tick) - uint64(_LastRenderTick));
        _LastRenderTick = *tick;
    }
    // Moving the step index back by a refresh makes one only while it was counted in this period and from a time no
    // later than this one: not after an `init` with another period, nor for a time before 0 on a new map.
    if (std::exchange(_WholeRefreshDue, false))
        steps = FaceCount;
    if (steps == 0)
        return;
    if (_CurrentStep == 0)
        _StartRenderTime = time;

    // Drawing goes back to the caller's target, viewport and scissor, which a renderer that draws a scene also puts
    // back after each face: the caller may be drawing its view into a texture.
    const IDriver::CRenderTargetArea target = driver.getRenderTargetArea();
    const CViewRect viewport = driver.getViewport();
    const CScissorRect scissor = driver.getScissor();
    // Unsigned on purpose: a clock that went back gives a huge count, which wraps to no face at all.
    const uint32 end = _CurrentStep + steps < 5 ? _CurrentStep + steps : 5;
    for (uint32 face = _CurrentStep; face < end; ++face)
    {
        driver.setRenderTarget(_EnvCubic, 0, 0, _CubeSize, _CubeSize, 0, TextureFaceOfRenderFace[face]);
        drawOnWholeTarget(driver);
        render(face, _StartRenderTime);
    }
    _CurrentStep = end;
    if (_CurrentStep == 5 && _CurrentStep + steps > 5)
        renderProjection(driver);
    driver.restoreRenderTarget(target);
    driver.setViewport(viewport);
    driver.setScissor(scissor);
}

void CWaterEnvMap::renderProjection(IDriver &driver)
{
    driver.setRenderTarget(_Env2D, 0, 0, _ProjectionSize, _ProjectionSize);
    drawOnWholeTarget(driver);
    CFlattenMesh &mesh = initFlattenVB();
    driver.activeVertexProgram(nullptr);
    driver.activeVertexBuffer(mesh.Vertices);
    driver.setIndexBuffer(mesh.Indexes);
    driver.setFrustumProjection(-1, 1, -1, 1, 0, 1, false);
    driver.setViewMatrix(CMatrix::Identity);
    driver.setModelMatrix(CMatrix::Identity);
    mesh.Material.setTexture(0, _EnvCubic);
    mesh.Material.texConstantColor(0, {255, 255, 255, _Alpha});
    // The projection copies what the faces saw into every texel and channel; the fog, the wireframe and the colour
    // mask of the view drawn next have no place in it.
    const bool fog = driver.isFogEnabled();
    const IDriver::TPolygonMode polygonMode = driver.getPolygonMode();
    const std::array<bool, 4> mask = driver.getColorWriteMask();
    driver.enableFog(false);
    driver.setPolygonMode(IDriver::Filled);
    driver.setColorWriteMask(true, true, true, true);
    driver.drawIndexedTriangles(mesh.Material, 0, FlattenTriangleCount);
    driver.setColorWriteMask(mask[0], mask[1], mask[2], mask[3]);
    driver.setPolygonMode(polygonMode);
    driver.enableFog(fog);
    // The mesh outlives every map and must not keep one alive.
    mesh.Material.setTexture(0, nullptr);
    _CurrentStep = 0;
}

} // namespace KV3D
