// The tint descriptions of textures (".hlsinfo"), read and added to a bank as tint_catalog_packer does.
#include "3d/tint_catalog_packer/bank_builder.h"
#include "3d/tint_catalog_packer/hls_bank_texture_info.h"
#include "input.h"
#include "wyx/3d/tint/hls_texture_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readStream(data, size,
                       [](KVMISC::IStream &stream)
                       {
                           CHLSBankTextureInfo info;
                           stream.serial(info);
                           KV3D::CHLSTextureBank bank;
                           addTextureToBank(info, bank);
                       });
    return 0;
}
