// Commands tested as transcripts: a file of calls, one a line, run in order
// against the real program (the loopback server, the command switch and the
// workspace thread) on a fresh workspace whose clock stands at
// 2025-03-01T08:15:30Z (local time is UTC). Each file gets a workspace of its
// own, so a file can create something and then list it. The files are
// app/<domain>/testdata/*.jsonl; the runner (transcripts_test.cpp) finds them
// itself, and ctest runs each file as a test of its own.
//
// A line is one JSON object, or blank, or a comment starting with "#".
// A call:
//   {"call": "ws_stock_list", "args": {"status": null}, "answer": []}
//     "args"    the arguments, sent as written (member order and escapes
//               kept); left out, the call has an empty body.
//     "window"  the window that calls: "main" (the default), "print-1" or
//               "printer", each with the program's permissions.
//   and exactly one expectation:
//     "answer"  the whole answer text, compared byte for byte once the
//               whitespace between its tokens is taken out.
//     "error"   the error value, compared the same way; the status is 422
//               unless "status" names another (401, 403, 404 for calls the
//               server refuses before any command runs).
//     "match"   a successful answer that holds at least the members given:
//               objects match member by member (others are ignored), arrays
//               element by element with the same length, anything else
//               equals. For answers too long to spell out usefully.
//   and, after a successful answer:
//     "save"    {"name": "/json/pointer"}: keeps the text of the answer at
//               that pointer ("" for the whole answer) under the name. A
//               later line's "args", "answer", "error" or "match" may then
//               hold the string "$name", which stands for that text.
// Setting the scene:
//   {"sql": "INSERT INTO ..."}    statements run on the workspace file
//        through a connection of the test's own; before the first call the
//        program has not started yet, so what it loads at start sees them.
//   {"clock": "2025-03-01T09:00:00Z"}   moves the clock for the calls after.
//   {"write": "backups/x.sqlite", "text": "..."}   writes a file of the data
//        folder (a path relative to it) with that text.
//   {"copy": "x.xlsx", "from": "app/pricing/testdata/import/y.xlsx"}   copies
//        a file of the source tree into the data folder under that name.
//   {"dialog": "x.sqlite"}   queues the answer of the next file dialog: that
//        file of the data folder, or null for a cancelled dialog.
// The program starts at the first call. A call after which it asks to
// restart (a scheduled restore) ends it; the next call starts it again on
// the same data folder, as the restarted process would. Such a line says
// "restart": true, and a line that says so fails when no restart came.
//   {"restart": true}   standing alone: ends the program as a restart does,
//        to show what a new start keeps; the next call starts it again.
// Answers show the data folder's path as "<data>".
//
// A line that fails is reported with its file and line, what was expected
// and what came (and the byte where a long answer first differs); the lines
// after it still run.
#pragma once

#include "shell/testdata/running_shell.hpp"

#include "base/text.hpp"
#include "store/time.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tobrek::app::shell::testing {

namespace transcript_detail {

using core::json::Reader;

// Each top-level member of a line with its text as written.
inline std::expected<std::map<std::string, std::string>, std::string>
members_of(std::string_view line) {
  if (auto whole = core::json::parse_json(line); !whole)
    return std::unexpected(whole.error().message());
  else if (!whole->as_object())
    return std::unexpected("a line must be a JSON object");
  std::map<std::string, std::string> out;
  Reader r(line);
  if (!r.begin_object())
    return std::unexpected("a line must be a JSON object");
  while (true) {
    auto key = r.next_key();
    if (!key || !*key)
      break;
    std::string name(**key);
    (void)r.peek();
    const std::size_t start = r.offset();
    if (!r.skip_value())
      return std::unexpected("unreadable member " + name);
    out[name] = std::string(line.substr(start, r.offset() - start));
  }
  return out;
}

// The text of a JSON value with the whitespace between its tokens taken out.
inline std::string without_spaces(std::string_view text) {
  std::string out;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out.push_back(c);
      if (c == '\\' && i + 1 < text.size())
        out.push_back(text[++i]);
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
      out.push_back(c);
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      out.push_back(c);
    }
  }
  return out;
}

