#pragma once

#include "wyx/3d/container/tess_list.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/vegetation/vegetable_types.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/rgba.h"

#include <array>
#include <vector>

namespace KV3D
{

class CPointLightNamed;
class CVegetableClipBlock;
class CVegetableShape;
class CVegetableSortBlock;

/// The strongest static lights on a group. Its owner fills in the first four fields, then calls computeCurrentColors.
struct CVegetablePointLights
{
    static constexpr uint32 MaxNumLight = 2;

    uint32 NumLights = 0;
    /// Borrowed for as long as the group lives.
    std::array<const CPointLightNamed *, MaxNumLight> PointLight{};
    /// From the light to the group, of unit length.
    std::array<CVector, MaxNumLight> Direction;
    /// In 256ths.
    std::array<uint32, MaxNumLight> PointLightFactor{};
    std::array<CRGBA, MaxNumLight> Color;

    void computeCurrentColors();
};

/// What it takes to light an instance again.
struct CVegetableLightedInstance
{
    const CVegetableShape *Shape = nullptr;
    CMatrix NormalMat;
    CRGBA MatAmbient;
    CRGBA MatDiffuse;
    CVegetableUV8 DlmUV;
    /// Of its first vertex, in the pass's `Vertices`.
    uint32 StartIdInRdrPass = 0;
};

/// How much one pass of a group holds, or is to hold.
struct CVegetableCounts
{
    uint32 NTriangles = 0;
    uint32 NVertices = 0;
    uint32 NLightedInstances = 0;
};

/// The instances of a group that are drawn in one pass. The arrays have their reserved sizes; the counts say how much
/// of them is filled.
struct CVegetableRdrPass : CVegetableCounts
{
    /// The vertices come from the allocator that has driver memory, and indices have 16 bits.
    bool HardMode = true;
    /// The allocator's numbers.
    std::vector<uint32> Vertices;
    CIndexBuffer TriangleIndices{"CVegetableRdrPass"};
    /// The same triangles, as places in `Vertices`.
    std::vector<uint32> TriangleLocalIndices;
    std::vector<CVegetableLightedInstance> LightedInstances;

    CIndexBuffer::TFormat getIndexFormat() const
    {
        return HardMode ? CIndexBuffer::Indices16 : CIndexBuffer::Indices32;
    }
    /// Derives `TriangleIndices` from the local ones, for the triangles from `firstTriangle` on.
    void resolveIndices(uint32 firstTriangle);
};

/// The sum of the instances that a group is about to receive.
class CVegetableInstanceGroupReserve
{
public:
    std::array<CVegetableCounts, KV3D_VEGETABLE_NRDRPASS> RdrPass;
};

/// Instances that are created and deleted together. CVegetableManager owns it and keeps its fields.
class CVegetableInstanceGroup : public CTessListNode
{
public:
    CVegetablePointLights PointLights;

    CVegetableInstanceGroup() = default;
    CVegetableInstanceGroup(const CVegetableInstanceGroup &) = delete;
    ~CVegetableInstanceGroup() { unlinkUL(); }

    bool isEmpty() const;

private:
    friend class CVegetableManager;
    friend class CVegetableSortBlock;

    void linkBeforeUL(CVegetableInstanceGroup *next);
    void unlinkUL();

    CVegetableClipBlock *ClipOwner = nullptr;
    CVegetableSortBlock *_SortOwner = nullptr;
    std::array<CVegetableRdrPass, KV3D_VEGETABLE_NRDRPASS> RdrPass;
    /// For each triangle of the sorted pass, how far its centre lies along each quadrant's direction.
    std::vector<std::array<sint16, KV3D_VEGETABLE_NUM_QUADRANT>> TriangleQuadrantOrders;

    /// The ring of the groups whose lighting is refreshed.
    CVegetableInstanceGroup *ULPrec = this;
    CVegetableInstanceGroup *ULNext = this;
    uint32 ULNumVertices = 0;
};

} // namespace KV3D
