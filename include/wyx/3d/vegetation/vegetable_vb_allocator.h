#pragma once

#include "wyx/3d/container/free_id_list.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/types.h"

namespace KV3D
{

class IDriver;

/// Hands out single vertices of one layout from a growing buffer in system memory, and mirrors that buffer in the
/// driver's memory where the driver allows it. Without the mirror it works all the same.
///
/// Both layouts hold a position relative to the bend centre, two colours whose alphas are the texel of the dynamic
/// light map, the texture's coordinates (set 0), the bend parameters (set 1) and the bend centre (set 2).
class CVegetableVBAllocator
{
public:
    enum TVBType : uint32
    {
        /// With a normal.
        VBTypeLighted,
        /// With a fourth float in the position and in the bend parameters.
        VBTypeUnlit,
        VBTypeCount
    };

    /// A maximum of 0 never asks for driver memory.
    void init(TVBType type, uint32 maxVertexInBufferHard);
    /// Frees every vertex and forgets the driver.
    void clear();

    /// Must come before any vertex is allocated. Also restores a mirror that the driver has lost.
    void updateDriver(IDriver *driver);

    /// Vertices are written between these two, and drawn outside them.
    void lockBuffer();
    void unlockBuffer();

    uint32 getNumUserVerticesAllocated() const { return _VBSoft.getNumVertices() - _Vertices.countFree(); }
    bool exceedMaxVertexInBufferHard(uint32 numAddVerts) const
    {
        return uint64{getNumUserVerticesAllocated()} + numAddVerts > _MaxVertexInBufferHard;
    }

    /// The vertex freed last comes first. The buffer may grow, so the caller must hold no lock of its own on it.
    uint32 allocateVertex();
    void deleteVertex(uint32 vid);

    /// Write a vertex here, then flush it. Colours are in the driver's order.
    CVertexBuffer &getSoftwareVertexBuffer() { return _VBSoft; }
    void flushVertex(uint32 vid);

    /// Makes the vertices the driver's current ones.
    void activate();

private:
    void setupVBFormat();
    void grow();
    void allocateVertexBufferAndFillVBHard(uint32 numVertices);
    void createVertexBufferHard();
    void deleteVertexBufferHard();
    void copyToHard(uint32 first, uint32 count);

    TVBType _Type = VBTypeUnlit;
    CFreeIdList _Vertices;
    CVertexBuffer _VBSoft;
    CVertexBuffer _VBHard;
    /// Held so that flushing a vertex does not go to the driver each time.
    CVertexBufferRead _SoftLock;
    CVertexBufferReadWrite _HardLock;
    CWeakRefPtr<IDriver> _Driver;
    bool _VBHardOk = false;
    uint32 _MaxVertexInBufferHard = 0;
};

} // namespace KV3D
