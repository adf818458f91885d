/*
 * Holds the patch and tile lists of a render pass, and gathers the triangles of many blocks into a
 * single indexed draw. A face vector is a triangle count followed by three indexes for each
 * triangle; append only notes its address, and the indexes are copied when drawPassTriArray runs.
 */
#include "wyx/3d/landscape/patch_rdr_pass.h"

#include "wyx/3d/driver/driver.h"

#include <algorithm>

namespace KV3D
{

void CPatchRdrPass::resetTriList()
{
    // CPatch::preRender adds patches to these lists, so they have to be emptied before they are
    // filled again.
    Far0Patches.clear();
    Far1Patches.clear();
    TileLists = {};
}

CPassTriArray::CPassTriArray()
{
    _Indexes.setFormat(CIndexBuffer::Indices32);
    _Indexes.setPreferredMemory(CIndexBuffer::RAMVolatile, false);
}

void CPassTriArray::append(const uint32 *faceVector)
{
    if (!faceVector)
        return;
    // The pointer is kept, not the data, so the face vector must stay alive and unchanged until
    // the draw.
    _FaceVectors.push_back(faceVector);
    _TriCount += faceVector[0];
}

void CPassTriArray::fillIndexes()
{
    _Indexes.setNumIndexes(3 * _TriCount);
    const CIndexBufferReadWrite accessor(_Indexes);
    auto *next = static_cast<uint32 *>(accessor.getPtr());
    for (const uint32 *faceVector : _FaceVectors)
        next = std::copy_n(faceVector + 1, 3 * faceVector[0], next);
}

void CPassTriArray::drawPassTriArray(IDriver &driver, CMaterial &material)
{
    if (!empty())
    {
        fillIndexes();
        driver.applyMaterial(material);
        driver.setIndexBuffer(_Indexes);
        driver.drawIndexedTrianglesBare(0, _TriCount);
    }
    // The list is emptied after the draw, so the array can be used for the next pass without a
    // separate reset.
    _FaceVectors.clear();
    _TriCount = 0;
}

} // namespace KV3D
