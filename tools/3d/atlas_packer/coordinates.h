#pragma once

#include "atlas.h"

#include <optional>
#include <span>
#include <string>

/// The text of a coordinate file with a line for each picture.
std::string listCoordinates(std::span<const CAtlasPicture> pictures);

/// The lines of an existing coordinate file with the new rectangles, so that whatever refers to a line by its number
/// stays valid. A picture that is gone keeps its size, at the origin. Nothing when the file cannot be opened.
std::optional<std::string> updateCoordinates(const std::string &existingName, std::span<const CAtlasPicture> pictures);
