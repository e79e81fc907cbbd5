// A project copied as a variant of itself for another quote: same customer,
// named after it with " – variant n", with its constructions and their
// typed-in lines, its free lines and its quote options. Plans, issued quotes
// and documents stay with the source.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "projects/records.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::quotes {

// The name of variant n of `base`: the base cut (in characters) so that the
// whole name stays within 120.
std::string variant_name(std::string_view base, std::int64_t n);

// The part of a name that its variants are numbered after: the name before
// its last " – variant " when only digits follow it, else the whole name.
std::string_view variant_base(std::string_view name);

// One immediate transaction; E_NOT_FOUND {id} without the source.
std::expected<projects::ProjectRow, store::AppError>
duplicate_project_variant(store::Connection &conn, std::int64_t project_id, std::string_view now);

} // namespace tobrek::app::quotes
