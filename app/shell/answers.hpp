// How a command's failure reaches the page: a coded issue becomes the object
// {code, params} the page translates, every other error the plain text of
// its display.
#pragma once

#include "documents/records.hpp"
#include "store/error.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tobrek::app::shell {

// The error value of an AppError, or why it could not be written (a text
// that is not UTF-8).
std::expected<core::json::Value, std::string> app_error_to_json(const store::AppError &error);

// The error value every command answers: app_error_to_json's value, or the
// JSON string of its failure, so a call is never left unanswered. Written
// as compact JSON text, ready for the responder.
std::string command_error_value(store::AppError error);

// A command's outcome that is that error value.
inline std::expected<std::string, std::string> failed(store::AppError error) {
  return std::unexpected(command_error_value(std::move(error)));
}

// A failure of the JSON reader or writer as Other, with its position when
// it has one.
store::AppError json_error_into_app_error(const core::json::JsonError &error);

// The JSON array of export rows, in the given order; fails when a row holds
// a text that is not UTF-8, so the page never receives broken JSON.
std::expected<std::string, std::string>
export_rows_json(const std::vector<documents::ExportRow> &rows);

// A text as a JSON string, made valid UTF-8 first.
std::string json_string_text(std::string_view text);

} // namespace tobrek::app::shell
