/*
 * Turns a project's costed cutting plan into an issued quote and lists the quotes issued.
 * prepare_devis computes the quote lines once per language and insists the figures agree. It
 * refuses a stale plan or missing prices, then builds a Body from the French lines, the other
 * languages' typology names, the project, customer, logo and plan snapshot. issue_devis, in one
 * transaction, picks the year's next sequence from a stored counter and the numbers already used,
 * stores the body text with its SHA-256 digest, and re-reads the row before committing. Viewing
 * and listing read each stored body back and mark unreadable ones as corrupt.
 */
#include "quotes/issue.hpp"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <limits>

#include <fmt/format.h>

#include "projects/project_rows.hpp"
#include "quotes/logo.hpp"
#include "store/format.hpp"
#include "store/kv.hpp"
#include "store/row_reader.hpp"
#include "store/time.hpp"
#include "store/try.hpp"
#include "json/reader.hpp"
#include "json/sha256.hpp"

namespace tobrek::app::quotes {

using core::json::Value;
using store::AppError;
using store::ErrorCode;

namespace {

// The column order here is the order map_devis_row takes them in; both must change together.
constexpr std::string_view devis_columns =
    "id, project_id, number, issued_at, plan_id, body, body_sha256";

std::expected<DevisRow, AppError> map_devis_row(const store::Statement &stmt) {
  DevisRow row;
  store::RowReader r(stmt);
  r.take(row.id);
  r.take(row.project_id);
  r.take(row.number);
  r.take(row.issued_at);
  r.take(row.plan_id);
  r.take(row.body);
  r.take(row.body_sha256);
  if (r.error())
    return std::unexpected(std::move(*r.error()));
  return row;
}

std::optional<std::int64_t> decimal_i64(std::string_view text) {
  // Drops one leading '+', then requires from_chars to consume the whole rest. So "+12" gives 12,
  // while "12 ", an empty text or a value beyond 64 bits gives none.
  if (text.starts_with('+'))
    text.remove_prefix(1);
  if (text.empty() || (text.size() > 1 && text[0] == '-' && text[1] == '-'))
    return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// The sequence of a number issued in `year` ("D2026-0042" gives 42), none
// for a number of another year or shape.
std::optional<std::int64_t> sequence_of(std::string_view number, std::string_view year) {
  // At least one ASCII letter must lead, then the year, a '-' and only digits, which rules out
  // signs and spaces. With year "7", "AB7-05" gives 5, while "7-05" and "AB7-5x" give none.
  std::size_t i = 0;
  while (i < number.size() &&
         ((number[i] >= 'A' && number[i] <= 'Z') || (number[i] >= 'a' && number[i] <= 'z')))
    ++i;
  if (i == 0)
    return std::nullopt;
  number.remove_prefix(i);
  if (!number.starts_with(year) || number.substr(year.size(), 1) != "-")
    return std::nullopt;
  number.remove_prefix(year.size() + 1);
  if (number.empty() || !std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return decimal_i64(number);
}

std::optional<std::string> text_member(const Value &object, std::string_view name) {
  // Only a string member counts; a number, null or missing member gives none.
  const Value *v = object.find(name);
  if (v == nullptr || v->as_string() == nullptr)
    return std::nullopt;
  return *v->as_string();
}

// The first element of the snapshot's constructions that is an object whose
// "id" is that integer.
const Value *snapshot_entry(const Value &snapshot, std::int64_t id) {
  // An id that as_i64 cannot turn into an integer never matches, and elements that are not objects
  // are passed over.
  const Value *list = snapshot.find("constructions");
  const core::json::Array *items = list != nullptr ? list->as_array() : nullptr;
  if (items == nullptr)
    return nullptr;
  for (const Value &item : *items) {
    if (item.as_object() == nullptr)
      continue;
    const Value *found = item.find("id");
    const core::json::Number *n = found != nullptr ? found->as_number() : nullptr;
    if (n != nullptr && n->as_i64() == std::optional<std::int64_t>(id))
      return &item;
  }
  return nullptr;
}

std::vector<Component> snapshot_components(const costing::Articles &articles, const Value &entry) {
  // Accessories come before length accessories, each list in snapshot order. An element whose
  // article cannot be found is dropped rather than failing. A missing results member, or a list
  // that is not an array, adds nothing.
  std::vector<Component> out;
  const Value *results = entry.find("results");
  if (results == nullptr)
    return out;
  auto each = [&](std::string_view list, auto &&make) {
    const Value *member = results->find(list);
    const core::json::Array *items = member != nullptr ? member->as_array() : nullptr;
    if (items == nullptr)
      return;
    for (const Value &element : *items)
      if (const costing::ItemRow *article = lookup_snapshot_article(articles, element))
        out.push_back(make(*article, element));
  };
  each("accessories", [](const costing::ItemRow &article, const Value &element) {
    Component c;
    c.code = article.code;
    c.name = article.name;
    // The count is taken only from a number member; otherwise it stays unset.
    const Value *count = element.find("count");
    if (const core::json::Number *n = count != nullptr ? count->as_number() : nullptr)
      c.count = n->as_u64();
    return c;
  });
  each("lengthAccessories", [](const costing::ItemRow &article, const Value &element) {
    Component c;
    c.code = article.code;
    c.name = article.name;
    c.length = text_member(element, "length");
    return c;
  });
  return out;
}

AppError coded(ErrorCode code, std::string_view name, std::string_view value) {
  return store::error_with_param(store::coded_error(code), name, value);
}

// The article texts of the missing prices, each once in a row, joined.
std::string missing_articles(const std::vector<costing::MissingPrice> &missing) {
  // Only neighbouring repeats are skipped, so articles A, A, B, A give "A, B, A". The pointer
  // stays valid because the vector is const for the whole loop.
  std::string out;
  const std::string *previous = nullptr;
  for (const auto &m : missing) {
    if (previous != nullptr && *previous == m.article)
      continue;
    if (previous != nullptr)
      out += ", ";
    out += m.article;
    previous = &m.article;
  }
  return out;
}

// The three computations differ only in their texts; an amount that differs
// would freeze a body whose figures depend on the language it was made in.
bool same_figures(const Preview &a, const Preview &b) {
  // Labels and other texts are not compared. Compared are the line count, each line's kind, id,
  // quantity and amounts in centimes, the no_price list, and every total.
  if (a.lines.size() != b.lines.size() || a.no_price != b.no_price)
    return false;
  auto centimes = [](const std::optional<Amount> &amount) {
    return amount ? std::optional<std::int64_t>(amount->centimes) : std::nullopt;
  };
  for (std::size_t i = 0; i < a.lines.size(); ++i) {
    const PreviewLine &x = a.lines[i];
    const PreviewLine &y = b.lines[i];
    if (x.kind != y.kind || x.id != y.id || x.quantity_milli != y.quantity_milli ||
        centimes(x.unit_price) != centimes(y.unit_price) || centimes(x.total) != centimes(y.total))
      return false;
  }
  const PrintTotals &s = a.totals;
  const PrintTotals &t = b.totals;
  return s.total_ht.centimes == t.total_ht.centimes && s.discount_bp == t.discount_bp &&
         s.discount.centimes == t.discount.centimes && s.net_ht.centimes == t.net_ht.centimes &&
         s.vat_bp == t.vat_bp && s.vat.centimes == t.vat.centimes &&
         s.ttc.centimes == t.ttc.centimes;
}

TotalsFigures figures_of(const PrintTotals &totals) {
  // The seven figures are taken in TotalsFigures' field order, as whole centimes and basis points.
  return {totals.total_ht.centimes, totals.discount_bp, totals.discount.centimes,
          totals.net_ht.centimes,   totals.vat_bp,      totals.vat.centimes,
          totals.ttc.centimes};
}

std::expected<PreparedDevis, AppError> prepare_devis(cutting::CutViewContext &ctx,
                                                     std::int64_t project_id, store::Lang lang) {
  // The request language only shapes the cost view. The body's texts come from the French
  // computation, and the Arabic and English ones serve the typology names and the figure check.
  auto view = costing::build_cost_view(ctx, project_id, lang);
  TOBREK_TRY(view);
  const costing::JobCost &cost = view->cost;
  const std::string &snapshot_text = view->plan.chosen_plan.snapshot;
  auto inputs = load_devis_inputs(ctx.conn, project_id);
  TOBREK_TRY(inputs);
  auto fr = compute_devis_lines(*inputs, cost, snapshot_text, store::Lang::fr);
  TOBREK_TRY(fr);
  auto ar = compute_devis_lines(*inputs, cost, snapshot_text, store::Lang::ar);
  TOBREK_TRY(ar);
  auto en = compute_devis_lines(*inputs, cost, snapshot_text, store::Lang::en);
  TOBREK_TRY(en);
  // Checked before the refusals below, so an inconsistent computation is never reported as a stale
  // plan or a missing price.
  if (!same_figures(*fr, *ar) || !same_figures(*fr, *en))
    return std::unexpected(store::internal_error());
  // The order of refusals is: a plan out of date, then prices missing from the cost (named in the
  // articles parameter), then the first line without a price.
  if (cost.out_of_date)
    return std::unexpected(store::coded_error(ErrorCode::E_PLAN_OUT_OF_DATE));
  if (!cost.missing.empty())
    return std::unexpected(
        coded(ErrorCode::E_PRICE_MISSING, "articles", missing_articles(cost.missing)));
  if (!fr->no_price.empty())
    return std::unexpected(coded(ErrorCode::E_DEVIS_NO_PRICE, "line", fr->no_price.front()));

  auto project = projects::load_project(ctx.conn, project_id);
  TOBREK_TRY(project);
  if (!*project)
    return std::unexpected(store::not_found_error(project_id));
  auto customer = projects::load_customer(ctx.conn, (*project)->customer_id);
  TOBREK_TRY(customer);
  if (!*customer)
    return std::unexpected(store::not_found_error((*project)->customer_id));
  auto logo = get_devis_logo(ctx.conn);
  TOBREK_TRY(logo);
  // The snapshot is the chosen plan's stored text; a failure to parse it is reported against the
  // plan id.
  auto snapshot = core::json::parse_json(snapshot_text);
  if (!snapshot)
    return std::unexpected(store::plan_corrupt_error(cost.plan_id));

  PreparedDevis prepared;
  prepared.project_id = project_id;
  prepared.plan_id = cost.plan_id;
  prepared.prefix = inputs->settings.prefix;
  Body &body = prepared.body;
  // Number and issue time stay empty here; issue_devis fills them once the sequence is known.
  body.variant = fr->options.variant;
  body.header = inputs->settings.header;
  body.footer = inputs->settings.footer;
  body.logo = std::move(*logo);
  body.customer = {(*customer)->name, (*customer)->phone, (*customer)->address};
  body.project = {(*project)->name, (*project)->reference, (*project)->date};
  body.show_drawing = fr->options.show_drawing;
  body.show_components = fr->options.show_components;
  body.totals = figures_of(fr->totals);
  // Indexing the Arabic and English lines by i relies on same_figures having matched the line
  // counts and each line's kind and id.
  for (std::size_t i = 0; i < fr->lines.size(); ++i) {
    const PreviewLine &line = fr->lines[i];
    if (!line.total)
      return std::unexpected(coded(ErrorCode::E_DEVIS_NO_PRICE, "line", line.label));
    BodyLine out;
    out.kind = line.kind;
    out.label = line.label;
    out.size = line.size;
    out.glazing = line.glazing;
    out.glass_not_included = line.glass_not_included;
    out.quantity_milli = line.quantity_milli;
    out.unit_price = line.unit_price->centimes;
    out.total = line.total->centimes;
    if (line.kind == "construction") {
      out.typology = Names{line.typology, ar->lines[i].typology, en->lines[i].typology};
      // Glass is found through two maps: the line id to a glass article id, then that id to the
      // article. A miss at either step leaves glass unset.
      if (auto glass = inputs->glass_items.find(line.id); glass != inputs->glass_items.end())
        if (auto article = inputs->articles.find(glass->second); article != inputs->articles.end())
          out.glass = GlassArticle{article->second.code, article->second.name};
      // Drawing and components come from the snapshot entry with this line's id, each copied only
      // when its print switch is on. A null drawing is left out.
      if (const Value *entry = snapshot_entry(*snapshot, line.id)) {
        if (body.show_drawing)
          if (const Value *drawing = entry->find("drawing"); drawing && !drawing->is_null())
            out.drawing = *drawing;
        if (body.show_components)
          out.components = snapshot_components(inputs->articles, *entry);
      }
    }
    body.lines.push_back(std::move(out));
  }
  return prepared;
}

} // namespace

template <class W> void write_json(W &w, const DevisItem &item) {
  w.begin_object();
  w.key("id");
  records::put_i64(w, item.id);
  w.key("number").string(item.number);
  w.key("issuedAt").string(item.issued_at);
  w.key("issuedDisplay").string(item.issued_display);
  w.key("variant");
  records::put_opt_text(w, item.variant);
  w.key("ttc");
  records::put_optional(w, item.ttc);
  w.key("corrupt").boolean(item.corrupt);
  w.end_object();
}
TOBREK_ANSWER_WRITER(DevisItem);

// The body is re-read and its digest re-checked on every view. A row that fails shows as corrupt,
// with no variant or total, instead of failing the call. The total shown is the figure frozen in
// the body, not a recomputed one.
DevisItem devis_item_view(const DevisRow &row, store::Lang lang, const store::Clock &clock) {
  DevisItem item;
  item.id = row.id;
  item.number = row.number;
  item.issued_at = row.issued_at;
  item.issued_display = store::format_date_time(row.issued_at, clock);
  auto body = read_devis_body(row.number, row.body, row.body_sha256);
  if (!body) {
    item.corrupt = true;
    return item;
  }
  item.variant = body->variant;
  item.ttc = records::amount_of(body->totals.ttc, lang);
  return item;
}

std::expected<std::int64_t, AppError> next_devis_sequence(store::Connection &conn,
                                                          std::int64_t year) {
  // The counter is kept under "devis:seq:<year>". A counter that is missing, unreadable, negative
  // or already at the largest value restarts the search at 1.
  auto counter = store::kv_get(conn, fmt::format("devis:seq:{}", year));
  TOBREK_TRY(counter);
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  std::int64_t next = 1;
  if (*counter)
    if (auto stored = decimal_i64(**counter); stored && *stored >= 0 && *stored < top)
      next = *stored + 1;
  const std::string year_text = std::to_string(year);
  // instr finds "<year>-" anywhere in a number, so this selects too many; sequence_of then keeps
  // only numbers of exactly this year's shape.
  auto stmt = conn.cached("SELECT number FROM devis WHERE instr(number, ?1) > 0");
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, year_text + "-");
  while (true) {
    auto row = (*stmt)->step();
    TOBREK_TRY(row);
    if (!*row)
      break;
    // The result ends above both the counter and every sequence already used this year. With the
    // counter at 41 and an issued sequence of 45, it gives 46, so a lost or lowered counter cannot
    // repeat a number.
    if (auto used = sequence_of((*stmt)->column_text(0), year_text); used && *used >= next) {
      // No sequence follows the largest 64-bit value, so that case is an internal error naming the
      // counter key.
      if (*used == top)
        return std::unexpected(store::error_with_param(store::internal_error(), "field",
                                                       fmt::format("devis:seq:{}", year)));
      next = *used + 1;
    }
  }
  return next;
}

std::optional<std::int64_t> issue_year(const store::Clock &clock, std::string_view issued_at) {
  auto instant = store::parse_rfc3339(issued_at);
  if (!instant)
    return std::nullopt;
  // The year is the issue instant's local year by the clock, which can differ from the year
  // written in the UTC issued_at text near the turn of a year.
  const std::tm local = clock.to_local(std::chrono::system_clock::to_time_t(*instant));
  return std::int64_t{local.tm_year} + 1900;
}

std::string devis_number(std::string_view prefix, std::int64_t year, std::int64_t sequence) {
  // The sequence is padded to at least four digits: 42 gives 0042 and 12345 stays 12345. With a
  // prefix of letters, sequence_of reads the number back.
  return fmt::format("{}{}-{:04}", prefix, year, sequence);
}

std::expected<std::optional<DevisRow>, AppError> load_devis(store::Connection &conn,
                                                            std::int64_t id) {
  auto stmt = conn.cached(fmt::format("SELECT {} FROM devis WHERE id = ?1", devis_columns));
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, id);
  auto row = (*stmt)->step();
  TOBREK_TRY(row);
  // No row with that id gives an empty optional rather than an error.
  if (!*row)
    return std::optional<DevisRow>{};
  auto mapped = map_devis_row(**stmt);
  TOBREK_TRY(mapped);
  return std::optional<DevisRow>(std::move(*mapped));
}

std::expected<DevisRow, AppError> issue_devis(store::Connection &conn, PreparedDevis prepared,
                                              std::int64_t year, std::string_view issued_at) {
  // The sequence is chosen, recorded in the counter and used for the insert within one
  // transaction.
  auto tx = store::Transaction::begin(conn);
  TOBREK_TRY(tx);
  auto sequence = next_devis_sequence(conn, year);
  TOBREK_TRY(sequence);
  TOBREK_TRY(
      store::kv_put(conn, fmt::format("devis:seq:{}", year), std::to_string(*sequence), issued_at));
  Body &body = prepared.body;
  body.number = devis_number(prepared.prefix, year, *sequence);
  body.issued_at = std::string(issued_at);
  // The digest covers exactly the bytes stored, so a later reading checks the stored text itself,
  // not a re-serialised copy.
  const std::string text = write_devis_body(body);
  const std::string digest = core::json::sha256_hex(text);
  auto insert = conn.cached("INSERT INTO devis (project_id, number, issued_at, plan_id, body, "
                            "body_sha256) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  TOBREK_TRY(insert);
  (*insert)
      ->bind(1, prepared.project_id)
      .bind(2, body.number)
      .bind(3, issued_at)
      .bind(4, prepared.plan_id)
      .bind(5, text)
      .bind(6, digest);
  TOBREK_TRY((*insert)->run());
  // What is committed is what a later reading will find: a quote is never
  // reported issued unless its stored body reads back.
  auto stored = load_devis(conn, conn.last_insert_rowid());
  TOBREK_TRY(stored);
  if (!*stored || !read_devis_body((*stored)->number, (*stored)->body, (*stored)->body_sha256))
    return std::unexpected(store::internal_error());
  TOBREK_TRY(tx->commit());
  return std::move(**stored);
}

std::expected<DevisItem, AppError>
issue_devis_for_project(cutting::CutViewContext &ctx, const store::Clock &clock,
                        std::int64_t project_id, store::Lang lang, std::string_view issued_at) {
  // All of preparation's refusals happen before any number is taken, so a refused quote uses up no
  // sequence.
  auto prepared = prepare_devis(ctx, project_id, lang);
  TOBREK_TRY(prepared);
  // An issued_at that parse_rfc3339 rejects is reported as an internal error.
  auto year = issue_year(clock, issued_at);
  if (!year)
    return std::unexpected(store::internal_error());
  auto row = issue_devis(ctx.conn, std::move(*prepared), *year, issued_at);
  TOBREK_TRY(row);
  return devis_item_view(*row, lang, clock);
}

std::expected<std::vector<DevisItem>, AppError> list_devis(store::Connection &conn,
                                                           const store::Clock &clock,
                                                           std::int64_t project_id,
                                                           store::Lang lang) {
  // An unknown project is not found rather than an empty list. Quotes come newest first by id, and
  // one whose body fails its checks is still listed, marked corrupt.
  auto project = projects::load_project(conn, project_id);
  TOBREK_TRY(project);
  if (!*project)
    return std::unexpected(store::not_found_error(project_id));
  auto stmt = conn.cached(
      fmt::format("SELECT {} FROM devis WHERE project_id = ?1 ORDER BY id DESC", devis_columns));
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, project_id);
  std::vector<DevisItem> out;
  while (true) {
    auto row = (*stmt)->step();
    TOBREK_TRY(row);
    if (!*row)
      return out;
    auto mapped = map_devis_row(**stmt);
    TOBREK_TRY(mapped);
    out.push_back(devis_item_view(*mapped, lang, clock));
  }
}

} // namespace tobrek::app::quotes
