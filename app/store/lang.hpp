// The language of messages, numbers and documents.
#pragma once

#include <optional>
#include <string_view>

#include "base/enum_names.hpp"

namespace tobrek::app::store {

enum class Lang { fr, ar, en };
TOBREK_ENUM_NAMES(Lang, "fr", "ar", "en")

constexpr std::string_view lang_text(Lang lang) { return core::enum_name(lang); }

constexpr std::optional<Lang> lang_from_text(std::string_view text) {
  return core::enum_from_name<Lang>(text);
}

} // namespace tobrek::app::store
