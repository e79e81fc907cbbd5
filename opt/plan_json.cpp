/*
 * Writes plans as JSON text, ranks group plans by the order of their JSON text without writing it
 * all, and reads JSON back into plans. One writer class walks a group in a fixed key order, and
 * the comparators walk the parts in that same order, so reordering keys in one means reordering
 * them in the other. Lengths are written as decimal strings and counts as JSON numbers; the reader
 * accepts the same shape through typed member tables. plan_from_json turns any read failure into a
 * plan_json issue and a version mismatch into plan_version.
 */
#include "opt/plan_json.hpp"

#include "json/reader.hpp"
#include "json/typed.hpp"
#include "json/writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

namespace tobrek::opt {

namespace {

using core::json::TextWriter;

// A whole number of nanometres as a decimal string, formatted on the stack.
TextWriter &integer_string(TextWriter &w, std::uint64_t value) {
  // The uint64 maximum has 20 digits, so 24 chars always hold the whole number and end.size never
  // exceeds the buffer.
  char digits[24];
  const auto end = fmt::format_to_n(digits, sizeof digits, "{}", value);
  return w.string(std::string_view(digits, end.size));
}

// Written straight as text through the toolkit's writer: plans are written
// for every candidate the searches rank, so no document tree is built.
// Lengths are whole nanometres written as decimal strings.
class PlanWriter {
public:
  explicit PlanWriter(TextWriter &w) : w_(w) {}

  // This key order is what compare_group_plan_texts and bar_order follow part by part; the JSON
  // stored in the tests depends on it too.
  void group(const GroupPlan &group) {
    w_.begin_object().key("key");
    key(group.key);
    w_.key("bars").begin_array();
    for (const BarPlan &b : group.bars)
      bar(b);
    w_.end_array().key("totals");
    totals(group.totals);
    w_.key("lower_bound");
    lower_bound(group.lower_bound);
    w_.key("quality");
    quality(group.quality);
    w_.key("proven").boolean(group.proven).key("errors").begin_array();
    for (const OptIssue &e : group.errors)
      issue(e);
    w_.end_array().end_object();
  }

  void key(const GroupKey &key) {
    w_.begin_object().key("profile").string(key.profile).key("colour").string(key.colour);
    w_.end_object();
  }

  void bar(const BarPlan &bar) {
    w_.begin_object().key("source");
    source(bar.source);
    w_.key("cuts").begin_array();
    for (const Cut &c : bar.cuts)
      cut(c);
    w_.end_array().key("leftover");
    leftover(bar.leftover);
    w_.end_object();
  }

  void source(const Source &source) {
    w_.begin_object();
    if (const auto *fresh = std::get_if<SourceNew>(&source)) {
      integer_string(w_.key("kind").string("new").key("length"), fresh->length);
    } else {
      const auto &offcut = std::get<SourceOffcut>(source);
      w_.key("kind").string("offcut").key("id").string(offcut.id);
      integer_string(w_.key("length"), offcut.length);
    }
    w_.end_object();
  }

  void leftover(const Leftover &leftover) {
    w_.begin_object();
    if (const auto *offcut = std::get_if<LeftoverOffcut>(&leftover)) {
      w_.key("kind").string("offcut").key("id").string(offcut->id);
      integer_string(w_.key("length"), offcut->length);
    } else if (const auto *scrap = std::get_if<LeftoverScrap>(&leftover)) {
      integer_string(w_.key("kind").string("scrap").key("length"), scrap->length);
    } else {
      w_.key("kind").string("none");
    }
    w_.end_object();
  }

  void cut(const Cut &cut) {
    // demand and instance are JSON numbers, whereas length goes through integer_string as a
    // string.
    w_.begin_object().key("demand").number(cut.demand).key("instance").number(cut.instance);
    integer_string(w_.key("label").string(cut.label).key("length"), cut.length);
    w_.key("start").string(cut.start).key("end").string(cut.end);
    w_.key("convention").string(convention_name(cut.convention)).end_object();
  }

