#pragma once

namespace KVVESK
{

class CLocalRetriever;
class COuterEdgeMesh;
struct CCollisionMesh;

/// Traces the outline of the linked exterior faces. Each run of passage edges is one door, numbered from 0.
void buildExteriorMesh(CCollisionMesh &mesh, COuterEdgeMesh &outline);

/// Ties each door of the retriever's outline to the border chain that has the same two ends, or warns.
void linkExteriorToInterior(CLocalRetriever &retriever);

} // namespace KVVESK
