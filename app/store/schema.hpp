// The workspace file's schema: six ordered steps, each bringing a file of
// version N-1 to version N. Run from 1 to v on an empty database they create
// exactly the tables of version v, so every older file converges to the same
// schema.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string_view>

#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::store {

inline constexpr std::int64_t current_schema_version = 6;

// Step N is at index N - 1; each is one batch of statements.
const std::array<std::string_view, 6> &schema_steps();

// Upgrades the file from its version to the current one, each step in its own
// transaction. A newer file is refused unchanged; a negative version is left
// as it is (the workspace thread refuses it).
std::expected<void, AppError> migrate_schema(Connection &conn);

} // namespace tobrek::app::store
