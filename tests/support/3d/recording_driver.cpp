/*
 * Keeps the state, draws, clears, copies and uploads that a renderer asks for, so that a test can
 * read them afterwards. A draw needs a current vertex buffer, and an index buffer if it is
 * indexed; it is checked against their sizes, then stored with its corners read out of the buffers
 * and with a copy of the state and material of that moment. Wrong use adds a test failure and
 * mostly answers false, without stopping the test. Textures, programs and queries get small
 * driver-side objects, which carry just enough to answer the interface.
 */
#include "support/3d/recording_driver.h"

#include "wyx/3d/driver/occlusion_query.h"
#include "wyx/3d/driver/program.h"
#include "wyx/3d/driver/ram_buffer_copy.h"
#include "wyx/3d/texture/texture_cube.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

using namespace KV3D;
using namespace KVMISC;

namespace KVTEST
{

namespace
{

// Gives the buffer its driver-side copy, in the place that `Caps.BufferLocation` names at the time
// of the call. A locked buffer fails the test, but the call still goes on.
template <class TInfos, class TBuffer>
TInfos *makeResident(CRecordingDriver &driver, TBuffer &buffer, uint32 elementSize)
{
    EXPECT_FALSE(buffer.isLocked()) << "Buffer '" << buffer.getName() << "' is made current while locked";
    return CRamBufferCopy<TInfos, TBuffer>::makeResident(driver, buffer, elementSize, driver.Caps.BufferLocation);
}

// The driver's side of a texture. `prepareTexture` fills in `Memory` after the texture has been
// generated, so it is 0 until then.
class CUpload final : public ITextureDrvInfos
{
public:
    explicit CUpload(uint32 identifier) : Identifier(identifier) {}
    uint32 getMemoryUsage() const override { return Memory; }

    uint32 Identifier;
    uint32 Memory = 0;
};

// The cast holds only for a texture that this driver has linked, since another driver would have
// put its own type there. The result is null for a texture without an upload.
CUpload *getUpload(const ITexture &texture)
{
    return static_cast<CUpload *>(texture.getDriverTexture());
}

std::string describe(const ITexture &texture)
{
    return texture.supportSharing() ? texture.getShareName() : texture.getClassName();
}

class CCompiledProgram final : public IProgramDrvInfos
{
public:
    CCompiledProgram(IDriver &driver, const IProgram::CSource &source)
        : IProgramDrvInfos(driver), _Indexes(source.ParamIndices)
    {
    }

    // An unknown name gives `NoUniform`, which `setProgramConstantArray` reports if the caller
    // uses it as an index.
    uint32 getUniformIndex(const std::string &name) const override
    {
        return _Indexes.contains(name) ? _Indexes.at(name) : NoUniform;
    }

private:
    std::map<std::string, uint32> _Indexes;
};

// Fixes its answer in `end` from `Caps.VisibleSamples`, so a later change of that number does not
// alter a finished query. It refers to the driver and must not outlive it.
class CQuery final : public IOcclusionQueryObject
{
public:
    explicit CQuery(const CRecordingDriver &driver) : _Driver(driver) {}

