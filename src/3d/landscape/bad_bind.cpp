/*
 * Composes an error text that lists landscape patches, four to a line, and keeps their idents
 * beside it.
 */
#include "wyx/3d/landscape/bad_bind.h"

#include "wyx/misc/text/string_utils.h"

#include <utility>

namespace KV3D
{

EBadBind::EBadBind(std::vector<CPatchIdent> errors) : _Errors(std::move(errors))
{
    constexpr size_t errorsPerLine = 4;
    _Reason = "Landscape Bind Error in (3DSMax indices!! (+1) ): ";
    for (size_t index = 0; index < _Errors.size(); ++index)
    {
        if (index % errorsPerLine == 0)
            _Reason += '\n';
        const auto [zoneId, patchId] = _Errors[index];
        // The row lies above the low byte and the column in it. Zone 283 has row 1 and column 27,
        // so it prints as number 2 with letters BB.
        const int row = zoneId >> 8;
        const int column = zoneId & 255;
        _Reason +=
            KVMISC::toString("zone%3d_%c%c.patch%3d;   ", row + 1, 'A' + column / 26, 'A' + column % 26, patchId + 1);
    }
}

} // namespace KV3D
