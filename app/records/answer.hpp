// The conventions every answer record follows, and the two small records
// shared by all families (Amount, IssueView).
//
// A record is written by one overload `write_json(W &, const Record &)` in
// the record's own namespace, for W = TextWriter (the compact JSON text the
// page receives, members in declared order) and W = ValueBuilder (the same
// content as a JSON value, for the self-test). Writers are templates defined
// in the record family's .cpp and instantiated there for both with
// TOBREK_ANSWER_WRITER. Rules:
//  - every member is written, null when absent, except the few a record
//    leaves out on purpose;
//  - integers only (ids signed, counts unsigned); every decimal is a text;
//  - enumerations as their lower snake_case names;
//  - maps of texts with keys in ascending byte order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.hpp"
#include "store/lang.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace tobrek::app::records {

using core::json::TextWriter;
using core::json::ValueBuilder;

// Instantiates a record writer for both outputs.
#define TOBREK_ANSWER_WRITER(Record)                                                               \
  template void write_json(::tobrek::core::json::TextWriter &, const Record &);                    \
  template void write_json(::tobrek::core::json::ValueBuilder &, const Record &)

template <class W> void put_i64(W &w, std::int64_t value) {
  w.number(core::json::Number::from_signed(value));
}
template <class W> void put_u64(W &w, std::uint64_t value) { w.number(value); }
template <class W> void put_opt_i64(W &w, const std::optional<std::int64_t> &value) {
  if (value) {
    put_i64(w, *value);
  } else {
    w.null();
  }
}
template <class W> void put_opt_text(W &w, const std::optional<std::string> &value) {
  if (value) {
    w.string(*value);
  } else {
    w.null();
  }
}
// An enumeration by its declared name.
template <class W, core::NamedEnum E> void put_name(W &w, E value) {
  w.string(core::enum_name(value));
}
// A map of texts, keys in ascending byte order.
template <class W> void put_text_map(W &w, const std::map<std::string, std::string> &map) {
  w.begin_object();
  for (const auto &[key, value] : map) {
    w.key(key).string(value);
  }
  w.end_object();
}
// A list of texts.
template <class W> void put_texts(W &w, const std::vector<std::string> &texts) {
  w.begin_array();
  for (const std::string &text : texts)
    w.string(text);
  w.end_array();
}
// A list of records, each by its own write_json.
template <class W, class T> void put_list(W &w, const std::vector<T> &items) {
  w.begin_array();
  for (const T &item : items) {
    write_json(w, item);
  }
  w.end_array();
}
// A record or null.
template <class W, class T> void put_optional(W &w, const std::optional<T> &item) {
  if (item) {
    write_json(w, *item);
  } else {
    w.null();
  }
}

// A sum of money: centimes, and its display text in the requested language
// (two decimals, no currency sign).
struct Amount {
  std::int64_t centimes = 0;
  std::string text;
  bool operator==(const Amount &) const = default;
};

// A coded finding: the page shows it through its message table by `code`.
struct IssueView {
  std::string code;
  std::map<std::string, std::string> params;
  bool operator==(const IssueView &) const = default;
};

// The amount of `centimes` with its text in that language.
Amount amount_of(std::int64_t centimes, store::Lang lang);

template <class W> void write_json(W &w, const Amount &amount);
template <class W> void write_json(W &w, const IssueView &issue);

} // namespace tobrek::app::records
