/*
 * Checks each typed-in line of a manual construction and turns it into a cutting demand, a glass
 * entry, an accessory entry or a bare description. It then gathers a whole construction's lines
 * into either a status with coded issues or its results. manual_lines_to_pieces sends each line to
 * one checker per kind, and each checker returns the first problem it meets as a LineIssue whose
 * missing flag separates absent values from wrong ones. build_manual_construction_view numbers
 * lines from 1, collects every issue instead of stopping at the first, and builds results only
 * when no line failed.
 */
#include "lines/manual_results.hpp"

#include <fmt/format.h>

#include "numbers/quantity.hpp"
#include "numbers/rational.hpp"
#include "records/entry_value.hpp"
#include "json/reader.hpp"
#include "json/sha256.hpp"

namespace tobrek::app::lines {

namespace {

namespace json = core::json;
namespace num = core::numbers;
using store::ErrorCode;

// IssueView holds its code as text, so every issue code built here goes through this conversion.
std::string code_text(ErrorCode code) { return std::string(store::error_code_str(code)); }

// The common issue for one field of one line; line is the 1-based number counted by
// build_manual_construction_view, and missing decides whether the construction ends up incomplete
// (absent value) or in error (wrong value).
LineIssue line_invalid(std::uint64_t line, std::string_view field, bool missing) {
  return LineIssue{IssueView{code_text(ErrorCode::E_MANUAL_LINE_INVALID),
                             {{"field", std::string(field)}, {"line", std::to_string(line)}}},
                   missing};
}

// Null both when the line names no article and when its id is not among articles, so callers that
// must tell these apart test item_id themselves.
const LineItem *article_of(const ManualLine &line, const LineItems &articles) {
  if (!line.item_id)
    return nullptr;
  auto it = articles.find(*line.item_id);
  return it == articles.end() ? nullptr : &it->second;
}

// A stored length that reads and fits the optimiser's bounded fractions.
std::optional<std::pair<num::Rational, num::BoundedFraction>>
read_length(const std::optional<std::string> &text) {
  // Precondition: text holds a value; every caller checks for absence first so it can report the
  // field as missing. Returns the exact rational, used for comparisons and millimetre text,
  // together with the bounded fraction passed to the optimiser; a length that parses but has no
  // bounded form counts as unreadable.
  auto q = num::parse_quantity(*text, num::Dim::length, false);
  if (!q)
    return std::nullopt;
  auto bounded = num::to_bounded_fraction(q->value);
  if (!bounded)
    return std::nullopt;
  return std::pair{q->value, *bounded};
}

std::string default_label(const ManualLine &line, std::uint64_t n, const LineItem *article) {
  if (line.label)
    return *line.label;
  if (line.kind == ManualLineKind::piece)
    return fmt::format("Piece {}", n);
  if (line.kind == ManualLineKind::accessory)
    return fmt::format("Accessory {}", n);
  if (line.kind == ManualLineKind::glass && article != nullptr)
    return article->name;
  return fmt::format("Glass {}", n);
}

// Absent text becomes JSON null, not an empty string.
json::Value optional_text(const std::optional<std::string> &text) {
  return text ? json::Value(*text) : json::Value();
}

// Like optional_text, but present text goes through records::parse_entry_value for display.
json::Value display_value(const std::optional<std::string> &text) {
  return text ? json::Value(records::parse_entry_value(*text)) : json::Value();
}

// The per-line description kept with the results; n is the 1-based line number. Quantity is
// written as text: for kind other it is held in thousandths, so 1500 becomes "1.5", while other
// kinds hold a whole count, so 3 stays "3". The article is null when the line names none or names
// an unknown id.
json::Value describe(const ManualLine &line, std::uint64_t n, const LineItem *article) {
  json::Object o;
  o.emplace("n", json::Value(n));
  o.emplace("kind", json::Value(core::enum_name(line.kind)));
  o.emplace("label", optional_text(line.label));
  if (article != nullptr)
    o.emplace("article", json::Value(json::Object{{"code", json::Value(article->code)},
                                                  {"name", json::Value(article->name)}}));
  else
    o.emplace("article", json::Value());
  o.emplace("quantity",
            json::Value(line.kind == ManualLineKind::other ? thousandths_text(line.quantity)
                                                           : std::to_string(line.quantity)));
  o.emplace("length", display_value(line.length));
  o.emplace("width", display_value(line.width));
  o.emplace("height", display_value(line.height));
  o.emplace("startAngle", optional_text(line.start_angle));
  o.emplace("endAngle", optional_text(line.end_angle));
  o.emplace("convention", optional_text(line.convention));
  return json::Value(std::move(o));
}

// The demand count is the line quantity times the construction quantity. A factor of zero or below
// gives 0, and a product beyond 64 bits is clamped to UINT64_MAX instead of wrapping; 3 pieces in
// a construction of quantity 2 give 6.
std::uint64_t saturating_product(std::int64_t a, std::int64_t b) {
  std::uint64_t out = 0;
  if (a <= 0 || b <= 0)
    return 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b), &out))
    return UINT64_MAX;
  return out;
}