  void totals(const GroupTotals &totals) {
    w_.begin_object().key("new_bars").begin_object();
    for (const auto &[length, count] : totals.new_bars)
      w_.key(fmt::format("{}", length)).number(count);
    w_.end_object();
    integer_string(w_.key("new_length"), totals.new_length);
    w_.key("new_bar_count").number(totals.new_bar_count);
    w_.key("offcuts_used").number(totals.offcuts_used);
    w_.key("offcuts_produced").number(totals.offcuts_produced);
    integer_string(w_.key("scrap"), totals.scrap);
    integer_string(w_.key("used"), totals.used);
    integer_string(w_.key("consumed"), totals.consumed);
    integer_string(w_.key("yield_num"), totals.yield_num);
    integer_string(w_.key("yield_den"), totals.yield_den);
    w_.end_object();
  }

  void lower_bound(const LowerBound &bound) {
    w_.begin_object();
    integer_string(w_.key("length"), bound.length);
    w_.key("bars").number(bound.bars).end_object();
  }

  void quality(const Quality &quality) {
    w_.begin_object();
    if (const auto *gap = std::get_if<QualityGap>(&quality)) {
      integer_string(w_.key("kind").string("gap").key("length"), gap->length);
      w_.key("bars").number(gap->bars);
    } else if (std::holds_alternative<QualityRefused>(quality)) {
      w_.key("kind").string("refused");
    } else {
      w_.key("kind").string("proven_best");
    }
    w_.end_object();
  }

  void issue(const OptIssue &issue) {
    // Parameters are written in map order, i.e. sorted by name.
    w_.begin_object().key("code").string(code_name(issue.code)).key("path").string(issue.path);
    w_.key("params").begin_object();
    for (const auto &[name, value] : issue.params)
      w_.key(name).string(value);
    w_.end_object().end_object();
  }

private:
  TextWriter &w_;
};

// The order of two group plans' texts, found by walking both plans in the
// order the writer writes them and writing only the first part that differs.
// Every part written on its own is a JSON object, and an object's text is
// never a proper prefix of another's: where two differ, their bytes differ
// before either ends, so what follows them in the whole text cannot count.
template <class T>
std::strong_ordering object_order(const T &a, const T &b, void (PlanWriter::*write)(const T &)) {
  // The equality check skips writing any text at all when the parts match, which the searches hit
  // often.
  if (a == b)
    return std::strong_ordering::equal;
  const auto text = [write](const T &part) {
    TextWriter w;
    (PlanWriter(w).*write)(part);
    return w.take();
  };
  return text(a) <=> text(b);
}

// "[", the items joined by ",", "]". Past the items two arrays share, the
// shorter one's "]" meets the other's "," (0x2c, smaller) after an item, or
// its "{" (0x7b, greater) when the shorter one is empty.
template <class T, class ItemOrder>
std::strong_ordering array_order(const std::vector<T> &a, const std::vector<T> &b,
                                 ItemOrder item_order) {
  // Worked cases: [x] against [x,y] gives greater, since "]" follows x where "," does; [] against
  // [y] gives less, since "]" meets "{". This relies on every item being written as an object.
  const std::size_t shared = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < shared; ++i) {
    if (auto c = item_order(a[i], b[i]); c != 0)
      return c;
  }
  if (a.size() == b.size())
    return std::strong_ordering::equal;
  const bool a_shorter = a.size() < b.size();
  const bool shorter_first = shared == 0;
  return a_shorter == shorter_first ? std::strong_ordering::less : std::strong_ordering::greater;
}

std::strong_ordering cut_order(const Cut &a, const Cut &b) {
  return object_order(a, b, &PlanWriter::cut);
}

std::strong_ordering issue_order(const OptIssue &a, const OptIssue &b) {
  return object_order(a, b, &PlanWriter::issue);
}

// Source, cuts, leftover: the order bar() writes them, so the first differing part decides as it
// would in the full text.
std::strong_ordering bar_order(const BarPlan &a, const BarPlan &b) {
  if (auto c = object_order(a.source, b.source, &PlanWriter::source); c != 0)
    return c;
  if (auto c = array_order(a.cuts, b.cuts, cut_order); c != 0)
    return c;
  return object_order(a.leftover, b.leftover, &PlanWriter::leftover);
}

} // namespace

