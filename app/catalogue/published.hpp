// The catalogue systems the workspace thread holds for real work: the
// built-in example, validated once at start, and the latest published
// revision of each stored system, read and validated on first use and kept
// until a new revision is published. A loaded system is shared read-only, so
// a caller may keep it after the cache lets it go.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/cancel.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"
#include "validate/context.hpp"

namespace tobrek::app::catalogue {

using LoadedSystem = std::shared_ptr<const core::validate::ValidatedSystem>;

class SystemCache {
public:
  explicit SystemCache(LoadedSystem example) : example_(std::move(example)) {}

  const LoadedSystem &example() const { return example_; }

  // The example first, then the loaded entries; never reads the database.
  LoadedSystem cached_system(std::string_view id) const;

  // The cached value, or the latest published revision read, validated and
  // kept. E_SYSTEM_UNAVAILABLE {system, reason} when there is no published
  // revision ("no_published_revision") or it does not read or validate (the
  // codes of the blocking findings); E_CANCELLED; database errors.
  std::expected<LoadedSystem, store::AppError>
  load_published_system(store::Connection &conn, std::string_view id,
                        const core::CancelFlag &cancel);

  // As load_published_system, but a system with no published revision at
  // all is E_SYSTEM_NOT_PUBLISHED {system}.
  std::expected<LoadedSystem, store::AppError>
  check_system_available(store::Connection &conn, std::string_view id,
                         const core::CancelFlag &cancel);

  // After a publication has committed: the next use loads the new revision.
  void forget(std::string_view id);

private:
  LoadedSystem example_;
  std::map<std::string, LoadedSystem, std::less<>> published_;
};

// The built-in example read from the program and validated.
std::expected<LoadedSystem, store::AppError> load_example_system();

} // namespace tobrek::app::catalogue