    void begin() override { _Result = Pending; }
    void end() override
    {
        _Samples = _Driver.Caps.VisibleSamples;
        _Result = _Samples != 0 ? NotOccluded : Occluded;
    }
    TResult getOcclusionResult() override { return _Result; }
    uint32 getVisibleSampleCount() override { return _Samples; }

private:
    const CRecordingDriver &_Driver;
    TResult _Result = Pending;
    uint32 _Samples = 0;
};

// Reads one value for each corner. The list stays empty when the buffer lacks the value or stores
// fewer bytes than `T` has, as reading those would run into the next value.
template <class T>
std::vector<T> gather(IVBDrvInfos &copy, CVertexBuffer::TValue value, const std::vector<uint32> &indexes)
{
    const CVertexBuffer &buffer = *copy.VertexBufferPtr;
    if (!buffer.hasValueEx(value) || CVertexBuffer::getTypeSize(buffer.getValueType(value)) < sizeof(T))
        return {};
    const uint8 *first = copy.lock(0, 0, true) + buffer.getValueOffEx(value);
    std::vector<T> values(indexes.size());
    // Vertices lie one vertex size apart: with 32 bytes each and the value at offset 12, index 3
    // is read from byte 108. `memcpy` is used because that address need not be aligned for `T`.
    for (size_t corner = 0; corner < indexes.size(); ++corner)
        std::memcpy(&values[corner], first + size_t{indexes[corner]} * buffer.getVertexSize(), sizeof(T));
    return values;
}

void addPrimitives(CPrimitiveCounts &counts, const CRecordingDriver::CDraw &draw)
{
    // The order must match `VerticesEach`, which has to be 1 to 4: a draw with 3 and 36 corners
    // adds 12 to `Triangles`.
    const std::array counters = {&counts.Points, &counts.Lines, &counts.Triangles, &counts.Quads};
    *counters[draw.VerticesEach - 1] += draw.getPrimitiveCount();
}

// Returns false so that a caller can report and leave in one statement.
bool fail(const std::string &reason)
{
    ADD_FAILURE() << reason;
    return false;
}

} // namespace

CRecordingDriver::~CRecordingDriver()
{
    // Must run here, while the members still exist: they are gone when the base destructor runs.
    IDriver::release();
}

bool CRecordingDriver::setMode(const CScreenMode &mode)
{
    // The size goes into `Caps`, so the window size, display mode and read-back pictures follow
    // it.
    Caps.Width = mode.Width;
    Caps.Height = mode.Height;
    return true;
}

void CRecordingDriver::getWindowSize(uint32 &width, uint32 &height) const
{
    width = Caps.Width;
    height = Caps.Height;
}

bool CRecordingDriver::getDisplayModes(std::vector<CScreenMode> &modes)
{
    modes = Caps.DisplayModes;
    return true;
}

bool CRecordingDriver::getCurrentDisplayMode(CScreenMode &mode)
{
    mode = CScreenMode(uint16(Caps.Width), uint16(Caps.Height), 32);
    return true;
}

void CRecordingDriver::clearColorBuffer(CRGBA color)
{
    Clears.push_back(color);
    // Colour clears go into both lists; only this one shows their order among depth and stencil
    // clears.
    ClearSequence.push_back({ColorBuffer, color, 0});
}

bool CRecordingDriver::setRenderTarget(ITexture *texture, uint32 x, uint32 y, uint32 width, uint32 height,
                                       uint32 mipLevel, uint32 cubeFace)
{
    // The state is changed before it is copied into the list, so each entry shows the new target.
    // A null texture stands for the display and has nothing to prepare.
    State.RenderTarget = texture;
    State.TargetRect = CIntRect(sint32(x), sint32(y), width, height);
    State.TargetMipLevel = mipLevel;
    State.TargetCubeFace = cubeFace;
    TargetChanges.push_back(State);
    return !texture || prepareTexture(*texture);
}

void CRecordingDriver::getBuffer(CBitmap &bitmap)
{
    bitmap.resize(Caps.Width, Caps.Height, CBitmap::RGBA);
}

void CRecordingDriver::getColorBufferPart(CBitmap &bitmap, const CIntRect &rect)
{
    // Length of the part inside 0 to `limit`, in 64 bits so that the sum cannot wrap. With limit
    // 640, start -10 and size 100 give 90, start 600 and size 100 give 40, and a part wholly
    // outside gives 0.
    const auto clip = [](sint64 start, uint32 size, uint32 limit)
    { return uint32(std::clamp<sint64>(start + size, 0, limit) - std::clamp<sint64>(start, 0, limit)); };
    bitmap.resize(clip(rect.X, rect.Width, Caps.Width), clip(rect.Y, rect.Height, Caps.Height), CBitmap::RGBA);
}

void CRecordingDriver::getDepthBuffer(std::vector<float> &depths)
{
    depths.assign(size_t{Caps.Width} * Caps.Height, 1.f);
}

void CRecordingDriver::getDepthBufferPart(std::vector<float> &depths, const CIntRect &rect)
{
    // The bitmap serves only to get the size of the clipped part, so that colours and depths are
    // cut alike.
    CBitmap part;
    getColorBufferPart(part, rect);
    depths.assign(size_t{part.getWidth()} * part.getHeight(), 1.f);
}

bool CRecordingDriver::copyTargetToTexture(ITexture &texture, uint32 offsetX, uint32 offsetY, uint32 x, uint32 y,
                                           uint32 width, uint32 height, uint32 mipLevel)
{
    const CIntRect source(sint32(x), sint32(y), width, height);
    // Recorded before the refusal below, so that a test also sees the copies that were turned
    // down.
    Copies.push_back({nullptr, source, &texture, CIntRect(sint32(offsetX), sint32(offsetY), width, height), mipLevel,
                      !Caps.RefuseCopies});
    if (Caps.RefuseCopies)
        return false;
    // Adds in 64 bits, as a large offset could wrap round in 32 and pass. A copy that ends exactly
    // at the edge is accepted.
    if (offsetX + uint64{width} > texture.getWidth(mipLevel) || offsetY + uint64{height} > texture.getHeight(mipLevel))
        return fail("A copy reaches outside texture " + describe(texture));
    return prepareTexture(texture);
}

bool CRecordingDriver::copyTextureRect(ITexture &source, const CIntRect &sourceRect, ITexture &destination,
                                       const CIntRect &destinationRect)
{
    Copies.push_back({&source, sourceRect, &destination, destinationRect, 0, !Caps.RefuseCopies});
    return !Caps.RefuseCopies && prepareTexture(source) && prepareTexture(destination);
}

bool CRecordingDriver::swapBuffers()
{
    ++_FrameCounter;
    // Only the counts of the frame start again; `Draws` runs on over the frames.
    _FrameCounts = {};
    return true;
}

bool CRecordingDriver::prepareTexture(ITexture &texture)
{
    bool allUploaded = false;
    return prepareTexture(texture, true, allUploaded);
}

// Links the texture to this driver and generates its pixels if needed. `allUploaded` turns false
// only when pixels were generated but `upload` is off, so that the caller knows it has to send
// them itself.
bool CRecordingDriver::prepareTexture(ITexture &texture, bool upload, bool &allUploaded, bool recreateShared)
{
    allUploaded = true;
    texture.clearFilterOrWrapTouched();
    // A texture has one link: one set up by another driver is linked here instead, and uploaded again.
    if (texture.DrvLink && &texture.DrvLink->getDriver() == this && !texture.touched())
        return true;

    const bool isNew = linkTexture(texture, [&] { return new CUpload(++_LastTextureId); });
    // A texture that finds its shared upload already there is not generated again, unless
    // `recreateShared` asks for it.
    if (isNew || recreateShared || !texture.supportSharing())
    {
        texture.generate();
        // The pixel format counts in bits: a size of 4096 at 32 bits makes 16384 bytes.
        getUpload(texture)->Memory = texture.getSize() * CBitmap::bitsPerPixel(texture.getPixelFormat()) / 8;
        allUploaded = upload;
        if (upload)
            Uploads.push_back(describe(texture));
    }
    // Without this the early return above would never be taken, and each use would upload again.
    texture.clearTouched();
    texture.releaseIfReleasable();
    return true;
}

bool CRecordingDriver::uploadTextureRect(ITexture &texture, const CIntRect &rect, uint32 mipLevel)
{
    // The negative corners need their own test: X = -4 with width 8 ends at 4, which the
    // right-hand test alone would accept.
    if (rect.X < 0 || rect.Y < 0 || rect.X + rect.Width > texture.getWidth(mipLevel) ||
        rect.Y + rect.Height > texture.getHeight(mipLevel))
        return fail("A rectangle lies outside texture " + describe(texture));
    Uploads.push_back(describe(texture));
    return true;
}

bool CRecordingDriver::uploadCubeFaceRect(ITexture &texture, const CIntRect &rect, uint32 mipLevel, uint32 cubeFace)
{
    // Checks against the face's own size and records the face's name. The cast throws
    // `std::bad_cast` if the texture is no cube.
    return uploadTextureRect(*dynamic_cast<CTextureCube &>(texture).getTexture(cubeFace), rect, mipLevel);
}

void CRecordingDriver::swapTextureHandle(ITexture &first, ITexture &second)
{
    // Both must have an upload before the contents of the two can be exchanged.
    prepareTexture(first);
    prepareTexture(second);
    std::swap(getUpload(first)->Identifier, getUpload(second)->Identifier);
    std::swap(getUpload(first)->Memory, getUpload(second)->Memory);
}

uint32 CRecordingDriver::getTextureIdentifier(const ITexture &texture) const
{
    return getUpload(texture) ? getUpload(texture)->Identifier : 0;
}

bool CRecordingDriver::activeVertexBuffer(CVertexBuffer &buffer)
{
    _Vertices = makeResident<IVBDrvInfos>(*this, buffer, buffer.getVertexSize());
    return true;
}

bool CRecordingDriver::setIndexBuffer(CIndexBuffer &buffer)
{
    _Indexes = makeResident<IIBDrvInfos>(*this, buffer, buffer.getIndexNumBytes());
    return true;
}

bool CRecordingDriver::applyMaterial(CMaterial &material)
{
    // Made once and kept by the material; later calls reuse it.
    if (!material.DrvInfos)
        material.DrvInfos = new IMaterialDrvInfos(*this);
    for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
        if (ITexture *texture = material.getTexture(stage))
            prepareTexture(*texture);
    material.clearTouched();
    // A copy, so that what the caller does to its material later does not show in the draws.
    _Material = material;
    return true;
}

bool CRecordingDriver::recordIndexed(uint32 verticesEach, uint32 firstIndex, uint32 count)
{
    // An empty draw succeeds without any buffer and leaves no record.
    if (count == 0)
        return true;
    if (!_Indexes)
        return fail("No index buffer is current, or it has changed since");
    const CIndexBuffer &buffer = *_Indexes->IndexBufferPtr;
    // `firstIndex` counts indexes, not primitives: from 6, two triangles end at 12. The 64-bit
    // product cannot wrap.
    const uint64 end = firstIndex + uint64{count} * verticesEach;
    if (end > buffer.getNumIndexes())
        return fail("A draw reaches past the end of index buffer '" + buffer.getName() + "'");

    const uint8 *bytes = _Indexes->lock(0, 0, true);
    const uint32 width = buffer.getIndexNumBytes();
    std::vector<uint32> indexes(end - firstIndex);
    for (size_t corner = 0; corner < indexes.size(); ++corner)
        std::memcpy(&indexes[corner], bytes + (firstIndex + corner) * width, width);
    return record(verticesEach, std::move(indexes));
}

bool CRecordingDriver::recordConsecutive(uint32 verticesEach, uint32 firstVertex, uint32 count)
{
    // Two triangles from vertex 4 take the vertices 4 to 9.
    std::vector<uint32> indexes(size_t{count} * verticesEach);
    std::iota(indexes.begin(), indexes.end(), firstVertex);
    // The test for 0 comes first because `record` takes the maximum of the list, which must not be
    // empty.
    return count == 0 || record(verticesEach, std::move(indexes));
}

bool CRecordingDriver::record(uint32 verticesEach, std::vector<uint32> indexes)
{
    if (!_Vertices)
        return fail("No vertex buffer is current, or it has changed since");
    const CVertexBuffer &buffer = *_Vertices->VertexBufferPtr;
    if (const uint32 highest = std::ranges::max(indexes); highest >= buffer.getNumVertices())
        return fail("Vertex " + std::to_string(highest) + " lies outside buffer '" + buffer.getName() + "'");

    // Added only after the checks, so that a failed draw leaves no half-filled entry.
    CDraw &draw = Draws.emplace_back();
    draw.VerticesEach = verticesEach;
    draw.Material = _Material;
    draw.BufferName = buffer.getName();
    draw.State = State;
    draw.Positions = gather<CVector>(*_Vertices, CVertexBuffer::Position, indexes);
    draw.Normals = gather<CVector>(*_Vertices, CVertexBuffer::Normal, indexes);
    draw.UVs = gather<CUV>(*_Vertices, CVertexBuffer::TexCoord0, indexes);
    draw.UVs1 = gather<CUV>(*_Vertices, CVertexBuffer::TexCoord1, indexes);
    draw.Colors = gather<CRGBA>(*_Vertices, CVertexBuffer::PrimaryColor, indexes);
    // Moved last, since the lines above still read it, but before the counting, which takes the
    // number of primitives from it.
    draw.Indexes = std::move(indexes);
    addPrimitives(_FrameCounts, draw);
    return true;
}

CPrimitiveCounts CRecordingDriver::countPrimitives() const
{
    CPrimitiveCounts counts;
    for (const CDraw &draw : Draws)
        addPrimitives(counts, draw);
    return counts;
}

void CRecordingDriver::setupFog(float start, float end, CRGBA color)
{
    State.FogStart = start;
    State.FogEnd = end;
    State.FogColor = color;
}

void CRecordingDriver::setDynamicLightForLightMaps(bool on, const CLight &light)
{
    State.LightMapLightEnabled = on;
    State.LightMapLight = light;
}

void CRecordingDriver::setPerPixelLightColors(CRGBA diffuse, CRGBA specular, float shininess)
{
    State.PerPixelDiffuse = diffuse;
    State.PerPixelSpecular = specular;
    State.PerPixelShininess = shininess;
}

bool CRecordingDriver::supportVertexProgram(uint32 profile) const
{
    return Caps.VertexPrograms && profile == CVertexProgram::wyxvp;
}

bool CRecordingDriver::compileVertexProgram(CVertexProgram *program)
{
    for (IProgram::CSource *source : program->getSources())
    {
        // The first source with a supported profile wins and the rest are passed over. A program
        // that is compiled already keeps what it has.
        if (program->DrvInfos || !supportVertexProgram(source->Profile))
            continue;
        program->DrvInfos = new CCompiledProgram(*this, *source);
        program->bindSource(source);
    }
    return program->DrvInfos != nullptr;
}

bool CRecordingDriver::activeVertexProgram(CVertexProgram *program)
{
    // A program that cannot be compiled leaves the previous one current; null switches programs
    // off.
    if (program && !compileVertexProgram(program))
        return false;
    State.Program = program;
    return true;
}

void CRecordingDriver::setProgramConstantArray(TProgramKind, uint32 firstIndex, uint32 count, const float *values)
{
    EXPECT_NE(firstIndex, IProgramDrvInfos::NoUniform) << "A constant that the program lacks is set";
    // Each constant takes four floats: from index 10, a count of 2 sets 10 and 11 from eight
    // floats.
    for (uint32 index = 0; index < count; ++index, values += 4)
        State.Constants[firstIndex + index] = {values[0], values[1], values[2], values[3]};
}

void CRecordingDriver::setUniformMatrix(TProgramKind kind, uint32 index, TMatrixKind, TMatrixTransform)
{
    // A matrix fills four constants in a row. The temporary array lives until the call returns.
    setProgramConstantArray(kind, index, 4, std::array<float, 16>{}.data());
}

IOcclusionQueryObject *CRecordingDriver::newOcclusionQuery()
{
    if (!Caps.OcclusionQueries)
        return nullptr;
    ++LiveQueries;
    return new CQuery(*this);
}

void CRecordingDriver::freeOcclusionQuery(IOcclusionQueryObject *query)
{
    // Null takes away 0 and may be deleted, so freeing a query that was never given does no harm
    // to the count.
    LiveQueries -= query != nullptr;
    delete query;
}

} // namespace KVTEST
