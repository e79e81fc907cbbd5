// The workspace's answers as the later steps read them: JSON values, where
// a member that is absent reads as null, and the records the steps send,
// read from JSON by the commands' own readers so their defaults and rules
// apply as they do for the page.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "records/args.hpp"
#include "selftest/host.hpp"
#include "selftest/records.hpp"
#include "json/value.hpp"

namespace tobrek::app::selftest {

// Sends the request and answers its reply as a JSON value; an error answer
// passes through, a reply that cannot be written is Other.
std::expected<core::json::Value, AppError>
selftest_request_value(const WorkspaceClient &ws, workspace::WorkspaceRequest request);

// The same for a request whose answer must be the reply V; any other is
// Other "unexpected reply to " + `what`.
template <class V>
std::expected<core::json::Value, AppError>
selftest_request_value(const WorkspaceClient &ws, workspace::WorkspaceRequest request,
                       std::string_view what) {
  return selftest_request_value(
      [&ws, what](workspace::WorkspaceRequest sent) -> workspace::WorkspaceResult {
        auto answer = ws(std::move(sent));
        if (answer && !std::holds_alternative<V>(*answer))
          return std::unexpected(other_error("unexpected reply to " + std::string(what)));
        return answer;
      },
      std::move(request));
}

// A reader's fault as Other: its message, with its line and column when it
// has them.
AppError map_json_result(const core::json::JsonError &error);

// The record of `text` as `read` reads it.
template <class T, class Read>
std::expected<T, AppError> read_json_record(std::string_view text, Read read) {
  core::json::Reader reader(text);
  T out{};
  if (auto status = read(reader, out); !status)
    return std::unexpected(map_json_result(status.error()));
  return out;
}

// English, read as the page sends it.
std::expected<store::Lang, AppError> selftest_english_lang();

// The member `key` of an object; null when absent or not an object.
const core::json::Value &member_of(const core::json::Value &value, std::string_view key);
// The value as a signed 64-bit integer, or nothing.
std::optional<std::int64_t> integer_of(const core::json::Value &value);
// The text of the value, or nothing.
std::optional<std::string> text_of_value(const core::json::Value &value);

} // namespace tobrek::app::selftest
