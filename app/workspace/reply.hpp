// What the workspace thread answers a request with: one `Reply` variant, or
// an AppError. Variants are added with the requests that produce them.
#pragma once

#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "store/error.hpp"
#include "workspace/rounding.hpp"

namespace tobrek::app::workspace {

// The workshop rounding as it stands: one setting per kind, in kind order.
struct Rounding {
  std::vector<RoundingSetting> settings;
  friend bool operator==(const Rounding &, const Rounding &) = default;
};

// Success without a value (written as null).
struct Done {
  friend bool operator==(const Done &, const Done &) = default;
};

using Reply = std::variant<Rounding, Done>;

using WorkspaceResult = std::expected<Reply, store::AppError>;

// The answer text of a reply, compact JSON as the page reads it.
std::expected<std::string, store::AppError> serialize_reply_text(const Reply &reply);

} // namespace tobrek::app::workspace
