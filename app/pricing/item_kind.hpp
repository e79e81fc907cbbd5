// What an article is: a profile sold in bars, an accessory, a glass or any
// other item. Stored and shown by these names.
#pragma once

#include <cstdint>

#include "base/enum_names.hpp"

namespace tobrek::app::pricing {

enum class ItemKind : std::uint8_t { profile, accessory, glass, other };
TOBREK_ENUM_NAMES(ItemKind, "profile", "accessory", "glass", "other")

} // namespace tobrek::app::pricing