// Checks run in a fixed order and stop at the first failure: article present, article is a
// profile, length present, length readable, a readable bar length exists, the piece fits the
// longest bar, angles readable, the convention readable when an end is angled, then the
// optimiser's own checks. This order decides which single issue a line reports.
std::expected<LineEntry, LineIssue> piece_line(const Construction &c, std::uint64_t n,
                                               const ManualLine &line, const LineItems &articles) {
  const LineItem *article = article_of(line, articles);
  // Tested after the lookup so that an absent id reports missing, while an unknown id or a
  // non-profile article reports wrong.
  if (!line.item_id)
    return std::unexpected(line_invalid(n, "article", true));
  if (article == nullptr || article->kind != pricing::ItemKind::profile)
    return std::unexpected(line_invalid(n, "article", false));
  if (!line.length)
    return std::unexpected(line_invalid(n, "length", true));
  auto length = read_length(line.length);
  if (!length)
    return std::unexpected(line_invalid(n, "length", false));

  // Takes the longest bar and skips bar texts that do not parse; bars "6000mm", "6500mm" and
  // "junk" give 6500 mm. If no bar parses, the line fails with E_NO_BAR_LENGTH.
  std::optional<num::Rational> longest;
  for (const auto &text : article->bar_lengths) {
    auto bar = num::parse_quantity(text, num::Dim::length, false);
    if (bar && (!longest || bar->value > *longest))
      longest = bar->value;
  }
  if (!longest)
    return std::unexpected(
        LineIssue{IssueView{code_text(ErrorCode::E_NO_BAR_LENGTH),
                            {{"article", article->code}, {"line", std::to_string(n)}}},
                  false});
  // A piece exactly as long as the longest bar passes; only a longer one fails, and its issue
  // gives both lengths as millimetre text.
  if (length->first > *longest)
    return std::unexpected(LineIssue{IssueView{code_text(ErrorCode::E_MANUAL_PIECE_TOO_LONG),
                                               {{"article", article->code},
                                                {"length", num::nm_to_mm_text(length->first)},
                                                {"line", std::to_string(n)},
                                                {"longest", num::nm_to_mm_text(*longest)}}},
                                     false});

  // An absent angle counts as 90, a square end.
  auto start = num::parse_value(line.start_angle.value_or("90"));
  if (!start)
    return std::unexpected(line_invalid(n, "start_angle", false));
  auto end = num::parse_value(line.end_angle.value_or("90"));
  if (!end)
    return std::unexpected(line_invalid(n, "end_angle", false));

  // When both ends are 90 the stored convention is ignored, even an unreadable one. Only when
  // either angle differs is it read, and an absent convention then defaults to long_point.
  opt::CutConvention convention = opt::CutConvention::square;
  if (start->value != num::Rational(90) || end->value != num::Rational(90)) {
    const auto stored = angled_convention(line.convention.value_or("long_point"));
    if (!stored)
      return std::unexpected(line_invalid(n, "convention", false));
    convention = *stored;
  }

  // Pieces group by article id and construction colour, and an absent colour groups as the empty
  // text. The label puts the construction id before the line's name with an en dash, as in "57 –
  // Piece 4".
  opt::GroupKey group{std::to_string(article->id), c.colour.value_or("")};
  std::string label = fmt::format("{} \u2013 {}", c.id, default_label(line, n, article));
  auto demand = opt::job_issues(
      group, label, opt::LengthRatio{length->second.numerator, length->second.denominator}, *start,
      *end, convention, saturating_product(line.quantity, c.quantity));
  // Only the first optimiser issue picks the field: an over-long text blames the label, too many
  // items blames the quantity, and anything else, including an empty issue list, blames the
  // length.
  if (!demand) {
    std::string_view field = "length";
    if (!demand.error().empty()) {
      auto code = demand.error().front().code;
      if (code == opt::OptIssueCode::text_too_long)
        field = "label";
      else if (code == opt::OptIssueCode::too_many_items)
        field = "quantity";
    }
    return std::unexpected(line_invalid(n, field, false));
  }
  return LineEntry{std::move(*demand), describe(line, n, article)};
}

