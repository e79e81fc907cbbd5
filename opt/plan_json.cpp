#include "plan_json.hpp"

#include "json/reader.hpp"
#include "json/writer.hpp"

#include <fmt/format.h>

namespace tobrek::opt {

namespace {

// Appends straight into one buffer: plans are written for every candidate the
// searches rank, so no document tree is built.
class PlanWriter {
public:
  explicit PlanWriter(std::string &out) : out_(out) {}

  void group(const GroupPlan &group) {
    out_ += "{\"key\":{\"profile\":";
    text(group.key.profile);
    out_ += ",\"colour\":";
    text(group.key.colour);
    out_ += "},\"bars\":[";
    for (std::size_t i = 0; i < group.bars.size(); ++i) {
      if (i > 0) {
        out_ += ',';
      }
      bar(group.bars[i]);
    }
    out_ += "],\"totals\":";
    totals(group.totals);
    out_ += ",\"lower_bound\":{\"length\":";
    decimal(group.lower_bound.length);
    out_ += ",\"bars\":";
    integer(group.lower_bound.bars);
    out_ += "},\"quality\":";
    quality(group.quality);
    out_ += ",\"proven\":";
    out_ += group.proven ? "true" : "false";
    out_ += ",\"errors\":[";
    for (std::size_t i = 0; i < group.errors.size(); ++i) {
      if (i > 0) {
        out_ += ',';
      }
      issue(group.errors[i]);
    }
    out_ += "]}";
  }

  void text(std::string_view value) { core::json::append_json_string(out_, value); }

  void decimal(std::uint64_t value) {
    out_ += '"';
    integer(value);
    out_ += '"';
  }

  void integer(std::uint64_t value) { fmt::format_to(std::back_inserter(out_), "{}", value); }

private:
  void bar(const BarPlan &bar) {
    out_ += "{\"source\":";
    if (const auto *fresh = std::get_if<SourceNew>(&bar.source)) {
      out_ += "{\"kind\":\"new\",\"length\":";
      decimal(fresh->length);
    } else {
      const auto &offcut = std::get<SourceOffcut>(bar.source);
      out_ += "{\"kind\":\"offcut\",\"id\":";
      text(offcut.id);
      out_ += ",\"length\":";
      decimal(offcut.length);
    }
    out_ += "},\"cuts\":[";
    for (std::size_t i = 0; i < bar.cuts.size(); ++i) {
      if (i > 0) {
        out_ += ',';
      }
      cut(bar.cuts[i]);
    }
    out_ += "],\"leftover\":";
    if (const auto *offcut = std::get_if<LeftoverOffcut>(&bar.leftover)) {
      out_ += "{\"kind\":\"offcut\",\"id\":";
      text(offcut->id);
      out_ += ",\"length\":";
      decimal(offcut->length);
      out_ += '}';
    } else if (const auto *scrap = std::get_if<LeftoverScrap>(&bar.leftover)) {
      out_ += "{\"kind\":\"scrap\",\"length\":";
      decimal(scrap->length);
      out_ += '}';
    } else {
      out_ += "{\"kind\":\"none\"}";
    }
    out_ += '}';
  }

  void cut(const Cut &cut) {
    out_ += "{\"demand\":";
    integer(cut.demand);
    out_ += ",\"instance\":";
    integer(cut.instance);
    out_ += ",\"label\":";
    text(cut.label);
    out_ += ",\"length\":";
    decimal(cut.length);
    out_ += ",\"start\":";
    text(cut.start);
    out_ += ",\"end\":";
    text(cut.end);
    out_ += ",\"convention\":\"";
    out_ += convention_name(cut.convention);
    out_ += "\"}";
  }

  void totals(const GroupTotals &totals) {
    out_ += "{\"new_bars\":{";
    bool first = true;
    for (const auto &[length, count] : totals.new_bars) {
      if (!first) {
        out_ += ',';
      }
      first = false;
      decimal(length);
      out_ += ':';
      integer(count);
    }
    out_ += "},\"new_length\":";
    decimal(totals.new_length);
    out_ += ",\"new_bar_count\":";
    integer(totals.new_bar_count);
    out_ += ",\"offcuts_used\":";
    integer(totals.offcuts_used);
    out_ += ",\"offcuts_produced\":";
    integer(totals.offcuts_produced);
    out_ += ",\"scrap\":";
    decimal(totals.scrap);
    out_ += ",\"used\":";
    decimal(totals.used);
    out_ += ",\"consumed\":";
    decimal(totals.consumed);
    out_ += ",\"yield_num\":";
    decimal(totals.yield_num);
    out_ += ",\"yield_den\":";
    decimal(totals.yield_den);
    out_ += '}';
  }

