// The identifiers of a system that projects or locks can refer to, as keys
// ("typology:" + id, "role:" + typology id + "/" + role id, …), and whether
// any project still uses the item a key names.
#pragma once

#include <expected>
#include <set>
#include <string>
#include <string_view>

#include "catalog/system.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::catalogue {

// One key for the system, each profile, accessory and typology, and each
// input and role of each typology; ascending.
std::set<std::string> system_id_keys(const core::catalog::System &system);

struct SplitKey {
  std::string_view kind;  // before the first ":"
  std::string_view first; // between the ":" and the first "/", empty without one
  std::string_view rest;  // after that "/", or after the ":" without one
};
SplitKey split_id_key(std::string_view key);

// E_IN_USE {projects: ids ascending, joined by ", "} when constructions of
// a project use the typology, a typology targeting the profile or
// accessory, or manual lines use the profile's or accessory's article.
// Other kinds always pass.
std::expected<void, store::AppError> check_id_unused(store::Connection &conn,
                                                     std::string_view system_id,
                                                     const core::catalog::System &document,
                                                     std::string_view key);

} // namespace tobrek::app::catalogue
