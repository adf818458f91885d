#pragma once

namespace KVVESK
{

class CLocalRetriever;
class COuterEdgeMesh;
struct CCollisionMesh;

/// Traces the outline of the linked exterior faces. Each run of passage edges is one door, numbered from 0. Throws
/// Exception, and leaves `outline` as it was, when the outline has more edges, or reaches further, than a retriever's
/// file takes.
void buildExteriorMesh(CCollisionMesh &mesh, COuterEdgeMesh &outline);

/// Ties each door of the retriever's outline to the border chain that has the same two ends, or warns.
void linkExteriorToInterior(CLocalRetriever &retriever);

} // namespace KVVESK
