/*
 * Parses a command's JSON body once into a table of top-level keys and the offsets of their
 * values, then reads each argument only when it is asked for, from its own offset. The constructor
 * walks the whole body, noting each key's value start and whether the key recurs, or keeping one
 * fault text that every later lookup returns. locate turns a key into an offset or an absence. The
 * header's read_at then runs duplicate_inside over that value before the typed reader starts on a
 * fresh reader at the same offset. The scalar and enumeration readers declared in the header are
 * defined here as well.
 */
#include "records/args.hpp"

#include <array>
#include <set>

#include <fmt/format.h>

namespace tobrek::app::records {

using core::json::JsonError;
using core::json::JsonFault;
using core::json::Kind;
using core::json::Number;
using core::json::NumberKind;
using core::json::typed::shape_error;

namespace {

// Walks one value and gives the first key met twice in one object.
core::json::JsonResult<std::optional<std::string>> first_duplicate(Reader &r) {
  // Only arrays and objects are entered; any other value is skipped whole. A reader error is
  // passed up unchanged, and the first duplicate found ends the walk at once.
  auto kind = r.peek();
  TOBREK_JSON_TRY(kind);
  if (*kind == Kind::array) {
    TOBREK_JSON_TRY(r.begin_array());
    while (true) {
      auto more = r.next_element();
      TOBREK_JSON_TRY(more);
      if (!*more) {
        return std::nullopt;
      }
      auto inner = first_duplicate(r);
      if (!inner || *inner) {
        return inner;
      }
    }
  }
  if (*kind != Kind::object) {
    TOBREK_JSON_TRY(r.skip_value());
    return std::nullopt;
  }
  TOBREK_JSON_TRY(r.begin_object());
  // The key set is local to one object, so the same key in sibling or nested objects is not a
  // duplicate: {"a":{"b":1},"b":2} finds nothing, while {"a":1,"a":2} gives "a".
  std::set<std::string, std::less<>> keys;
  while (true) {
    auto key = r.next_key();
    TOBREK_JSON_TRY(key);
    if (!key->has_value()) {
      return std::nullopt;
    }
    if (!keys.emplace(**key).second) {
      return std::string(**key);
    }
    auto inner = first_duplicate(r);
    if (!inner || *inner) {
      return inner;
    }
  }
}

} // namespace

Status read_usize(Reader &r, std::uint64_t &out) {
  return core::json::typed::read_u64(r, out, "usize");
}

Status read_texts(Reader &r, std::vector<std::string> &out) { return read_list(r, out, read_text); }

Status read_any(Reader &r, core::json::Value &out) {
  auto v = r.read_value();
  TOBREK_JSON_TRY(v);
  out = std::move(*v);
  return {};
}

// A non-object goes to read_name, whose type refusal names "string or map", so 3 gives "invalid
// type: integer `3`, expected string or map".
Status read_enum_index(Reader &r, std::span<const std::string_view> names, std::size_t &index) {
  auto kind = r.peek();
  TOBREK_JSON_TRY(kind);
  if (*kind != Kind::object) {
    return core::json::typed::read_name(r, names, "string or map", index);
  }
  // The object form: exactly one member, the name, holding null.
  return core::json::typed::read_single_key(r, names, [&](Reader &rr, std::size_t found) -> Status {
    // The single member must hold null, so {"fr": 1} is refused as expected unit; read_single_key
    // itself refuses {} or two keys.
    TOBREK_JSON_TRY(expect_kind(rr, Kind::null, "unit"));
    TOBREK_JSON_TRY(rr.read_null());
    index = found;
    return {};
  });
}

Status read_lang(Reader &r, store::Lang &out) { return read_enum(r, out); }

Args::Args(std::string_view command, std::string_view body) : command_(command), body_(body) {
  Reader r = reader(0);
  auto kind = r.peek();
  // An empty body fails the first peek with end_of_text and leaves no members and no fault, so it
  // behaves like {}.
  if (!kind && kind.error().fault == JsonFault::end_of_text) {
    return; // no body: no arguments
  }
  if (!kind) {
    body_fault_ = kind.error().description;
    return;
  }
  // A fault drops the members gathered so far; locate checks body_fault_ first, so every argument
  // then fails with this one description.
  auto fault = [&](const JsonError &e) {
    body_fault_ = e.description;
    members_.clear();
  };
  if (*kind != Kind::object) {
    // Arguments that are not an object hold no key: a required argument is
    // missing and an optional one absent.
    if (auto skipped = r.skip_value(); !skipped) {
      // Skipping and then finishing still checks the syntax: "[7" fails in skip_value (EOF while
      // parsing a list) and "[7] x" fails in finish (trailing characters).
      fault(skipped.error());
    } else if (auto end = r.finish(); !end) {
      fault(end.error());
    }
    return;
  }
  if (auto open = r.begin_object(); !open) {
    fault(open.error());
    return;
  }
  while (true) {
    auto key = r.next_key();
    if (!key) {
      fault(key.error());
      return;
    }
    if (!key->has_value()) {
      break;
    }
    // A repeated key is not added again; instead its first entry is marked, so only a request for
    // that argument fails. With {"project":7,"project":8}, asking for project gives duplicate
    // field `project`, while other keys still read.
    bool twice = false;
    for (Member &m : members_) {
      if (m.key == **key) {
        m.twice = twice = true;
      }
    }
    if (!twice) {
      // The offset taken right after next_key is where this key's value begins; every later reader
      // of the argument restarts there.
      members_.push_back({std::string(**key), r.offset(), false});
    }
    // Values are skipped, not read, so their types are checked only when the argument is
    // requested.
    if (auto skipped = r.skip_value(); !skipped) {
      fault(skipped.error());
      return;
    }
  }
  if (auto end = r.finish(); !end) {
    fault(end.error());
  }
}

std::string Args::failure(std::string_view key, std::string_view message) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, message);
}

std::expected<std::optional<std::size_t>, std::string> Args::locate(std::string_view key,
                                                                    bool required) const {
  // A body fault outranks everything, even for an optional key that is missing.
  if (body_fault_) {
    return std::unexpected(failure(key, *body_fault_));
  }
  for (const Member &m : members_) {
    if (m.key != key) {
      continue;
    }
    if (m.twice) {
      return std::unexpected(failure(key, fmt::format("duplicate field `{}`", key)));
    }
    // Only optional lookups peek at the value. A failed peek counts as present and is left for the
    // reader to report.
    if (!required) {
      Reader r = reader(m.value_at);
      if (auto kind = r.peek(); kind && *kind == Kind::null) {
        return std::optional<std::size_t>{};
      }
    }
    return std::optional<std::size_t>{m.value_at};
  }
  if (required) {
    return std::unexpected(
        failure(key, fmt::format("command {} missing required key {}", command_, key)));
  }
  return std::optional<std::size_t>{};
}

Reader Args::reader(std::size_t at) const {
  Reader r = Reader(body_).at(at);
  // Shortest display shows a refused fraction in the fewest digits: 1.50 appears as `1.5` and 1e2
  // as `100.0`.
  r.set_fraction_display(core::json::FractionDisplay::shortest);
  return r;
}

std::optional<std::string> Args::duplicate_inside(std::size_t at) const {
  Reader r = reader(at);
  // The walk starts at the argument's value, so it finds only duplicates inside that value;
  // top-level duplicates were already marked by the constructor.
  auto twice = first_duplicate(r);
  if (!twice || !*twice) {
    return std::nullopt; // the body was walked whole already: no fault here
  }
  return fmt::format("duplicate field `{}`", **twice);
}

} // namespace tobrek::app::records
