#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/vector.h"

namespace KV3D
{

/// How the editing tools read and set the frame of one instance (one particle of the owner) of a zone, a vortex or
/// an emitter kind, and scale it. An index is a particle index of the owner; another one, as on an object that is not
/// bound, fails an assertion and changes nothing, and a query then answers as an object without instances would.
class IPSMover
{
public:
    virtual ~IPSMover() = default;

    virtual bool acceptsUniformScale() const { return false; }
    virtual bool acceptsNonUniformScale() const { return false; }
    virtual void setNonUniformScale(uint32 /*index*/, const CVector & /*scale*/) {}
    virtual void setUniformScale(uint32 /*index*/, float /*scale*/) {}
    virtual CVector getScaleVector(uint32 /*index*/) const { return {1, 1, 1}; }

    /// True for an instance that keeps only a normal: its frame is then the basis built around that normal.
    virtual bool storesNormalOnly() const { return false; }
    virtual CVector getNormalVector(uint32 /*index*/) const { return CVector::Null; }
    virtual void setNormalVector(uint32 /*index*/, const CVector & /*normal*/) {}

    virtual void setMatrix(uint32 index, const CMatrix &matrix) = 0;
    virtual CMatrix getMatrix(uint32 index) const = 0;
};

} // namespace KV3D
