/*
 * Turns step outcomes into records, writes them as a JSON result file and derives the run's exit
 * code. It also holds small error and text helpers the steps share. record_selftest_step is called
 * once per step, in order, and the run's ok flag only ever goes from true to false. A record that
 * is not UTF-8 gives result_file_text no text, which makes write_result_file return false.
 */
#include "selftest/records.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "base/utf8.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace tobrek::app::selftest {

namespace json = core::json;

void record_selftest_step(RunRecords &run, std::string_view step, const StepOutcome &outcome) {
  if (outcome) {
    run.steps.push_back({std::string(step), true, *outcome});
    return;
  }
  run.ok = false;
  // The detail is fmt_app_error's display text, e.g. "io error: No such file".
  run.steps.push_back({std::string(step), false, store::fmt_app_error(outcome.error())});
}

std::optional<std::string> result_file_text(const std::vector<StepRecord> &steps) {
  json::Array list;
  for (const StepRecord &record : steps) {
    // A result from check_utf8 that tests true marks a fault; one bad record drops the whole file
    // text.
    if (core::check_utf8(record.step) || core::check_utf8(record.detail))
      return std::nullopt;
    json::Object entry;
    entry["step"] = record.step;
    entry["ok"] = record.ok;
    entry["detail"] = record.detail;
    list.push_back(std::move(entry));
  }
  // The members come out in name order (detail, ok, step), with no line feed at the end, as the
  // tests show.
  return json::write_indented(json::Value(std::move(list)));
}

bool write_result_file(const std::filesystem::path &folder, const std::vector<StepRecord> &steps) {
  const auto text = result_file_text(steps);
  // The file is opened and truncated before the text is checked, so a non-UTF-8 record leaves an
  // empty selftest.json and the function returns false.
  std::ofstream out(folder / "selftest.json", std::ios::binary | std::ios::trunc);
  if (!out)
    return false;
  if (text)
    out << *text;
  out.close();
  // False when there was no text or when the stream failed while writing or closing.
  return text.has_value() && !out.fail();
}

int selftest_exit_code(bool all_passed, bool file_written) {
  return all_passed && file_written ? 0 : 1;
}

AppError other_error(std::string_view text) { return AppError::other(std::string(text)); }

std::expected<std::string, AppError> read_file_bytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::unexpected(AppError::io(ENOENT, "cannot open " + path.string()));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching end of file is not an error; only bad() marks a read fault.
  if (in.bad())
    return std::unexpected(AppError::io(EIO, "cannot read " + path.string()));
  return bytes;
}

std::string optional_debug(const std::optional<std::string> &text) {
  if (!text)
    return "None";
  // E.g. a"b gives Some("a\"b"); other characters such as line feeds pass through unescaped.
  std::string out = "Some(\"";
  for (const char c : *text) {
    if (c == '"' || c == '\\')
      out.push_back('\\');
    out.push_back(c);
  }
  return out + "\")";
}

} // namespace tobrek::app::selftest
