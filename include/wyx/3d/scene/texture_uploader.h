#pragma once

#include "wyx/misc/types.h"

namespace KV3D
{

class IDriver;
class ITexture;

/// The bytes of texture that one frame may upload.
struct CUploadBudget
{
    uint64 Limit = 0;
    uint64 Spent = 0;

    bool isExceeded() const { return Spent > Limit; }
};

/// Uploads one texture at a time, in bands of lines, over as many frames as the budget calls for.
class CTextureUploader
{
public:
    /// True when the driver holds all of the texture. Otherwise call again, with the same texture and a new budget.
    bool upload(IDriver &driver, ITexture &texture, CUploadBudget &budget);
    /// Whether a texture is partly uploaded.
    bool isUnderWay() const { return _MipLevel != 0 || _Line != 0; }

private:
    static bool allocateStorage(IDriver &driver, ITexture &texture);
    void uploadBand(IDriver &driver, ITexture &texture, CUploadBudget &budget);

    /// Where the next band starts.
    uint32 _MipLevel = 0;
    uint32 _Line = 0;
};

} // namespace KV3D
