#pragma once

#include "wyx/3d/container/free_id_list.h"
#include "wyx/3d/driver/landscape_vb_info.h"
#include "wyx/3d/landscape/vertex_program_landscape.h"
#include "wyx/3d/types.h"

#include <array>
#include <string>

namespace KV3D
{

/// Hands out the vertices of one layer from a buffer that grows. Growing, or a new driver, loses what was written and
/// unlocks the buffer: `reallocationOccurs` then stays true until the owner has taken on to refill it.
class CLandscapeVBAllocator
{
public:
    /// The tiles have a second program, for their light maps.
    static constexpr uint32 MaxVertexProgram = 2;

    CLandscapeVBAllocator(TLandscapeLayer type, std::string bufferName);
    CLandscapeVBAllocator(const CLandscapeVBAllocator &) = delete;

    /// Chooses the vertex format. Must come before any vertex is allocated.
    void updateDriver(IDriver *driver);
    /// Frees every vertex and forgets the driver.
    void clear();

    /// The vertex freed last comes first.
    uint32 allocateVertex();
    void deleteVertex(uint32 vid);
    uint32 getNumVerticesAllocated() const { return _Vertices.size(); }
    uint32 countVerticesInUse() const { return getNumVerticesAllocated() - _Vertices.countFree(); }

    bool reallocationOccurs() const { return _ReallocationOccurs; }
    void resetReallocation() { _ReallocationOccurs = false; }
    /// A buffer that the driver no longer holds counts as reallocated.
    void checkVertexBufferResident();

    /// Vertices are written between these two, through the description that suits the type, and drawn outside them.
    void lockBuffer();
    void unlockBuffer();
    bool bufferLocked() const { return _BufferLocked; }
    const CLandscapeFarVBInfo &getFarInfo() const { return _FarInfo; }
    const CLandscapeTileVBInfo &getTileInfo() const { return _TileInfo; }

    /// Makes the buffer and that program, if there is one, the driver's current ones.
    void activate(uint32 vpId);
    void activateVP(uint32 vpId);
    const CVertexProgramLandscape *getVertexProgram(uint32 vpId) const { return _VertexProgram.at(vpId); }

private:
    void grow();
    void allocateVertexBuffer(uint32 numVertices);
    void deleteVertexBuffer();
    void setupSoftwareFormat();
    void setupVBFormatAndVertexProgram();

    TLandscapeLayer _Type;
    bool _ReallocationOccurs = false;
    bool _BufferLocked = false;
    CFreeIdList _Vertices;
    CWeakRefPtr<IDriver> _Driver;
    CVertexBuffer _VB;
    CLandscapeFarVBInfo _FarInfo;
    CLandscapeTileVBInfo _TileInfo;
    std::array<CCountedPtr<CVertexProgramLandscape>, MaxVertexProgram> _VertexProgram;
};

} // namespace KV3D
