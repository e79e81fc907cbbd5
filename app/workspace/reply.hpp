// What the workspace thread answers a request with: one `Reply` variant, or
// an AppError. Variants are added with the requests that produce them.
#pragma once

#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "catalogue/catalogue_view.hpp"
#include "store/error.hpp"
#include "workspace/records.hpp"
#include "workspace/rounding.hpp"
#include "json/value.hpp"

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

// The rule trace of one output, as its JSON value.
struct TraceValue {
  core::json::Value value;
  friend bool operator==(const TraceValue &, const TraceValue &) = default;
};

using Reply = std::variant<Rounding, Done, OpenReply, TraceValue, catalogue::CatalogueView>;

using WorkspaceResult = std::expected<Reply, store::AppError>;

// The answer text of a reply, compact JSON as the page reads it.
std::expected<std::string, store::AppError> serialize_reply_text(const Reply &reply);

} // namespace tobrek::app::workspace
