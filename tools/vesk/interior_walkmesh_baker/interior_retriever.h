#pragma once

#include "wyx/vesk/types.h"

namespace KVVESK
{

class CLocalRetriever;
struct CCollisionMesh;

/// Fills an empty retriever from the mesh, which it first moves by `translation`. When `center` is set, it chooses
/// that: the whole metres that bring the mesh near the origin. Throws Exception when the faces cannot be linked.
void computeRetriever(CCollisionMesh &mesh, CLocalRetriever &retriever, CVector &translation, bool center);

} // namespace KVVESK
