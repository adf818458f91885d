#pragma once

#include "wyx/3d/character_lod/lod_character_atlas.h"
#include "wyx/3d/character_lod/lod_character_instance.h"
#include "wyx/3d/character_lod/lod_character_shape_bank.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/driver/vertex_stream_manager.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KV3D
{

/// Holds the banks of character LOD shapes, and draws crowds of them, already animated and lit, in few large batches.
/// A shape id is its bank's index times 65536 plus its index in the bank.
class CLodCharacterManager : public CRefCount
{
public:
    CLodCharacterManager();
    CLodCharacterManager(const CLodCharacterManager &) = delete;

    // Banks. Call `compile` once they have changed.

    uint32 createShapeBank();
    /// Null for a free place.
    CLodCharacterShapeBank *getShapeBank(uint32 bankId) const;
    void deleteShapeBank(uint32 bankId);
    /// Makes the shapes' names known. True when one occurs twice, of which the first stays.
    bool compile();
    void reset();

    /// Null, or -1, for an unknown shape.
    const CLodCharacterShape *getShape(uint32 shapeId) const;
    sint32 getShapeIdByName(const std::string &name) const;

    // Instances

    /// Prepares the instance for its `ShapeId`.
    void initInstance(CLodCharacterInstance &instance);
    void releaseInstance(CLodCharacterInstance &instance);
    /// False for an instance not prepared here, or since then given another `ShapeId`, or whose bank was deleted or
    /// replaced by a later one in its place.
    bool isPreparedForItsShape(const CLodCharacterInstance &instance) const;

    /// Paints an instance: start, then for each mesh that it wears fill the bitmaps of its materials and add its table.
    /// The start answers false for an instance that got no cell, and stays white.
    bool startTextureCompute(const CLodCharacterInstance &instance);
    CLodCharacterTmpBitmap &getTmpBitmap(uint8 material) { return _TmpBitmaps[material]; }
    void addTextureCompute(const CLodCharacterInstance &instance, const CLodCharacterTexInfo &lodTexture);
    void endTextureCompute(const CLodCharacterInstance &instance, uint32 bitmapsUsed);

    /// CSystemGeometry::intersectInRaySpace on the instance's present key. False when it has none.
    bool fastIntersect(const CLodCharacterInstance &instance, const CMatrix &toRaySpace, float &dist2D, float &distZ,
                       bool computeDist2D) const;

    // Batches

    void setMaxVertex(uint32 count);
    void setVertexStreamNumVBHard(uint32 count);
    /// How the shapes are turned within their characters.
    void setLightingMatrix(const CMatrix &matrix);

    /// Vertices are written relative to `managerPos`, which should be near the camera.
    void beginRender(IDriver *driver, const CVector &managerPos);
    /// False when the batch is full: end it, begin another and try again. `lightDirection` is that in which it travels.
    bool addRenderCharacterKey(const CLodCharacterInstance &instance, const CMatrix &worldMatrix, CRGBA ambient,
                               CRGBA diffuse, const CVector &lightDirection);
    void endRender();
    bool isRendering() const { return _Rendering; }

private:
    bool ownsCellOf(const CLodCharacterInstance &instance) const;
    uint64 getBankSerial(uint32 shapeId) const;
    /// The shape's UV of the vertex, in the instance's cell.
    CUV getUV(const CLodCharacterInstance &instance, const CLodCharacterShape &shape, size_t vertex) const;
    CVector computeLightInShape(const CMatrix &worldMatrix, const CVector &lightDirection) const;
    void appendTriangles(const CLodCharacterShape &shape);
    void drawBatch();

    std::vector<std::unique_ptr<CLodCharacterShapeBank>> _ShapeBankArray;
    std::map<std::string, uint32> _ShapeMap;
    /// For each place, which of the banks created so far it holds, counted from 1.
    std::vector<uint64> _BankSerials;
    uint64 _BanksCreated = 0;

    CLodCharacterAtlas _Atlas;
    std::array<CLodCharacterTmpBitmap, 256> _TmpBitmaps;

    CMaterial _Material;
    CMatrix _LightCorrectionMatrix;
    uint32 _MaxNumVertices = 3000;
    uint32 _NumVBHard = 8;
    CVertexStreamManager _VertexStream;
    CIndexBuffer _Triangles{"CLodCharacterManager::_Triangles"};

    bool _Rendering = false;
    CVector _ManagerMatrixPos;
    /// Null until a character locks the stream.
    uint8 *_VertexData = nullptr;
    uint32 _CurrentVertexId = 0;
    uint32 _CurrentTriId = 0;
};

} // namespace KV3D
