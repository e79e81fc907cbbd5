// Loading the latest published revision of a stored catalogue system for
// real work: read, validated and kept in the workspace thread's map on first
// use, until a new revision is published.
#pragma once

#include <expected>
#include <string_view>

#include "base/cancel.hpp"
#include "catalogue/loaded_system.hpp"
#include "pricing/suppliers.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::catalogue {

// The loaded systems of the workspace thread, for one request.
struct Systems {
  const LoadedSystem &example;
  PublishedSystems &published;

  LoadedSystem cached(std::string_view id) const { return cached_system(example, published, id); }
};

// The cached value, or the latest published revision read, validated and
// kept. E_SYSTEM_UNAVAILABLE {system, reason} when there is no published
// revision ("no_published_revision") or it does not read or validate (the
// codes of the blocking findings); E_CANCELLED; database errors. A failure
// keeps nothing.
std::expected<LoadedSystem, store::AppError> load_published_system(store::Connection &conn,
                                                                   Systems systems,
                                                                   std::string_view id,
                                                                   const core::CancelFlag &cancel);

// As load_published_system, but a system neither cached nor with any
// published revision is E_SYSTEM_NOT_PUBLISHED {system}.
std::expected<LoadedSystem, store::AppError> check_system_available(store::Connection &conn,
                                                                    Systems systems,
                                                                    std::string_view id,
                                                                    const core::CancelFlag &cancel);

// E_SYSTEM_NOT_PUBLISHED {system}.
store::AppError not_published_error(std::string_view id);

// The systems whose articles count as used: the latest published revision
// of every stored system, read afresh (a system with only a draft is left
// out; one whose document no longer reads is named in `unreadable`), then a
// copy of the built-in example.
std::expected<pricing::CatalogueSystems, store::AppError>
load_published_systems(store::Connection &conn, const core::catalog::System &example);

// The built-in example read from the program and validated.
std::expected<LoadedSystem, store::AppError> load_example_system();

} // namespace tobrek::app::catalogue
