#pragma once

#include "options.h"

#include <string>

/// The algorithm of an existing DDS file; null for any other file.
const CAlgorithm *readDdsAlgorithm(const std::string &path);

/// An output of the same second as the input always is; a newer one only if it is a DDS file of this algorithm, with
/// mip maps as asked. The reduction and the user-colour picture play no part.
bool isOutputUpToDate(const std::string &input, const std::string &output, const CAlgorithm *algorithm, bool mipMaps);