  void quality(const Quality &quality) {
    if (const auto *gap = std::get_if<QualityGap>(&quality)) {
      out_ += "{\"kind\":\"gap\",\"length\":";
      decimal(gap->length);
      out_ += ",\"bars\":";
      integer(gap->bars);
      out_ += '}';
    } else if (std::holds_alternative<QualityRefused>(quality)) {
      out_ += "{\"kind\":\"refused\"}";
    } else {
      out_ += "{\"kind\":\"proven_best\"}";
    }
  }

  void issue(const OptIssue &issue) {
    out_ += "{\"code\":\"";
    out_ += code_name(issue.code);
    out_ += "\",\"path\":";
    text(issue.path);
    out_ += ",\"params\":{";
    bool first = true;
    for (const auto &[name, value] : issue.params) {
      if (!first) {
        out_ += ',';
      }
      first = false;
      text(name);
      out_ += ':';
      text(value);
    }
    out_ += "}}";
  }

  std::string &out_;
};

} // namespace

std::string plan_to_json(const Plan &plan) {
  std::string out;
  out.reserve(128);
  PlanWriter writer(out);
  out += "{\"job_id\":";
  writer.text(plan.job_id);
  out += ",\"optimizer_version\":";
  writer.text(plan.optimizer_version);
  out += ",\"groups\":[";
  for (std::size_t i = 0; i < plan.groups.size(); ++i) {
    if (i > 0) {
      out += ',';
    }
    writer.group(plan.groups[i]);
  }
  out += "],\"complete\":";
  out += plan.complete ? "true" : "false";
  out += '}';
  return out;
}

GroupPlanScore group_plan_to_json(const GroupPlan &group) {
  GroupPlanScore score;
  score.new_length = group.totals.new_length;
  score.new_bar_count = group.totals.new_bar_count;
  score.scrap = group.totals.scrap;
  score.offcuts_produced = group.totals.offcuts_produced;
  score.json.reserve(128);
  PlanWriter(score.json).group(group);
  return score;
}

} // namespace tobrek::opt

