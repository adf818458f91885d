/*
 * Hands out vertex numbers in one vertex buffer for a landscape layer, and owns the vertex
 * programs that go with its format. When the free numbers run out, the buffer and the list of
 * numbers grow together and existing numbers stay valid, but the contents must be written again,
 * which a reallocation flag tells the landscape. The driver has to be set before the first vertex
 * is allocated. Filling takes place between lock and unlock, and the buffer must be unlocked
 * before it is activated for drawing.
 */
#include "wyx/3d/landscape/landscape_vb_allocator.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/misc/log/debug.h"

#include <utility>

namespace KV3D
{
namespace
{

// The capacity goes from 0 to 4048, then to 5072, 6096 and so on. Each step forces a refill, so
// the first is large.
constexpr uint32 FirstGrowth = 4048;
constexpr uint32 LaterGrowth = 1024;

} // namespace

CLandscapeVBAllocator::CLandscapeVBAllocator(TLandscapeLayer type, std::string bufferName)
    : _Type(type), _VB(std::move(bufferName))
{
    _VB.setPreferredMemory(CVertexBuffer::AGPPreferred, false);
}

void CLandscapeVBAllocator::updateDriver(IDriver *driver)
{
    kvassert(driver);
    if (!driver || _Driver == driver)
        return;

    deleteVertexBuffer();
    _Driver = driver;
    // Emptied before the format is chosen, because lockBuffer judges the layout of the buffer by
    // whether the first program is there.
    _VertexProgram = {};
    if (CVertexProgramLandscape::isUsableOn(*driver))
        setupVBFormatAndVertexProgram();
    else
        setupSoftwareFormat();
    // Allocates the same number again, so the vertex numbers held by the patches remain valid on
    // the new driver.
    if (getNumVerticesAllocated() > 0)
        allocateVertexBuffer(getNumVerticesAllocated());
}

void CLandscapeVBAllocator::setupSoftwareFormat()
{
    // Far1 carries a colour for the alpha that fades it, and the tiles carry a third set of
    // coordinates for the dynamic light map.
    _VB.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | CVertexBuffer::TexCoord1Flag |
                        (_Type == TLandscapeLayer::Far1 ? CVertexBuffer::PrimaryColorFlag : 0) |
                        (_Type == TLandscapeLayer::Tile ? CVertexBuffer::TexCoord2Flag : 0));
}

void CLandscapeVBAllocator::setupVBFormatAndVertexProgram()
{
    _VB.clearValueEx();
    _VB.addValueEx(CVertexBuffer::Position, CVertexBuffer::Float3);
    _VB.addValueEx(CVertexBuffer::TexCoord0, CVertexBuffer::Float2);
    _VB.addValueEx(CVertexBuffer::TexCoord1, CVertexBuffer::Float2);
    _VB.addValueEx(CVertexBuffer::TexCoord2, CVertexBuffer::Float2);
    _VB.addValueEx(CVertexBuffer::TexCoord3, CVertexBuffer::Float3);
    // Far0 is the base that the other layer fades over, and its vertices do without this value.
    if (_Type != TLandscapeLayer::Far0)
        _VB.addValueEx(CVertexBuffer::TexCoord4, CVertexBuffer::Float2);
    _VB.initEx();

    _VertexProgram[0] = new CVertexProgramLandscape(_Type, false);
    const bool compiled = _Driver->compileVertexProgram(_VertexProgram[0]);
    kvassertAs(compiled, "_Driver->compileVertexProgram(_VertexProgram[0])");
    if (_Type != TLandscapeLayer::Tile)
        return;

    _VertexProgram[1] = new CVertexProgramLandscape(_Type, true);
    const bool lightMapCompiled = _Driver->compileVertexProgram(_VertexProgram[1]);
    kvassertAs(lightMapCompiled, "_Driver->compileVertexProgram(_VertexProgram[1])");
}

void CLandscapeVBAllocator::clear()
{
    _Vertices.clear();
    deleteVertexBuffer();
    _VertexProgram = {};
    _ReallocationOccurs = false;
    _Driver = nullptr;
}

uint32 CLandscapeVBAllocator::allocateVertex()
{
    if (!_Vertices.hasFree())
        grow();
    return _Vertices.take();
}

void CLandscapeVBAllocator::grow()
{
    const uint32 oldCount = getNumVerticesAllocated();
    const uint32 newCount = oldCount + (oldCount == 0 ? FirstGrowth : LaterGrowth);
    // The buffer grows before the numbers do, so no number is handed out that has no place in it.
    allocateVertexBuffer(newCount);
    _Vertices.grow(newCount);
}

// A number out of range or already free is reported by the list and trips an assertion.
void CLandscapeVBAllocator::deleteVertex(uint32 vid)
{
    const CFreeIdList::TRelease released = _Vertices.release(vid);
    kvassertAs(released != CFreeIdList::OutOfRange, "vid<_NumVerticesAllocated");
    kvassertAs(released != CFreeIdList::AlreadyFree, "!_VertexInfos[vid].Free");
}

void CLandscapeVBAllocator::allocateVertexBuffer(uint32 numVertices)
{
    kvassert(_Driver);
    _ReallocationOccurs = true;
    // The infos are bound to the buffer as it was, so they must let go before it is resized. The
    // landscape locks it again when it refills.
    unlockBuffer();
    _VB.setNumVertices(numVertices);
}

void CLandscapeVBAllocator::deleteVertexBuffer()
{
    unlockBuffer();
    _VB.deleteAllVertices();
}

void CLandscapeVBAllocator::checkVertexBufferResident()
{
    // An empty buffer has nothing to lose and so asks for no refill.
    if (getNumVerticesAllocated() > 0 && !_VB.isResident())
        _ReallocationOccurs = true;
}

void CLandscapeVBAllocator::lockBuffer()
{
    unlockBuffer();
    const bool useVertexProgram = _VertexProgram[0];
    if (_Type == TLandscapeLayer::Tile)
        _TileInfo.bindBuffer(_VB, useVertexProgram);
    else
        _FarInfo.bindBuffer(_VB, useVertexProgram);
    _BufferLocked = true;
}

void CLandscapeVBAllocator::unlockBuffer()
{
    // Both infos are released without asking which was bound, so this may also be called when
    // nothing is locked, as lockBuffer does.
    _FarInfo.release();
    _TileInfo.release();
    _BufferLocked = false;
}

void CLandscapeVBAllocator::activate(uint32 vpId)
{
    kvassert(!_BufferLocked);
    activateVP(vpId);
    if (_Driver && getNumVerticesAllocated() > 0)
        _Driver->activeVertexBuffer(_VB);
}

void CLandscapeVBAllocator::activateVP(uint32 vpId)
{
    kvassert(_Driver);
    // Without a program at this index the call has no effect, so callers need not ask whether
    // vertex programs are in use.
    if (!_Driver || !getVertexProgram(vpId))
        return;
    const bool activated = _Driver->activeVertexProgram(_VertexProgram[vpId]);
    kvassertAs(activated, "_Driver->activeVertexProgram(_VertexProgram[vpId])");
}

} // namespace KV3D
