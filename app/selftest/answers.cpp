/*
 * Sends requests through the workspace client and turns their replies into JSON values. Reader
 * faults become Other errors, and the member and scalar accessors answer an absent or mistyped
 * value with null or nothing rather than failing.
 */
#include "selftest/answers.hpp"

#include "json/reader.hpp"

namespace tobrek::app::selftest {

namespace json = core::json;

std::expected<json::Value, AppError> selftest_request_value(const WorkspaceClient &ws,
                                                            workspace::WorkspaceRequest request) {
  auto answer = ws(std::move(request));
  if (!answer)
    return std::unexpected(answer.error());
  auto value = workspace::reply_to_value(*answer);
  if (!value)
    return std::unexpected(other_error(value.error()));
  return std::move(*value);
}

AppError map_json_result(const json::JsonError &error) { return other_error(error.message()); }

std::expected<store::Lang, AppError> selftest_english_lang() {
  return read_json_record<store::Lang>(R"("en")", records::read_lang);
}

const json::Value &member_of(const json::Value &value, std::string_view key) {
  // A function-local static, so the reference returned for a missing key stays valid after the
  // call.
  static const json::Value null;
  const json::Value *member = value.find(key);
  return member ? *member : null;
}

std::optional<std::int64_t> integer_of(const json::Value &value) {
  const json::Number *number = value.as_number();
  return number ? number->as_i64() : std::nullopt;
}

std::optional<std::string> text_of_value(const json::Value &value) {
  const std::string *text = value.as_string();
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

} // namespace tobrek::app::selftest
