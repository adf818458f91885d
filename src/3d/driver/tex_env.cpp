/*
 * Passes the packed texture environment through a stream as one byte per field, followed by the
 * constant colour.
 */
#include "wyx/3d/driver/tex_env.h"

#include "wyx/misc/stream/stream.h"

#include <initializer_list>

namespace KV3D
{

void CTexEnv::serial(KVMISC::IStream &stream, bool withThirdArguments)
{
    const auto serialFields = [&](std::initializer_list<TField> fields)
    {
        for (const TField field : fields)
        {
            auto value = static_cast<uint8>(get(field));
            stream.serial(value);
            set(field, value);
        }
    };

    // The order of the fields is the file format. There are 10 bytes without third arguments and
    // 14 with them, two more in each half.
    serialFields({OpRGB, SrcArg0RGB, OpArg0RGB, SrcArg1RGB, OpArg1RGB});
    if (withThirdArguments)
        serialFields({SrcArg2RGB, OpArg2RGB});
    serialFields({OpAlpha, SrcArg0Alpha, OpArg0Alpha, SrcArg1Alpha, OpArg1Alpha});
    if (withThirdArguments)
        serialFields({SrcArg2Alpha, OpArg2Alpha});
    stream.serial(ConstantColor);
}

} // namespace KV3D
