// Banks of crowd characters' far versions (".clodbank"), read as the user layer loads them, and each shape's bones
// and animations used as a far character draws them.
#include "input.h"
#include "wyx/3d/character_lod/lod_character_shape_bank.h"

#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KV3D::CLodCharacterShapeBank bank;
    if (!KVFUZZ::readStream(data, size, [&](KVMISC::IStream &stream) { stream.serial(bank); }))
        return 0;

    bank.compile();
    std::vector<uint8> alphas;
    for (uint32 index = 0; index < bank.getNumShapes(); ++index)
    {
        const KV3D::CLodCharacterShape &shape = *bank.getShape(index);
        shape.startBoneAlpha(alphas);
        for (uint32 bone = 0; bone < shape.getNumBones(); ++bone)
            shape.addBoneAlpha(bone, alphas);
        KVMISC::CVector scale;
        for (uint32 anim = 0;; ++anim)
        {
            const std::span<const KV3D::CLodCharacterShape::CPackedPos> keys = shape.getAnimKey(anim, 0.7, true, scale);
            if (keys.empty())
                break;
            shape.getAnimKey(anim, 1e6, false, scale);
        }
    }
    return 0;
}