// The text of `text` at a JSON pointer ("" for all of it), as written.
inline std::optional<std::string> text_at(std::string_view text, std::string_view pointer) {
  Reader r(text);
  std::size_t at = 0;
  while (at < pointer.size()) {
    if (pointer[at] != '/')
      return std::nullopt;
    const std::size_t end = std::min(pointer.find('/', at + 1), pointer.size());
    std::string step(pointer.substr(at + 1, end - at - 1));
    for (std::size_t p; (p = step.find("~1")) != std::string::npos;)
      step.replace(p, 2, "/");
    for (std::size_t p; (p = step.find("~0")) != std::string::npos;)
      step.replace(p, 2, "~");
    at = end;
    auto kind = r.peek();
    if (!kind)
      return std::nullopt;
    bool found = false;
    if (*kind == core::json::Kind::object) {
      if (!r.begin_object())
        return std::nullopt;
      while (auto key = r.next_key()) {
        if (!*key)
          break;
        if (**key == step) {
          found = true;
          break;
        }
        if (!r.skip_value())
          return std::nullopt;
      }
    } else if (*kind == core::json::Kind::array) {
      if (step.empty() || !std::all_of(step.begin(), step.end(), ::isdigit))
        return std::nullopt;
      const std::size_t index = std::stoul(step);
      if (!r.begin_array())
        return std::nullopt;
      for (std::size_t i = 0;; ++i) {
        auto more = r.next_element();
        if (!more || !*more)
          break;
        if (i == index) {
          found = true;
          break;
        }
        if (!r.skip_value())
          return std::nullopt;
      }
    }
    if (!found)
      return std::nullopt;
  }
  if (!r.peek())
    return std::nullopt;
  const std::size_t start = r.offset();
  if (!r.skip_value())
    return std::nullopt;
  return std::string(text.substr(start, r.offset() - start));
}

// Where `actual` fails to hold `pattern`, or nothing when it holds it.
inline std::optional<std::string> mismatch(const core::json::Value &pattern,
                                           const core::json::Value &actual,
                                           const std::string &path = "") {
  const auto here = path.empty() ? std::string("the answer") : path;
  if (const auto *members = pattern.as_object()) {
    if (!actual.as_object())
      return here + " is not an object";
    for (const auto &[name, value] : *members) {
      const auto *got = actual.find(name);
      if (!got)
        return fmt::format("{}/{} is missing", path, name);
      if (auto bad = mismatch(value, *got, fmt::format("{}/{}", path, name)))
        return bad;
    }
    return std::nullopt;
  }
  if (const auto *items = pattern.as_array()) {
    const auto *got = actual.as_array();
    if (!got)
      return here + " is not an array";
    if (got->size() != items->size())
      return fmt::format("{} has {} elements, not {}", here, got->size(), items->size());
    for (std::size_t i = 0; i < items->size(); ++i)
      if (auto bad = mismatch((*items)[i], (*got)[i], fmt::format("{}/{}", path, i)))
        return bad;
    return std::nullopt;
  }
  if (pattern != actual) {
    // The whole answer follows the message; a glimpse is enough here.
    std::string got = core::json::write_compact(actual);
    if (got.size() > 80)
      got = got.substr(0, 80) + "...";
    return fmt::format("{} is {}, not {}", here, got, core::json::write_compact(pattern));
  }
  return std::nullopt;
}

// Puts each saved text in place of the string "$name" that names it.
inline std::expected<std::string, std::string>
with_saved(std::string text, const std::map<std::string, std::string> &saved) {
  for (std::size_t at = 0; (at = text.find("\"$", at)) != std::string::npos;) {
    std::size_t end = at + 2;
    while (end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
      ++end;
    if (end == at + 2 || end >= text.size() || text[end] != '"' ||
        std::isdigit(static_cast<unsigned char>(text[at + 2]))) {
      at = end;
      continue;
    }
    const std::string name = text.substr(at + 2, end - at - 2);
    const auto it = saved.find(name);
    if (it == saved.end())
      return std::unexpected("nothing was saved as $" + name);
    text.replace(at, end + 1 - at, it->second);
    at += it->second.size();
  }
  return text;
}

} // namespace transcript_detail

