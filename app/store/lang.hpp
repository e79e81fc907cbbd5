// The language of messages, numbers and documents.
#pragma once

#include <optional>
#include <string_view>

namespace tobrek::app::store {

enum class Lang { fr, ar, en };

constexpr std::string_view lang_text(Lang lang) {
  switch (lang) {
  case Lang::fr:
    return "fr";
  case Lang::ar:
    return "ar";
  case Lang::en:
    return "en";
  }
  return "fr";
}

constexpr std::optional<Lang> lang_from_text(std::string_view text) {
  if (text == "fr")
    return Lang::fr;
  if (text == "ar")
    return Lang::ar;
  if (text == "en")
    return Lang::en;
  return std::nullopt;
}

} // namespace tobrek::app::store