namespace tobrek::opt {

namespace {

using core::json::JsonError;
using core::json::JsonFault;
using core::json::JsonResult;
using core::json::Kind;
using core::json::NumberKind;
using core::json::Reader;

JsonError shape_error(const Reader &reader, std::string description) {
  return reader.error_at(reader.token_start(), JsonFault::shape, std::move(description));
}

std::string quoted(std::string_view name) { return fmt::format("`{}`", name); }

JsonResult<std::string> read_text(Reader &reader) {
  auto kind = reader.peek();
  if (!kind) {
    return std::unexpected(kind.error());
  }
  if (*kind != Kind::string) {
    return std::unexpected(shape_error(reader, "invalid type, expected a string"));
  }
  auto text = reader.read_string();
  if (!text) {
    return std::unexpected(text.error());
  }
  return std::string(*text);
}

// Decimal digits, at most one leading "+", leading zeros allowed, at most
// 2^64 - 1.
std::optional<std::uint64_t> decimal_value(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return value;
}

JsonResult<std::uint64_t> read_decimal(Reader &reader) {
  auto text = read_text(reader);
  if (!text) {
    return std::unexpected(text.error());
  }
  const auto value = decimal_value(*text);
  if (!value) {
    return std::unexpected(shape_error(
        reader, fmt::format("invalid decimal text \"{}\", expected digits up to 2^64 - 1", *text)));
  }
  return *value;
}

JsonResult<std::uint64_t> read_integer(Reader &reader) {
  auto kind = reader.peek();
  if (!kind) {
    return std::unexpected(kind.error());
  }
  if (*kind != Kind::number) {
    return std::unexpected(shape_error(reader, "invalid type, expected an integer"));
  }
  auto number = reader.read_number();
  if (!number) {
    return std::unexpected(number.error());
  }
  if (number->kind() != NumberKind::unsigned_integer) {
    return std::unexpected(shape_error(
        reader,
        fmt::format("invalid value `{}`, expected an integer from 0 to 2^64 - 1", number->text())));
  }
  return *number->as_u64();
}

JsonResult<bool> read_boolean(Reader &reader) {
  auto kind = reader.peek();
  if (!kind) {
    return std::unexpected(kind.error());
  }
  if (*kind != Kind::boolean) {
    return std::unexpected(shape_error(reader, "invalid type, expected a boolean"));
  }
  return reader.read_bool();
}

JsonResult<void> expect_object(Reader &reader) {
  auto kind = reader.peek();
  if (!kind) {
    return std::unexpected(kind.error());
  }
  if (*kind != Kind::object) {
    return std::unexpected(shape_error(reader, "invalid type, expected an object"));
  }
  return reader.begin_object();
}

// A record: every declared member exactly once, in any order, nothing else.
// `member` reads the value of the member with the given position in `names`.
template <class ReadMember>
JsonResult<void> read_record(Reader &reader, std::initializer_list<std::string_view> names,
                             ReadMember &&member) {
  if (auto open = expect_object(reader); !open) {
    return open;
  }
  std::vector<bool> seen(names.size(), false);
  while (true) {
    auto key = reader.next_key();
    if (!key) {
      return std::unexpected(key.error());
    }
    if (!*key) {
      break;
    }
    const auto found = std::find(names.begin(), names.end(), **key);
    if (found == names.end()) {
      return std::unexpected(
          shape_error(reader, fmt::format("unknown field {}, expected {}", quoted(**key),
                                          core::json::list_names(std::vector(names)))));
    }
    const auto at = static_cast<std::size_t>(found - names.begin());
    if (seen[at]) {
      return std::unexpected(shape_error(reader, fmt::format("duplicate field {}", quoted(**key))));
    }
    seen[at] = true;
    if (auto read = member(at); !read) {
      return read;
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!seen[i]) {
      return std::unexpected(
          shape_error(reader, fmt::format("missing field {}", quoted(names.begin()[i]))));
    }
  }
  return {};
}

template <class T, class ReadElement>
JsonResult<std::vector<T>> read_list(Reader &reader, ReadElement &&element) {
  auto kind = reader.peek();
  if (!kind) {
    return std::unexpected(kind.error());
  }
  if (*kind != Kind::array) {
    return std::unexpected(shape_error(reader, "invalid type, expected an array"));
  }
  if (auto open = reader.begin_array(); !open) {
    return std::unexpected(open.error());
  }
  std::vector<T> list;
  while (true) {
    auto more = reader.next_element();
    if (!more) {
      return std::unexpected(more.error());
    }
    if (!*more) {
      return list;
    }
    auto item = element(reader);
    if (!item) {
      return std::unexpected(item.error());
    }
    list.push_back(std::move(*item));
  }
}

// A tagged record: "kind" once, anywhere among the members, naming one of the
// variants; the variant's own fields then follow the record rules. The other
// members are skipped first and read once the kind is known.
struct Tagged {
  std::string kind;
  std::vector<std::pair<std::string, std::size_t>> members; // name, value offset
  std::size_t end = 0;
};

JsonResult<Tagged> read_tagged(Reader &reader, std::initializer_list<std::string_view> variants) {
  if (auto open = expect_object(reader); !open) {
    return std::unexpected(open.error());
  }
  Tagged tagged;
  bool has_kind = false;
  while (true) {
    auto key = reader.next_key();
    if (!key) {
      return std::unexpected(key.error());
    }
    if (!*key) {
      break;
    }
    const std::string name(**key);
    if (name == "kind") {
      if (has_kind) {
        return std::unexpected(shape_error(reader, "duplicate field `kind`"));
      }
      has_kind = true;
      auto kind = read_text(reader);
      if (!kind) {
        return std::unexpected(kind.error());
      }
      if (std::find(variants.begin(), variants.end(), *kind) == variants.end()) {
        return std::unexpected(
            shape_error(reader, fmt::format("unknown variant {}, expected {}", quoted(*kind),
                                            core::json::list_names(std::vector(variants)))));
      }
      tagged.kind = std::move(*kind);
      continue;
    }
    for (const auto &[seen, offset] : tagged.members) {
      if (seen == name) {
        return std::unexpected(
            shape_error(reader, fmt::format("duplicate field {}", quoted(name))));
      }
    }
    tagged.members.emplace_back(name, reader.offset());
    if (auto skipped = reader.skip_value(); !skipped) {
      return std::unexpected(skipped.error());
    }
  }
  if (!has_kind) {
    return std::unexpected(shape_error(reader, "missing field `kind`"));
  }
  tagged.end = reader.token_start();
  return tagged;
}

// The variant's fields, read from where they were skipped.
template <class ReadMember>
JsonResult<void> read_variant_fields(const Reader &reader, const Tagged &tagged,
                                     std::initializer_list<std::string_view> names,
                                     ReadMember &&member) {
  std::vector<bool> seen(names.size(), false);
  for (const auto &[name, offset] : tagged.members) {
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) {
      return std::unexpected(reader.error_at(
          offset, JsonFault::shape,
          fmt::format("unknown field {} for variant {}", quoted(name), quoted(tagged.kind))));
    }
    const auto at = static_cast<std::size_t>(found - names.begin());
    seen[at] = true;
    Reader value = reader.at(offset);
    if (auto read = member(at, value); !read) {
      return read;
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!seen[i]) {
      return std::unexpected(reader.error_at(
          tagged.end, JsonFault::shape, fmt::format("missing field {}", quoted(names.begin()[i]))));
    }
  }
  return {};
}

// Source and leftover offcuts share their fields: id, then length.
JsonResult<void> read_id_length(const Reader &reader, const Tagged &tagged, std::string &id,
                                std::uint64_t &length) {
  return read_variant_fields(reader, tagged, {"id", "length"},
                             [&](std::size_t at, Reader &value) -> JsonResult<void> {
                               if (at == 0) {
                                 auto text = read_text(value);
                                 if (!text) {
                                   return std::unexpected(text.error());
                                 }
                                 id = std::move(*text);
                                 return {};
                               }
                               auto decimal = read_decimal(value);
                               if (!decimal) {
                                 return std::unexpected(decimal.error());
                               }
                               length = *decimal;
                               return {};
                             });
}

JsonResult<void> read_length_only(const Reader &reader, const Tagged &tagged,
                                  std::uint64_t &length) {
  return read_variant_fields(reader, tagged, {"length"},
                             [&](std::size_t, Reader &value) -> JsonResult<void> {
                               auto decimal = read_decimal(value);
                               if (!decimal) {
                                 return std::unexpected(decimal.error());
                               }
                               length = *decimal;
                               return {};
                             });
}

JsonResult<void> read_no_fields(const Reader &reader, const Tagged &tagged) {
  return read_variant_fields(reader, tagged, {},
                             [](std::size_t, Reader &) -> JsonResult<void> { return {}; });
}

// Assigns a read value or passes the failure on.
template <class T, class U> JsonResult<void> store(T &target, JsonResult<U> read) {
  if (!read) {
    return std::unexpected(read.error());
  }
  target = std::move(*read);
  return {};
}

JsonResult<Source> read_source(Reader &reader) {
  auto tagged = read_tagged(reader, {"new", "offcut"});
  if (!tagged) {
    return std::unexpected(tagged.error());
  }
  if (tagged->kind == "new") {
    SourceNew source;
    if (auto read = read_length_only(reader, *tagged, source.length); !read) {
      return std::unexpected(read.error());
    }
    return source;
  }
  SourceOffcut source;
  if (auto read = read_id_length(reader, *tagged, source.id, source.length); !read) {
    return std::unexpected(read.error());
  }
  return source;
}

JsonResult<Leftover> read_leftover(Reader &reader) {
  auto tagged = read_tagged(reader, {"none", "offcut", "scrap"});
  if (!tagged) {
    return std::unexpected(tagged.error());
  }
  if (tagged->kind == "none") {
    if (auto read = read_no_fields(reader, *tagged); !read) {
      return std::unexpected(read.error());
    }
    return LeftoverNone{};
  }
  if (tagged->kind == "scrap") {
    LeftoverScrap scrap;
    if (auto read = read_length_only(reader, *tagged, scrap.length); !read) {
      return std::unexpected(read.error());
    }
    return scrap;
  }
  LeftoverOffcut offcut;
  if (auto read = read_id_length(reader, *tagged, offcut.id, offcut.length); !read) {
    return std::unexpected(read.error());
  }
  return offcut;
}

JsonResult<Quality> read_quality(Reader &reader) {
  auto tagged = read_tagged(reader, {"proven_best", "refused", "gap"});
  if (!tagged) {
    return std::unexpected(tagged.error());
  }
  if (tagged->kind != "gap") {
    if (auto read = read_no_fields(reader, *tagged); !read) {
      return std::unexpected(read.error());
    }
    return tagged->kind == "refused" ? Quality{QualityRefused{}} : Quality{QualityProvenBest{}};
  }
  QualityGap gap;
  auto read = read_variant_fields(reader, *tagged, {"length", "bars"},
                                  [&](std::size_t at, Reader &value) -> JsonResult<void> {
                                    return at == 0 ? store(gap.length, read_decimal(value))
                                                   : store(gap.bars, read_integer(value));
                                  });
  if (!read) {
    return std::unexpected(read.error());
  }
  return gap;
}

JsonResult<CutConvention> read_convention(Reader &reader) {
  auto text = read_text(reader);
  if (!text) {
    return std::unexpected(text.error());
  }
  for (const CutConvention c :
       {CutConvention::long_point, CutConvention::short_point, CutConvention::square}) {
    if (*text == convention_name(c)) {
      return c;
    }
  }
  return std::unexpected(shape_error(
      reader, fmt::format("unknown variant {}, expected one of `long_point`, `short_point`, "
                          "`square`",
                          quoted(*text))));
}

JsonResult<Cut> read_cut(Reader &reader) {
  Cut cut;
  auto read =
      read_record(reader, {"demand", "instance", "label", "length", "start", "end", "convention"},
                  [&](std::size_t at) -> JsonResult<void> {
                    switch (at) {
                    case 0:
                      return store(cut.demand, read_integer(reader));
                    case 1:
                      return store(cut.instance, read_integer(reader));
                    case 2:
                      return store(cut.label, read_text(reader));
                    case 3:
                      return store(cut.length, read_decimal(reader));
                    case 4:
                      return store(cut.start, read_text(reader));
                    case 5:
                      return store(cut.end, read_text(reader));
                    default:
                      return store(cut.convention, read_convention(reader));
                    }
                  });
  if (!read) {
    return std::unexpected(read.error());
  }
  return cut;
}

JsonResult<BarPlan> read_bar(Reader &reader) {
  BarPlan bar;
  auto read =
      read_record(reader, {"source", "cuts", "leftover"}, [&](std::size_t at) -> JsonResult<void> {
        switch (at) {
        case 0:
          return store(bar.source, read_source(reader));
        case 1:
          return store(bar.cuts, read_list<Cut>(reader, read_cut));
        default:
          return store(bar.leftover, read_leftover(reader));
        }
      });
  if (!read) {
    return std::unexpected(read.error());
  }
  return bar;
}

// Names are canonical integers; a repeated name keeps its last value.
JsonResult<std::map<std::uint64_t, std::uint64_t>> read_new_bars(Reader &reader) {
  if (auto open = expect_object(reader); !open) {
    return std::unexpected(open.error());
  }
  std::map<std::uint64_t, std::uint64_t> bars;
  while (true) {
    auto key = reader.next_key();
    if (!key) {
      return std::unexpected(key.error());
    }
    if (!*key) {
      return bars;
    }
    const std::string_view name = **key;
    const bool canonical =
        !name.empty() && name.front() != '+' && (name == "0" || name.front() != '0');
    const auto length = canonical ? decimal_value(name) : std::nullopt;
    if (!length) {
      return std::unexpected(shape_error(
          reader, fmt::format("invalid bar length {}, expected an integer", quoted(name))));
    }
    auto count = read_integer(reader);
    if (!count) {
      return std::unexpected(count.error());
    }
    bars.insert_or_assign(*length, *count);
  }
}

JsonResult<std::map<std::string, std::string>> read_params(Reader &reader) {
  if (auto open = expect_object(reader); !open) {
    return std::unexpected(open.error());
  }
  std::map<std::string, std::string> params;
  while (true) {
    auto key = reader.next_key();
    if (!key) {
      return std::unexpected(key.error());
    }
    if (!*key) {
      return params;
    }
    std::string name(**key);
    auto value = read_text(reader);
    if (!value) {
      return std::unexpected(value.error());
    }
    params.insert_or_assign(std::move(name), std::move(*value));
  }
}

JsonResult<GroupTotals> read_totals(Reader &reader) {
  GroupTotals totals;
  auto read =
      read_record(reader,
                  {"new_bars", "new_length", "new_bar_count", "offcuts_used", "offcuts_produced",
                   "scrap", "used", "consumed", "yield_num", "yield_den"},
                  [&](std::size_t at) -> JsonResult<void> {
                    switch (at) {
                    case 0:
                      return store(totals.new_bars, read_new_bars(reader));
                    case 1:
                      return store(totals.new_length, read_decimal(reader));
                    case 2:
                      return store(totals.new_bar_count, read_integer(reader));
                    case 3:
                      return store(totals.offcuts_used, read_integer(reader));
                    case 4:
                      return store(totals.offcuts_produced, read_integer(reader));
                    case 5:
                      return store(totals.scrap, read_decimal(reader));
                    case 6:
                      return store(totals.used, read_decimal(reader));
                    case 7:
                      return store(totals.consumed, read_decimal(reader));
                    case 8:
                      return store(totals.yield_num, read_decimal(reader));
                    default:
                      return store(totals.yield_den, read_decimal(reader));
                    }
                  });
  if (!read) {
    return std::unexpected(read.error());
  }
  return totals;
}

JsonResult<OptIssue> read_issue(Reader &reader) {
  OptIssue issue;
  auto read =
      read_record(reader, {"code", "path", "params"}, [&](std::size_t at) -> JsonResult<void> {
        if (at == 1) {
          return store(issue.path, read_text(reader));
        }
        if (at == 2) {
          return store(issue.params, read_params(reader));
        }
        auto name = read_text(reader);
        if (!name) {
          return std::unexpected(name.error());
        }
        const auto code = code_from_name(*name);
        if (!code) {
          return std::unexpected(shape_error(reader, unknown_code_error(*name)));
        }
        issue.code = *code;
        return {};
      });
  if (!read) {
    return std::unexpected(read.error());
  }
  return issue;
}

JsonResult<GroupKey> read_key(Reader &reader) {
  GroupKey key;
  auto read = read_record(reader, {"profile", "colour"}, [&](std::size_t at) {
    return at == 0 ? store(key.profile, read_text(reader)) : store(key.colour, read_text(reader));
  });
  if (!read) {
    return std::unexpected(read.error());
  }
  return key;
}

JsonResult<LowerBound> read_lower_bound(Reader &reader) {
  LowerBound bound;
  auto read = read_record(reader, {"length", "bars"}, [&](std::size_t at) {
    return at == 0 ? store(bound.length, read_decimal(reader))
                   : store(bound.bars, read_integer(reader));
  });
  if (!read) {
    return std::unexpected(read.error());
  }
  return bound;
}

JsonResult<GroupPlan> read_group(Reader &reader) {
  GroupPlan group;
  auto read =
      read_record(reader, {"key", "bars", "totals", "lower_bound", "quality", "proven", "errors"},
                  [&](std::size_t at) -> JsonResult<void> {
                    switch (at) {
                    case 0:
                      return store(group.key, read_key(reader));
                    case 1:
                      return store(group.bars, read_list<BarPlan>(reader, read_bar));
                    case 2:
                      return store(group.totals, read_totals(reader));
                    case 3:
                      return store(group.lower_bound, read_lower_bound(reader));
                    case 4:
                      return store(group.quality, read_quality(reader));
                    case 5:
                      return store(group.proven, read_boolean(reader));
                    default:
                      return store(group.errors, read_list<OptIssue>(reader, read_issue));
                    }
                  });
  if (!read) {
    return std::unexpected(read.error());
  }
  return group;
}

JsonResult<Plan> read_plan(std::string_view text) {
  Reader reader(text);
  Plan plan;
  auto read = read_record(reader, {"job_id", "optimizer_version", "groups", "complete"},
                          [&](std::size_t at) -> JsonResult<void> {
                            switch (at) {
                            case 0:
                              return store(plan.job_id, read_text(reader));
                            case 1:
                              return store(plan.optimizer_version, read_text(reader));
                            case 2:
                              return store(plan.groups, read_list<GroupPlan>(reader, read_group));
                            default:
                              return store(plan.complete, read_boolean(reader));
                            }
                          });
  if (!read) {
    return std::unexpected(read.error());
  }
  if (auto end = reader.finish(); !end) {
    return std::unexpected(end.error());
  }
  return plan;
}

} // namespace

std::expected<Plan, OptIssue> plan_from_json(std::string_view text) {
  auto plan = read_plan(text);
  if (!plan) {
    OptIssue issue = make_issue(OptIssueCode::plan_json);
    issue.params.emplace("detail", plan.error().message());
    return std::unexpected(std::move(issue));
  }
  if (plan->optimizer_version != optimizer_version) {
    OptIssue issue = make_issue(OptIssueCode::plan_version, "optimizer_version");
    issue.params.emplace("expected", std::string(optimizer_version));
    issue.params.emplace("found", plan->optimizer_version);
    return std::unexpected(std::move(issue));
  }
  return std::move(*plan);
}

} // namespace tobrek::opt
