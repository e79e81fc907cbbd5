/*
 * Turns a store error into the JSON value a command answers with: a coded issue becomes an object
 * of code and params, and any other error becomes its display text. Every text is checked for
 * UTF-8 first, since the page cannot read broken JSON. command_error_value always yields JSON text
 * by falling back to the failure message as a string. json_string_text repairs foreign text
 * instead of rejecting it.
 */
#include "shell/answers.hpp"

#include "base/utf8.hpp"
#include "store/try.hpp"
#include "json/writer.hpp"

namespace tobrek::app::shell {

namespace json = core::json;

std::expected<json::Value, std::string> app_error_to_json(const store::AppError &error) {
  // check_utf8 gives a truthy value when the text is not valid UTF-8, so an empty result means the
  // text passed.
  const auto check = [](std::string_view text) -> std::expected<void, std::string> {
    if (core::check_utf8(text))
      return std::unexpected(std::string("the error holds a text that is not UTF-8"));
    return {};
  };
  if (const auto *issue = error.issue()) {
    TOBREK_TRY(check(issue->code));
    json::Object params;
    for (const auto &[name, value] : issue->params) {
      TOBREK_TRY(check(name));
      TOBREK_TRY(check(value));
      // Names and values are checked before each insert, so one bad param fails the whole value.
      params.emplace(name, value);
    }
    return json::Object{{"code", issue->code}, {"params", std::move(params)}};
  }
  // The formatted display text is checked as a whole, covering any database or io message it
  // includes.
  std::string text = store::fmt_app_error(error);
  TOBREK_TRY(check(text));
  return json::Value(std::move(text));
}

std::expected<std::string, std::string>
export_rows_json(const std::vector<documents::ExportRow> &rows) {
  json::TextWriter w;
  w.begin_array();
  for (const auto &row : rows)
    documents::write_json(w, row);
  w.end_array();
  if (core::check_utf8(w.text()))
    return std::unexpected(std::string("an export row holds a text that is not UTF-8"));
  return w.take();
}

std::string command_error_value(store::AppError error) {
  auto value = app_error_to_json(error);
  if (value)
    return json::write_compact(*value);
  return json_string_text(value.error());
}

store::AppError json_error_into_app_error(const json::JsonError &error) {
  return store::AppError::other(error.message());
}

std::string json_string_text(std::string_view text) {
  std::string out;
  // Engine and system messages are not ours: a byte that is not UTF-8 would
  // make the answer unreadable for the page.
  json::append_json_string(out, core::to_valid_utf8(text));
  return out;
}

} // namespace tobrek::app::shell