std::expected<LineEntry, LineIssue> glass_line(std::uint64_t n, const ManualLine &line,
                                               const LineItems &articles) {
  const LineItem *article = article_of(line, articles);
  // For glass an article is optional, but a named one must exist and be of kind glass.
  if (line.item_id && (article == nullptr || article->kind != pricing::ItemKind::glass))
    return std::unexpected(line_invalid(n, "article", false));
  // Width is checked before height, so a line missing both reports only width. Each readable value
  // is kept as millimetre text, so "1m" becomes "1000".
  std::string sizes[2];
  const std::optional<std::string> *texts[2] = {&line.width, &line.height};
  const char *fields[2] = {"width", "height"};
  for (int i = 0; i < 2; ++i) {
    if (!*texts[i])
      return std::unexpected(line_invalid(n, fields[i], true));
    auto value = read_length(*texts[i]);
    if (!value)
      return std::unexpected(line_invalid(n, fields[i], false));
    sizes[i] = num::nm_to_mm_text(value->first);
  }
  // Glass keeps the line quantity as it is, without multiplying by the construction quantity.
  return LineEntry{GlassEntry{default_label(line, n, article), sizes[0], sizes[1], line.quantity},
                   describe(line, n, article)};
}

std::expected<LineEntry, LineIssue> accessory_line(std::uint64_t n, const ManualLine &line,
                                                   const LineItems &articles) {
  // Unlike glass, an accessory must name an article; absence is missing, while an unknown or
  // non-accessory id is wrong.
  if (!line.item_id)
    return std::unexpected(line_invalid(n, "article", true));
  const LineItem *article = article_of(line, articles);
  if (article == nullptr || article->kind != pricing::ItemKind::accessory)
    return std::unexpected(line_invalid(n, "article", false));
  // The key "item:" plus the article id is what build_manual_construction_view merges article
  // entries on, so lines of one article share a key. The count is the line quantity, not
  // multiplied by the construction quantity.
  return LineEntry{AccessoryEntry{fmt::format("item:{}", article->id),
                                  default_label(line, n, article), article->id, line.quantity},
                   describe(line, n, article)};
}

// The construction's inputs as an object of texts; nothing when unreadable.
std::optional<json::Object> input_texts(const std::string &inputs) {
  // Only a JSON object whose members are all strings is accepted and any other shape gives
  // nothing, so callers may dereference each member's as_string.
  auto value = json::parse_json(inputs);
  if (!value || value->as_object() == nullptr)
    return std::nullopt;
  for (const auto &[name, member] : *value->as_object())
    if (member.as_string() == nullptr)
      return std::nullopt;
  return *value->as_object();
}

} // namespace

