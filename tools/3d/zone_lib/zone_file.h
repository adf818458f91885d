#pragma once

#include <string>

namespace KVMISC
{
class CIFile;
}

namespace KV3D
{

/// Opens a file that need not exist, such as a neighbour at the edge of the world: false when it does not. One that is
/// there but does not open, as an empty one, throws EFileNotOpened, so that damage never passes for absence.
bool openIfPresent(KVMISC::CIFile &file, const std::string &path);

} // namespace KV3D
