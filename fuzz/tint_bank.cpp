// Tint banks (".hlsbank"), read as the user layer loads them, and every variant found by its name and built.
#include "input.h"
#include "wyx/3d/tint/hls_texture_bank.h"
#include "wyx/3d/tint/hls_texture_manager.h"
#include "wyx/misc/bitmap/bitmap.h"

#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto bank = std::make_unique<KV3D::CHLSTextureBank>();
    if (!KVFUZZ::readStream(data, size, [&](KVMISC::IStream &stream) { stream.serial(*bank); }))
        return 0;

    std::vector<std::string> names;
    std::vector<const KV3D::CHLSTextureBank::CNamedInstance *> instances;
    bank->collectInstances(instances);
    for (const KV3D::CHLSTextureBank::CNamedInstance *instance : instances)
        names.emplace_back(instance->Name);
    KV3D::CHLSTextureManager manager;
    manager.addBank(std::move(bank));
    for (const std::string &name : names)
    {
        KVMISC::CBitmap picture;
        manager.buildTexture(manager.findTexture(name), picture);
    }
    return 0;
}