// Kind other needs only a label. It yields no demand or entry, only a description, and an article
// it names is looked up for that description but never checked.
std::expected<LineEntry, LineIssue> manual_lines_to_pieces(const Construction &construction,
                                                           std::uint64_t n, const ManualLine &line,
                                                           const LineItems &articles) {
  switch (line.kind) {
  case ManualLineKind::piece:
    return piece_line(construction, n, line, articles);
  case ManualLineKind::glass:
    return glass_line(n, line, articles);
  case ManualLineKind::accessory:
    return accessory_line(n, line, articles);
  case ManualLineKind::other:
    if (!line.label)
      return std::unexpected(line_invalid(n, "label", true));
    return LineEntry{OtherEntry{}, describe(line, n, article_of(line, articles))};
  }
  // Only a value outside the table (a bad cast) comes here.
  return std::unexpected(line_invalid(n, "kind", false));
}

ManualOutcome build_manual_construction_view(const Construction &construction,
                                             const std::vector<ManualLine> &lines,
                                             const LineItems &articles) {
  // A construction with no lines is incomplete without any issue.
  if (lines.empty())
    return ManualStatus{RowStatus::incomplete, {}};
  std::vector<IssueView> issues;
  bool any_invalid = false;
  ManualResults out;
  json::Array glass;
  json::Array accessories;
  std::map<std::string, json::Value> accessory_articles;
  std::uint64_t n = 0;
  for (const auto &line : lines) {
    // n is incremented before the call, so lines are numbered from 1.
    auto entry = manual_lines_to_pieces(construction, ++n, line, articles);
    if (!entry) {
      // Stays set once any line has a wrong value; a construction whose issues are all missing
      // values stays incomplete.
      any_invalid = any_invalid || !entry.error().missing;
      issues.push_back(std::move(entry.error().issue));
      continue;
    }
    if (auto *demand = std::get_if<opt::Demand>(&entry->entry)) {
      out.pieces.push_back(std::move(*demand));
    } else if (auto *g = std::get_if<GlassEntry>(&entry->entry)) {
      glass.push_back(json::Value(json::Object{{"role", json::Value(g->label)},
                                               {"width", json::Value(g->width)},
                                               {"height", json::Value(g->height)},
                                               {"quantity", json::Value(g->quantity)}}));
    } else if (auto *a = std::get_if<AccessoryEntry>(&entry->entry)) {
      accessories.push_back(
          json::Value(json::Object{{"role", json::Value(a->label)},
                                   {"accessory", json::Value(a->key)},
                                   {"articleId", json::Value(std::to_string(a->article_id))},
                                   {"count", json::Value(a->count)}}));
      // at cannot throw here, because accessory_line succeeds only when the article is in
      // articles. accessory_articles is keyed by the accessory key, so emplace keeps the first
      // entry and two lines of one article give one article entry.
      const LineItem &article = articles.at(a->article_id);
      accessory_articles.emplace(
          a->key, json::Value(json::Object{{"id", json::Value(std::to_string(article.id))},
                                           {"code", json::Value(article.code)},
                                           {"name", json::Value(article.name)}}));
    }
    out.lines.push_back(std::move(entry->description));
  }
  // Any failed line discards the entries and descriptions gathered so far, and only the status and
  // its issues are returned.
  if (!issues.empty())
    return ManualStatus{any_invalid ? RowStatus::errors : RowStatus::incomplete, std::move(issues)};

  // lengthAccessories is always an empty array for manual constructions.
  out.results = json::Value(json::Object{{"glass", json::Value(std::move(glass))},
                                         {"lengthAccessories", json::Value(json::Array{})},
                                         {"accessories", json::Value(std::move(accessories))}});
  // std::map iterates its keys in text order, and that order fixes the order of the articles.
  for (auto &[key, article] : accessory_articles)
    out.articles.push_back(std::move(article));
  // W and H come from the construction's inputs, so "900mm" gives width "900". With unreadable
  // inputs or a missing key, width or height stays empty.
  if (auto inputs = input_texts(construction.inputs)) {
    if (auto w = inputs->find("W"); w != inputs->end())
      out.width = records::parse_entry_value(*w->second.as_string());
    if (auto h = inputs->find("H"); h != inputs->end())
      out.height = records::parse_entry_value(*h->second.as_string());
  }
  return out;
}