// Top-level keys go in the order job_id, optimizer_version, groups, complete, the order shown in
// the stored test bytes.
std::string plan_to_json(const Plan &plan) {
  TextWriter w;
  w.begin_object().key("job_id").string(plan.job_id);
  w.key("optimizer_version").string(plan.optimizer_version).key("groups").begin_array();
  PlanWriter writer(w);
  for (const GroupPlan &group : plan.groups)
    writer.group(group);
  w.end_array().key("complete").boolean(plan.complete).end_object();
  return w.take();
}

// Writes the full group text, in contrast to the comparators, which write only the differing part.
GroupPlanScore group_plan_to_json(const GroupPlan &group) {
  GroupPlanScore score;
  score.new_length = group.totals.new_length;
  score.new_bar_count = group.totals.new_bar_count;
  score.scrap = group.totals.scrap;
  score.offcuts_produced = group.totals.offcuts_produced;
  TextWriter w;
  PlanWriter(w).group(group);
  score.json = w.take();
  return score;
}

std::strong_ordering compare_group_plan_texts(const GroupPlan &a, const GroupPlan &b) {
  if (auto c = object_order(a.key, b.key, &PlanWriter::key); c != 0)
    return c;
  if (auto c = array_order(a.bars, b.bars, bar_order); c != 0)
    return c;
  if (auto c = object_order(a.totals, b.totals, &PlanWriter::totals); c != 0)
    return c;
  if (auto c = object_order(a.lower_bound, b.lower_bound, &PlanWriter::lower_bound); c != 0)
    return c;
  if (auto c = object_order(a.quality, b.quality, &PlanWriter::quality); c != 0)
    return c;
  // The literals false and true differ in their first byte.
  if (auto c = a.proven <=> b.proven; c != 0)
    return c;
  return array_order(a.errors, b.errors, issue_order);
}

// The four totals come first, compared lexicographically in the same order as GroupPlanScore's
// members, so fewer new length wins before fewer bars, less scrap and fewer offcuts; only ties
// reach the text order.
std::strong_ordering compare_plan_keys(const GroupPlan &a, const GroupPlan &b) {
  const GroupTotals &x = a.totals;
  const GroupTotals &y = b.totals;
  if (auto c = std::tie(x.new_length, x.new_bar_count, x.scrap, x.offcuts_produced) <=>
               std::tie(y.new_length, y.new_bar_count, y.scrap, y.offcuts_produced);
      c != 0)
    return c;
  return compare_group_plan_texts(a, b);
}

} // namespace tobrek::opt

