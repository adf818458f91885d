#pragma once

#include "wyx/3d/mesh/mesh_base_instance.h"
#include "wyx/3d/mesh/mesh_multi_lod.h"

#include <optional>
#include <vector>

namespace KV3D
{

class CCoarseMeshManager;

/// Shows a CMeshMultiLod: turns its polygon budget into a slot, or into two while one fades into the other.
class CMeshMultiLodInstance : public CMeshBaseInstance
{
public:
    static constexpr sint32 NoSlot = -1;

    static void registerToScene();

    /// For the shape, once it has set itself.
    void initRenderFilterType();

    void traverseLoadBalancing() override;
    float getNumTriangles(float distance) override;
    void setMRMDistances(float finest, float middle, float coarsest) override;

    /// Stretches the ranges of the slots so that the last ends at this distance; -1 keeps the shape's.
    void setCoarseMeshDist(float distance) { _CoarseMeshDistance = distance; }
    float getCoarseMeshDist() const { return _CoarseMeshDistance; }

    /// Chooses the slots for that budget. Load balancing does it for each frame.
    void chooseSlots(float polygonCount);
    sint32 getChosenSlot() const { return _ChosenSlot; }
    /// The slot that is fading in.
    sint32 getBlendSlot() const { return _BlendSlot; }
    /// Falls from 1 to 0 across a transition.
    float getBlendFactor() const { return _BlendFactor; }
    bool isFadingOut() const { return _FadingOut; }

    /// The one colour of the coarse mesh: the sun's ambient light and half its diffuse light.
    CRGBA getCoarseMeshLighting() const;

private:
    friend class CMeshMultiLod;

    using CMeshSlot = CMeshMultiLod::CMeshSlot;

    CMeshMultiLod &getMultiLod() const;
    void enterSlot(sint32 index, float distance);
    void updateTransparency();

    /// False when the slot has nothing to draw.
    bool updateCoarseVertices(const CMeshSlot &slot, const IDriver &driver, const CCoarseMeshManager &manager);
    void takeCoarseMesh(const CMeshSlot &slot, const CCoarseMeshManager &manager);
    void setUVCoarseMesh(const CMeshGeom &geometry, uint32 vertexSize, uint32 uvOffset);
    void setPosCoarseMesh(const CMeshGeom &geometry, const CMatrix &matrix, uint32 vertexSize);
    void setColorCoarseMesh(CRGBA color, uint32 vertexSize, uint32 colorOffset);
    bool checkCoarseSource(const CMeshGeom &geometry) const;

    sint32 _ChosenSlot = NoSlot;
    sint32 _BlendSlot = NoSlot;
    float _ChosenPolygonCount = 0;
    float _BlendPolygonCount = 0;
    float _BlendFactor = 1;
    bool _FadingOut = false;
    float _CoarseMeshDistance = -1;

    /// The vertices of `_LastCoarseMesh`, placed and lit, in the manager's layout.
    std::vector<uint8> _CoarseMeshVB;
    const CMeshGeom *_LastCoarseMesh = nullptr;
    uint32 _LastCoarseMeshNumVertices = 0;
    /// When positions and colours were last written; nothing while they are missing.
    std::optional<sint64> _CoarseMatrixDate;
    std::optional<uint64> _CoarseLightingDate;
};

} // namespace KV3D