// Runs the transcript in `file` against a fresh program; one message per
// line that failed, each starting with "<file>:<line>: ".
inline std::vector<std::string> run_transcript(const std::filesystem::path &file) {
  using namespace transcript_detail;
  std::vector<std::string> failures;
  std::ifstream in(file);
  if (!in) {
    failures.push_back(file.string() + ": cannot be read");
    return failures;
  }
  RunningProgram program;
  std::map<std::string, std::string> saved;
  static const std::set<std::string> known{"call",   "window",  "args", "answer", "error", "status",
                                           "match",  "save",    "sql",  "clock",  "write", "text",
                                           "dialog", "restart", "copy", "from"};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const auto fail = [&](const std::string &what) {
      failures.push_back(fmt::format("{}:{}: {}", file.string(), number, what));
    };
    const std::string_view trimmed = core::trim_white_space(line);
    if (trimmed.empty() || trimmed.starts_with('#'))
      continue;
    auto members = members_of(trimmed);
    if (!members) {
      fail("not a line of a transcript: " + members.error());
      continue;
    }
    auto &m = *members;
    if (auto unknown =
            std::ranges::find_if(m, [](const auto &kv) { return !known.contains(kv.first); });
        unknown != m.end()) {
      fail("unknown member \"" + unknown->first + "\"");
      continue;
    }
    const auto string_member = [&](const char *name) -> std::optional<std::string> {
      if (!m.contains(name))
        return std::nullopt;
      auto v = core::json::parse_json(m[name]);
      return v && v->as_string() ? std::optional(*v->as_string()) : std::nullopt;
    };

    if (m.contains("sql")) {
      const auto sql = string_member("sql");
      if (m.size() != 1 || !sql) {
        fail("\"sql\" stands alone and holds the statements as a string");
        continue;
      }
      auto conn = program.ws.open();
      if (auto done = conn.exec(*sql); !done)
        fail("the statements failed: " + store::fmt_app_error(done.error()));
      continue;
    }
    if (m.contains("clock")) {
      const auto text = string_member("clock");
      const auto at = text ? store::parse_rfc3339(*text) : std::nullopt;
      if (m.size() != 1 || !at) {
        fail("\"clock\" stands alone and holds an instant such as \"2025-03-01T09:00:00Z\"");
        continue;
      }
      program.ws.clock.set(*at);
      continue;
    }

    if (m.contains("write")) {
      const auto name = string_member("write");
      const auto text = string_member("text");
      if (m.size() != 2 || !name || !text) {
        fail("\"write\" names a file of the data folder and \"text\" its content");
        continue;
      }
      std::ofstream(program.paths.data / *name, std::ios::binary | std::ios::trunc) << *text;
      continue;
    }
    if (m.contains("copy")) {
      const auto name = string_member("copy");
      const auto from = string_member("from");
      std::error_code ec;
      if (m.size() != 2 || !name || !from ||
          !std::filesystem::copy_file(std::filesystem::path(TOBREK_SOURCE_DIR) / *from,
                                      program.paths.data / *name,
                                      std::filesystem::copy_options::overwrite_existing, ec))
        fail("\"copy\" names a file of the data folder and \"from\" a file of the source tree");
      continue;
    }
    if (m.contains("dialog")) {
      const auto name = string_member("dialog");
      if (m.size() != 1 || (!name && m["dialog"] != "null")) {
        fail("\"dialog\" stands alone and names a file of the data folder, or is null");
        continue;
      }
      program.dialogs->queue_file(name ? std::optional(program.paths.data / *name) : std::nullopt);
      continue;
    }

    if (m.contains("restart") && !m.contains("call")) {
      if (m.size() != 1 || m["restart"] != "true") {
        fail("\"restart\" stands alone as true, or goes with a call");
        continue;
      }
      program.restart();
      continue;
    }

    const auto command = string_member("call");
    const int expectations = m.contains("answer") + m.contains("error") + m.contains("match");
    if (!command || expectations != 1) {
      fail("a call names its command in \"call\" and has one of \"answer\", \"error\" and "
           "\"match\"");
      continue;
    }
    if ((m.contains("status") && !m.contains("error")) ||
        (m.contains("save") && m.contains("error"))) {
      fail("\"status\" goes with \"error\"; \"save\" with a successful answer");
      continue;
    }
    std::map<std::string, std::string> texts;
    bool substituted = true;
    for (const char *name : {"args", "answer", "error", "match"}) {
      if (!m.contains(name))
        continue;
      auto text = with_saved(m[name], saved);
      if (!text) {
        fail(text.error());
        substituted = false;
        break;
      }
      texts[name] = std::move(*text);
    }
    if (!substituted)
      continue;
    const std::string window = string_member("window").value_or("main");
    const std::string body = texts.contains("args") ? texts["args"] : "";
    if (!program.up()) {
      fail("the program did not start");
      break;
    }
    Answer got = program.call(window, *command, body);
    const std::string data = program.paths.data.string();
    for (std::size_t at; (at = got.body.find(data)) != std::string::npos;)
      got.body.replace(at, data.size(), "<data>");
    if (program.restart_asked()) {
      program.restart();
      if (!m.contains("restart"))
        fail(*command + " restarted the program, which the line does not say");
    } else if (m.contains("restart")) {
      fail(*command + " did not restart the program");
    }
    // `text`: the text compared with the answer, to point at where a long
    // one goes astray.
    const auto report = [&](const std::string &expected, std::string_view text = {}) {
      std::string where;
      if (!text.empty() && text != got.body)
        where = fmt::format("\n  differs from byte {}",
                            std::ranges::mismatch(text, got.body).in1 - text.begin());
      fail(fmt::format("{} {}\n  expected: {}\n  actual:   {} {}{}", *command, body, expected,
                       got.status, got.body, where));
    };

    if (texts.contains("answer")) {
      const std::string expected = without_spaces(texts["answer"]);
      if (got.status != 200 || got.body != expected)
        report("200 " + expected, expected);
    } else if (texts.contains("error")) {
      int status = 422;
      if (m.contains("status")) {
        auto v = core::json::parse_json(m["status"]);
        const auto n = v && v->as_number() ? v->as_number()->as_i64() : std::nullopt;
        if (!n) {
          fail("\"status\" is a number");
          continue;
        }
        status = static_cast<int>(*n);
      }
      const std::string expected = without_spaces(texts["error"]);
      if (got.status != status || got.body != expected)
        report(fmt::format("{} {}", status, expected), expected);
    } else {
      const auto pattern = core::json::parse_json(texts["match"]);
      const auto actual = core::json::parse_json(got.body);
      if (!pattern) {
        fail("\"match\" is not JSON once saved texts are put in");
        continue;
      }
      std::optional<std::string> bad;
      if (got.status != 200 || !actual)
        bad = "no answer";
      else
        bad = mismatch(*pattern, *actual);
      if (bad)
        report(fmt::format("200 holding {} ({})", without_spaces(texts["match"]), *bad));
    }

    if (m.contains("save") && got.status == 200) {
      const auto wanted = core::json::parse_json(m["save"]);
      if (!wanted || !wanted->as_object()) {
        fail("\"save\" is an object of names and JSON pointers");
        continue;
      }
      for (const auto &[name, pointer] : *wanted->as_object()) {
        const auto text =
            pointer.as_string() ? text_at(got.body, *pointer.as_string()) : std::nullopt;
        if (!text)
          fail(fmt::format("the answer has nothing at {} to save as {}",
                           core::json::write_compact(pointer), name));
        else
          saved[name] = *text;
      }
    }
  }
  return failures;
}

} // namespace tobrek::app::shell::testing