// Constructions without lines are skipped. Each line becomes a fixed-order array of its stored
// fields exactly as typed. Each article named by a line appears once, in id order through the
// std::map, with its raw bar-length texts. A line naming an unknown id keeps the id but adds no
// item.
json::Value manual_digest_value(const lines::ProjectManualLines &lines, const LineItems &articles) {
  json::Array by_construction;
  std::map<std::int64_t, const LineItem *> named;
  for (const auto &[construction_id, construction_lines] : lines) {
    if (construction_lines.empty())
      continue;
    json::Array tuples;
    for (const auto &line : construction_lines) {
      tuples.push_back(json::Value(json::Array{
          json::Value(line.id), json::Value(core::enum_name(line.kind)),
          line.item_id ? json::Value(*line.item_id) : json::Value(), optional_text(line.label),
          json::Value(line.quantity), optional_text(line.length), optional_text(line.start_angle),
          optional_text(line.end_angle), optional_text(line.convention), optional_text(line.width),
          optional_text(line.height)}));
      if (line.item_id)
        if (auto it = articles.find(*line.item_id); it != articles.end())
          named.emplace(it->first, &it->second);
    }
    by_construction.push_back(
        json::Value(json::Array{json::Value(construction_id), json::Value(std::move(tuples))}));
  }
  json::Array items;
  for (const auto &[id, article] : named) {
    json::Array bars;
    for (const auto &text : article->bar_lengths)
      bars.push_back(json::Value(text));
    items.push_back(json::Value(json::Array{
        json::Value(id), json::Value(core::enum_name(article->kind)), json::Value(article->code),
        json::Value(article->name), json::Value(std::move(bars))}));
  }
  return json::Value(json::Object{{"items", json::Value(std::move(items))},
                                  {"lines", json::Value(std::move(by_construction))}});
}

// The zero byte separates the two parts, so ("ab", "c") and ("a", "bc") hash differently.
std::string sha256_of_pair(std::string_view first, std::string_view second) {
  std::string bytes;
  bytes.reserve(first.size() + second.size() + 1);
  bytes.append(first);
  bytes.push_back('\0');
  bytes.append(second);
  return core::json::sha256_hex(bytes);
}

// Negating in unsigned arithmetic keeps INT64_MIN exact, since its magnitude does not fit in
// int64_t. The magnitude splits into whole part and thousandths, so 1005 gives 1 and 5. The
// remainder is padded to three digits ("005") and its trailing zeros are dropped, so 12340 gives
// "12.34", while 12000 has no remainder and gives "12" with no mark.
std::string thousandths_text(std::int64_t q, char mark) {
  // The magnitude's digits with the sign in front, so that -0.5 keeps its sign.
  const std::uint64_t magnitude =
      q < 0 ? 0 - static_cast<std::uint64_t>(q) : static_cast<std::uint64_t>(q);
  std::string out = (q < 0 ? "-" : "") + std::to_string(magnitude / 1000);
  if (const std::uint64_t rest = magnitude % 1000; rest != 0) {
    std::string frac = fmt::format("{:03}", rest);
    while (frac.back() == '0')
      frac.pop_back();
    out += mark;
    out += frac;
  }
  return out;
}

} // namespace tobrek::app::lines