namespace tobrek::opt {

namespace {

using core::json::JsonResult;
using core::json::Kind;
using core::json::Reader;
using namespace core::json::typed;

// Decimal digits in a JSON string, at most one leading "+", leading zeros
// allowed, at most 2^64 - 1.
std::optional<std::uint64_t> decimal_value(std::string_view text) {
  // A single leading "+" is dropped, so "+" alone or an empty string is rejected by the empty
  // check below.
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
    // Rejects before multiplying: for "18446744073709551616" the last step has value
    // 1844674407370955161 and (2^64 - 1 - 6) / 10 = 1844674407370955160, so it fails, while a
    // final 5 gives equality and passes.
    if (value > (UINT64_MAX - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return value;
}

Status read_decimal(Reader &r, std::uint64_t &out) {
  TOBREK_JSON_TRY(expect_kind(r, Kind::string, "a decimal text"));
  // The position is taken before reading, so the error points at the start of the offending
  // string.
  const std::size_t at = r.token_start();
  std::string text;
  // Leading zeros and "+" are accepted here, but the writer never emits them, so a second write
  // gives canonical text.
  TOBREK_JSON_TRY(read_text(r, text));
  const auto value = decimal_value(text);
  if (!value) {
    return shape_error(r, at,
                       fmt::format("invalid value: string \"{}\", expected a decimal text", text));
  }
  out = *value;
  return {};
}

template <auto P, class R> Status decimal(Reader &r, R &out) { return read_decimal(r, out.*P); }

// Bar lengths as canonical integer names; a name given twice keeps its last value.
Status read_new_bars(Reader &r, std::map<std::uint64_t, std::uint64_t> &out) {
  TOBREK_JSON_TRY(expect_kind(r, Kind::object, "a map"));
  TOBREK_JSON_TRY(r.begin_object());
  while (true) {
    auto key = r.next_key();
    TOBREK_JSON_TRY(key);
    if (!key->has_value()) {
      return {};
    }
    const std::string_view name = **key;
    // Stricter than decimal_value: "6000" and "0" pass, "06000" and "+6000" fail, so each length
    // has one key text.
    const bool canonical =
        !name.empty() && name.front() != '+' && (name == "0" || name.front() != '0');
    const auto length = canonical ? decimal_value(name) : std::nullopt;
    if (!length) {
      return shape_error(r, r.token_start(),
                         fmt::format("invalid bar length `{}`, expected an integer", name));
    }
    std::uint64_t count = 0;
    // Counts are JSON numbers, unlike lengths.
    TOBREK_JSON_TRY(read_u64(r, count));
    // A repeated key overwrites the earlier count instead of failing.
    out.insert_or_assign(*length, count);
  }
}

// Text parameters; a name given twice keeps its last value.
Status read_params(Reader &r, std::map<std::string, std::string> &out) {
  TOBREK_JSON_TRY(expect_kind(r, Kind::object, "a map"));
  TOBREK_JSON_TRY(r.begin_object());
  while (true) {
    auto key = r.next_key();
    TOBREK_JSON_TRY(key);
    if (!key->has_value()) {
      return {};
    }
    std::string name(**key);
    std::string value;
    TOBREK_JSON_TRY(read_text(r, value));
    out.insert_or_assign(std::move(name), std::move(value));
  }
}

Status read_code(Reader &r, OptIssueCode &out) {
  TOBREK_JSON_TRY(expect_kind(r, Kind::string, "an issue code"));
  const std::size_t at = r.token_start();
  std::string name;
  TOBREK_JSON_TRY(read_text(r, name));
  // Names not known to code_from_name fail with the unknown-code message at the string's start.
  const auto code = code_from_name(name);
  if (!code) {
    return shape_error(r, at, unknown_code_error(name));
  }
  out = *code;
  return {};
}

Status read_convention(Reader &r, CutConvention &out) {
  // The names follow the enum's declared order, so the matched index casts directly to the right
  // enumerator.
  static constexpr std::string_view names[] = {"long_point", "short_point", "square"};
  std::size_t index = 0;
  TOBREK_JSON_TRY(read_name(r, names, "CutConvention", index));
  out = static_cast<CutConvention>(index);
  return {};
}

template <auto P, class R> Status convention(Reader &r, R &out) {
  return read_convention(r, out.*P);
}

// Each table maps a JSON key to a member reader: decimal for length strings, u64 for number
// counts, text for strings.
constexpr Member<SourceNew> source_new_members[] = {{"length", true, decimal<&SourceNew::length>}};
constexpr Member<SourceOffcut> source_offcut_members[] = {
    {"id", true, text<&SourceOffcut::id>}, {"length", true, decimal<&SourceOffcut::length>}};
constexpr Member<LeftoverOffcut> leftover_offcut_members[] = {
    {"id", true, text<&LeftoverOffcut::id>}, {"length", true, decimal<&LeftoverOffcut::length>}};
constexpr Member<LeftoverScrap> leftover_scrap_members[] = {
    {"length", true, decimal<&LeftoverScrap::length>}};
constexpr Member<QualityGap> gap_members[] = {{"length", true, decimal<&QualityGap::length>},
                                              {"bars", true, u64<&QualityGap::bars>}};

Status read_source(Reader &r, Source &out) {
  static constexpr std::string_view variants[] = {"new", "offcut"};
  // The kind tag's index in variants chooses the alternative; emplace replaces out with that
  // alternative before its members are read.
  return read_tagged(r, "Source", variants, [&](std::size_t variant, const HeldMembers &held) {
    if (variant == 0) {
      return held.read(Members<SourceNew>(source_new_members), out.emplace<SourceNew>());
    }
    return held.read(Members<SourceOffcut>(source_offcut_members), out.emplace<SourceOffcut>());
  });
}

Status read_leftover(Reader &r, Leftover &out) {
  static constexpr std::string_view variants[] = {"none", "offcut", "scrap"};
  return read_tagged(r, "Leftover", variants, [&](std::size_t variant, const HeldMembers &held) {
    switch (variant) {
    case 0:
      // None, proven_best and refused carry no members beyond the kind tag.
      return held.read(Members<LeftoverNone>{}, out.emplace<LeftoverNone>());
    case 1:
      return held.read(Members<LeftoverOffcut>(leftover_offcut_members),
                       out.emplace<LeftoverOffcut>());
    default:
      return held.read(Members<LeftoverScrap>(leftover_scrap_members),
                       out.emplace<LeftoverScrap>());
    }
  });
}

Status read_quality(Reader &r, Quality &out) {
  static constexpr std::string_view variants[] = {"proven_best", "refused", "gap"};
  return read_tagged(r, "Quality", variants, [&](std::size_t variant, const HeldMembers &held) {
    switch (variant) {
    case 0:
      return held.read(Members<QualityProvenBest>{}, out.emplace<QualityProvenBest>());
    case 1:
      return held.read(Members<QualityRefused>{}, out.emplace<QualityRefused>());
    default:
      return held.read(Members<QualityGap>(gap_members), out.emplace<QualityGap>());
    }
  });
}

Status read_cut(Reader &r, Cut &out) {
  // Keys listed in the order the writer emits them.
  static constexpr Member<Cut> members[] = {
      {"demand", true, u64<&Cut::demand>},
      {"instance", true, u64<&Cut::instance>},
      {"label", true, text<&Cut::label>},
      {"length", true, decimal<&Cut::length>},
      {"start", true, text<&Cut::start>},
      {"end", true, text<&Cut::end>},
      {"convention", true, convention<&Cut::convention>},
  };
  return read_record(r, "Cut", Members<Cut>(members), out);
}

Status read_bar(Reader &r, BarPlan &out) {
  static constexpr Member<BarPlan> members[] = {
      {"source", true, nested<&BarPlan::source, read_source>},
      {"cuts", true, list<&BarPlan::cuts, read_cut>},
      {"leftover", true, nested<&BarPlan::leftover, read_leftover>},
  };
  return read_record(r, "BarPlan", Members<BarPlan>(members), out);
}

Status read_totals(Reader &r, GroupTotals &out) {
  static constexpr Member<GroupTotals> members[] = {
      {"new_bars", true, nested<&GroupTotals::new_bars, read_new_bars>},
      {"new_length", true, decimal<&GroupTotals::new_length>},
      {"new_bar_count", true, u64<&GroupTotals::new_bar_count>},
      {"offcuts_used", true, u64<&GroupTotals::offcuts_used>},
      {"offcuts_produced", true, u64<&GroupTotals::offcuts_produced>},
      {"scrap", true, decimal<&GroupTotals::scrap>},
      {"used", true, decimal<&GroupTotals::used>},
      {"consumed", true, decimal<&GroupTotals::consumed>},
      {"yield_num", true, decimal<&GroupTotals::yield_num>},
      {"yield_den", true, decimal<&GroupTotals::yield_den>},
  };
  return read_record(r, "GroupTotals", Members<GroupTotals>(members), out);
}

Status read_issue(Reader &r, OptIssue &out) {
  static constexpr Member<OptIssue> members[] = {
      {"code", true, nested<&OptIssue::code, read_code>},
      {"path", true, text<&OptIssue::path>},
      {"params", true, nested<&OptIssue::params, read_params>},
  };
  return read_record(r, "OptIssue", Members<OptIssue>(members), out);
}

Status read_key(Reader &r, GroupKey &out) {
  static constexpr Member<GroupKey> members[] = {{"profile", true, text<&GroupKey::profile>},
                                                 {"colour", true, text<&GroupKey::colour>}};
  return read_record(r, "GroupKey", Members<GroupKey>(members), out);
}

Status read_lower_bound(Reader &r, LowerBound &out) {
  static constexpr Member<LowerBound> members[] = {{"length", true, decimal<&LowerBound::length>},
                                                   {"bars", true, u64<&LowerBound::bars>}};
  return read_record(r, "LowerBound", Members<LowerBound>(members), out);
}

Status read_group(Reader &r, GroupPlan &out) {
  static constexpr Member<GroupPlan> members[] = {
      {"key", true, nested<&GroupPlan::key, read_key>},
      {"bars", true, list<&GroupPlan::bars, read_bar>},
      {"totals", true, nested<&GroupPlan::totals, read_totals>},
      {"lower_bound", true, nested<&GroupPlan::lower_bound, read_lower_bound>},
      {"quality", true, nested<&GroupPlan::quality, read_quality>},
      {"proven", true, boolean<&GroupPlan::proven>},
      {"errors", true, list<&GroupPlan::errors, read_issue>},
  };
  return read_record(r, "GroupPlan", Members<GroupPlan>(members), out);
}

JsonResult<Plan> read_plan(std::string_view json_text) {
  static constexpr Member<Plan> members[] = {
      {"job_id", true, text<&Plan::job_id>},
      {"optimizer_version", true, text<&Plan::optimizer_version>},
      {"groups", true, list<&Plan::groups, read_group>},
      {"complete", true, boolean<&Plan::complete>},
  };
  Reader reader(json_text);
  Plan plan;
  // Any member or shape failure stops here, before the version is looked at.
  TOBREK_JSON_TRY(read_record(reader, "Plan", Members<Plan>(members), plan));
  // The reader's finish step runs after the record, and its failure also fails the read.
  TOBREK_JSON_TRY(reader.finish());
  return plan;
}

} // namespace

// Only two codes can come back: plan_json, with the reader's message as detail, or plan_version,
// with the expected and found strings; the fuzz harness aborts on any other.
std::expected<Plan, OptIssue> plan_from_json(std::string_view text) {
  auto plan = read_plan(text);
  if (!plan) {
    OptIssue issue = make_issue(OptIssueCode::plan_json);
    issue.params.emplace("detail", plan.error().message());
    return std::unexpected(std::move(issue));
  }
  // A well-formed plan from another optimizer version is refused with its path set to
  // optimizer_version.
  if (plan->optimizer_version != optimizer_version) {
    OptIssue issue = make_issue(OptIssueCode::plan_version, "optimizer_version");
    issue.params.emplace("expected", std::string(optimizer_version));
    issue.params.emplace("found", plan->optimizer_version);
    return std::unexpected(std::move(issue));
  }
  return std::move(*plan);
}

} // namespace tobrek::opt
