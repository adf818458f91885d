#pragma once

namespace KVVESK
{

class CLocalRetriever;
struct CCollisionMesh;

/// Groups the linked interior faces into surfaces, and gives the retriever those and the chains around them.
void buildSurfaces(CCollisionMesh &mesh, CLocalRetriever &retriever);

/// Gives the retriever the faces on which heights are read. Runs after buildSurfaces.
void buildInteriorFaces(const CCollisionMesh &mesh, CLocalRetriever &retriever);

} // namespace KVVESK
