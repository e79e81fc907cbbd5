/*
 * Runs the planning and document steps of the self-test through the workspace client.
 * plan_and_release enters the order sheet, sets cutting settings, optimises, reads the stored plan
 * back, releases it and builds the pack twice; the project id it yields feeds the PDF pack and CSV
 * steps. Those print or write through the host's database and the documents export code, read each
 * file back, and check its format, its page count and how many exports the register lists. Most
 * failures end a step at once with their error; only page count mismatches are collected across
 * all languages.
 */
#include "selftest/plan_steps.hpp"

#include <cerrno>
#include <chrono>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/utf8.hpp"
#include "documents/csv_export.hpp"
#include "documents/exports.hpp"
#include "documents/pdf_export.hpp"
#include "selftest/requests.hpp"
#include "selftest/workspace_steps.hpp"

namespace tobrek::app::selftest {

namespace fs = std::filesystem;
namespace json = core::json;

// Default cases of pdf_pack_step: each language with the page count its pack print must have, in
// the order fr, ar, en.
const std::vector<PackPages> pack_pages = {{"fr", 44}, {"ar", 48}, {"en", 44}};

namespace {

// Each list is written once per language here, so the register must grow by lists times three.
constexpr store::Lang csv_languages[] = {store::Lang::fr, store::Lang::ar, store::Lang::en};

std::vector<std::string> all_pack_documents() {
  return {pack_document_names.begin(), pack_document_names.end()};
}

// A view without a draft becomes a null value, so two draftless views compare equal.
json::Value draft_value(const cutting::CutView &view) {
  return view.draft ? workspace::plan_meta_to_value(*view.draft) : json::Value();
}

// Text of an optional flag for failure messages, e.g. "None" or "Some(true)".
std::string optional_bool_debug(const std::optional<bool> &flag) {
  if (!flag)
    return "None";
  return *flag ? "Some(true)" : "Some(false)";
}

// The plan optimised, read back and released; its project, or the failure.
std::expected<std::int64_t, AppError> plan_and_release(const WorkspaceClient &ws,
                                                       std::uint64_t &rows) {
  // rows is set only once the order sheet is entered, so on an earlier failure it keeps the
  // caller's value.
  auto project = selftest_rounding_and_history(ws, "plan");
  if (!project)
    return std::unexpected(project.error());
  auto entered = selftest_order_sheet(ws, *project, order_sheet_json);
  if (!entered)
    return std::unexpected(entered.error());
  rows = *entered;
  // Settings are stored before optimising so the plan is built with them.
  if (auto set = ws(workspace::SetCuttingSettings{{"3mm", "0", "0", "300"}}); !set)
    return std::unexpected(set.error());
  auto optimized = selftest_cut_request(ws, workspace::CutOptimize{*project, false});
  if (!optimized)
    return std::unexpected(optimized.error());
  if (!optimized->draft)
    return std::unexpected(no_draft_error());
  // Both must hold: state current and complete exactly true, so a complete that is false or absent
  // fails, e.g. "plan state OutOfDate, complete None".
  if (optimized->state != cutting::PlanState::current || optimized->draft->complete != true)
    return std::unexpected(
        other_error(fmt::format("plan state {}, complete {}", plan_state_debug(optimized->state),
                                optional_bool_debug(optimized->draft->complete))));
  auto read_back = selftest_cut_request(ws, workspace::CutViewRequest{*project});
  if (!read_back)
    return std::unexpected(read_back.error());
  // The drafts are compared as JSON values, field by field.
  if (draft_value(*read_back) != draft_value(*optimized))
    return std::unexpected(other_error("the stored plan did not read back identical"));
  auto released = selftest_cut_request(ws, workspace::CutRelease{*project});
  if (!released)
    return std::unexpected(released.error());
  if (!released->released)
    return std::unexpected(other_error("release stored no released plan"));
  // The pack is built twice and its print time cleared each time, so only the remaining content
  // has to match between builds.
  std::optional<json::Value> first;
  for (int build = 0; build < 2; ++build) {
    auto pack = selftest_pack_roundtrip(ws, *project);
    if (!pack)
      return std::unexpected(pack.error());
    json::Value cleared = clear_printed_at(std::move(*pack));
    if (first && *first != cleared)
      return std::unexpected(other_error("two builds of the same plan differ"));
    first = std::move(cleared);
  }
  return *project;
}

// Count of LF bytes and of those LF bytes preceded by CR.
struct LineEnds {
  std::size_t crlf = 0;
  std::size_t lf = 0;
};
LineEnds count_line_ends(std::string_view text) {
  LineEnds ends;
  // Every LF is counted once, and also as CR LF when the byte before it is CR; crlf equals lf
  // exactly when no line ends in a bare LF.
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\n')
      continue;
    ++ends.lf;
    // The at > 0 guard keeps an LF at the very start from reading before the text.
    if (at > 0 && text[at - 1] == '\r')
      ++ends.crlf;
  }
  return ends;
}

std::expected<std::size_t, AppError> count_exports(store::Db &db, std::int64_t project) {
  auto rows = documents::list_exports(db, project);
  if (!rows)
    return std::unexpected(rows.error());
  return rows->size();
}

} // namespace

// Asks for all five documents in English and returns the reply as a JSON value; a reply of another
// kind fails as "a pack request".
std::expected<json::Value, AppError> selftest_pack_roundtrip(const WorkspaceClient &ws,
                                                             std::int64_t project) {
  auto pack = ask<workspace::reply::Pack>(
      ws, workspace::PackViewRequest{{project, all_pack_documents(), "en"}}, "a pack request");
  if (!pack)
    return std::unexpected(pack.error());
  return workspace::pack_view_to_value(pack->value);
}

// A pack or header that is not an object is returned unchanged; otherwise printedAt is set to
// null, and added if it was absent.
json::Value clear_printed_at(json::Value pack) {
  if (auto *top = pack.as_object()) {
    json::Value &header = (*top)["header"];
    if (auto *fields = header.as_object())
      (*fields)["printedAt"] = nullptr;
  }
  return pack;
}

std::expected<documents::ExportRow, AppError>
export_pack_pdf(Host &host, const WorkspaceClient &ws, store::Db &db, const fs::path &exports,
                std::int64_t project, const std::vector<std::string> &documents,
                const std::string &language) {
  auto pack = ask<workspace::reply::Pack>(
      ws, workspace::PackViewRequest{{project, documents, language}}, "a pack request");
  if (!pack)
    return std::unexpected(pack.error());
  // The target prints through the host it captures by reference, so it is used only within this
  // call.
  const documents::PdfTarget target{
      db, exports, db.clock(),
      [&host](const std::string &page, const fs::path &path, const std::string &script) {
        return host.print_to_pdf(page, path, script);
      }};
  return documents::export_document_pdf(target, documents::pack_pdf_document(pack->value, project),
                                        documents::print_payload_limit);
}

std::expected<std::vector<documents::ExportRow>, AppError>
export_csv_lists(const std::vector<std::string> &lists, const WorkspaceClient &ws, store::Db &db,
                 const fs::path &exports, std::int64_t project, store::Lang lang) {
  // The list names are checked before any request is made.
  if (auto checked = documents::check_csv_lists(lists); !checked)
    return std::unexpected(checked.error());
  std::optional<documents::PackView> pack;
  std::optional<costing::OrderDoc> order;
  // The pack is asked for only when some list needs a pack document, and the order list only when
  // a list wants it; whichever was not asked goes to the writer as a null pointer.
  if (const auto wanted = documents::csv_pack_documents(lists); !wanted.empty()) {
    auto got = ask<workspace::reply::Pack>(
        ws, workspace::PackViewRequest{{project, wanted, std::string(store::lang_text(lang))}},
        "a pack request");
    if (!got)
      return std::unexpected(got.error());
    pack = std::move(got->value);
  }
  if (documents::csv_wants_order(lists)) {
    auto got = ask<workspace::reply::OrderPrint>(ws, workspace::OrderPrintData{project, lang, true},
                                                 "an order list request");
    if (!got)
      return std::unexpected(got.error());
    order = std::move(got->value);
  }
  const documents::CsvTarget target{db, exports, db.clock()};
  return documents::write_csv_exports(
      target, project, {pack ? &*pack : nullptr, order ? &*order : nullptr}, lists, lang);
}

std::expected<void, AppError> check_csv_export(const documents::ExportRow &row) {
  auto bytes = read_file_bytes(row.path);
  if (!bytes)
    return std::unexpected(bytes.error());
  // A truthy result from check_utf8 is taken as invalid UTF-8 and reported as an io error.
  if (core::check_utf8(*bytes))
    return std::unexpected(AppError::io(EILSEQ, row.path + " is not UTF-8"));
  const LineEnds ends = count_line_ends(*bytes);
  // Needs the BOM, at least one CR LF and no bare LF: "a;b\r\n1;2\n" counts lf 2, crlf 1 and
  // fails, and "a;b" with no line end fails too.
  if (!bytes->starts_with("\xEF\xBB\xBF") || ends.crlf == 0 || ends.crlf != ends.lf)
    return std::unexpected(other_error(fmt::format("{} is not BOM + CRLF", row.path)));
  // Only a row whose documents are exactly {"cut_list"} needs two CR LF lines, the header and one
  // data row.
  if (row.documents == std::vector<std::string>{"cut_list"} && ends.crlf < 2)
    return std::unexpected(other_error(fmt::format("{} has no data rows", row.path)));
  return {};
}

std::expected<std::size_t, AppError> complete_pdf_pages(std::string_view bytes) {
  std::string_view trimmed = bytes;
  // Trailing white space is trimmed only to find "%%EOF"; the start is checked on the untrimmed
  // bytes.
  while (!trimmed.empty() && std::string_view(" \t\n\f\r").find(trimmed.back()) != trimmed.npos)
    trimmed.remove_suffix(1);
  if (bytes.size() < 5 || !bytes.starts_with("%PDF-") || trimmed.size() < 5 ||
      !trimmed.ends_with("%%EOF"))
    return std::unexpected(
        store::error_with_param(store::coded_error(store::ErrorCode::E_PRINT_FAILED), "reason",
                                "the file is not a complete PDF"));
  // A page object, never the page tree ("/Type /Pages").
  constexpr std::string_view page = "/Type /Page";
  std::size_t pages = 0;
  // Each "/Type /Page" is counted unless "s" follows it; the search restarts one byte later, and a
  // match ending the file is not counted. In "%PDF-/Type /Page %%EOF" the space after it makes 1
  // page.
  for (std::size_t at = bytes.find(page); at != bytes.npos; at = bytes.find(page, at + 1))
    if (at + page.size() < bytes.size() && bytes[at + page.size()] != 's')
      ++pages;
  return pages;
}

PlanRoundtrip plan_roundtrip_step(const WorkspaceClient &ws) {
  // Stays 0 unless the order sheet was entered; it is used only in the passing text.
  std::uint64_t rows = 0;
  auto project = plan_and_release(ws, rows);
  if (!project)
    return {std::unexpected(project.error()), std::nullopt};
  return {fmt::format("{} rows optimized (current, complete), stored and read back identical, "
                      "released; pack built twice, identical",
                      rows),
          *project};
}

StepOutcome pdf_pack_step(Host &host, const WorkspaceClient &ws, const fs::path &folder,
                          std::int64_t project, const std::vector<PackPages> &cases) {
  // Without a database the step fails before any pack is asked for or printed.
  const auto db = host.db();
  if (!db)
    return std::unexpected(other_error("no database for the pack export"));
  const fs::path exports = folder / "exports";
  std::vector<std::string> details, failures;
  for (const PackPages &c : cases) {
    // Timed per language over the pack request, the print and nothing after the export.
    const auto start = std::chrono::steady_clock::now();
    auto row = export_pack_pdf(host, ws, *db, exports, project, all_pack_documents(), c.language);
    if (!row)
      return std::unexpected(row.error());
    auto bytes = read_file_bytes(row->path);
    if (!bytes)
      return std::unexpected(bytes.error());
    auto pages = complete_pdf_pages(*bytes);
    if (!pages)
      return std::unexpected(pages.error());
    // A wrong page count is only recorded, so every language is still exported and all mismatches
    // are named together; any error returns at once.
    if (*pages != c.pages)
      failures.push_back(fmt::format("{}: {} pages, expected {}", c.language, *pages, c.pages));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    details.push_back(fmt::format("{} {} pages {} bytes {} ms", c.language, *pages, bytes->size(),
                                  elapsed.count()));
  }
  if (!failures.empty())
    return std::unexpected(other_error(fmt::format("{}", fmt::join(failures, "; "))));
  auto listed = count_exports(*db, project);
  if (!listed)
    return std::unexpected(listed.error());
  // The register's whole count for the project must equal the cases, so exports left from earlier
  // runs, CSV files among them, fail the step.
  if (*listed != cases.size())
    return std::unexpected(
        other_error(fmt::format("{} exports listed, expected {}", *listed, cases.size())));
  return fmt::format("{}", fmt::join(details, "; "));
}

std::expected<void, AppError> check_csv_file_count(std::size_t files, std::size_t lists) {
  if (files != lists)
    return std::unexpected(other_error(fmt::format("{} files for {} lists", files, lists)));
  return {};
}

StepOutcome csv_export_step(Host &host, const WorkspaceClient &ws, const fs::path &folder,
                            std::int64_t project) {
  const auto db = host.db();
  if (!db)
    return std::unexpected(other_error("no database for the CSV export"));
  const fs::path exports = folder / "exports";
  const std::vector<std::string> lists(std::begin(documents::csv_list_names),
                                       std::end(documents::csv_list_names));
  // Counted before and after, so exports already in the register do not count.
  auto before = count_exports(*db, project);
  if (!before)
    return std::unexpected(before.error());
  std::vector<std::string> details;
  for (const store::Lang lang : csv_languages) {
    auto rows = export_csv_lists(lists, ws, *db, exports, project, lang);
    if (!rows)
      return std::unexpected(rows.error());
    if (auto counted = check_csv_file_count(rows->size(), lists.size()); !counted)
      return std::unexpected(counted.error());
    for (const auto &row : *rows)
      if (auto checked = check_csv_export(row); !checked)
        return std::unexpected(checked.error());
    details.push_back(fmt::format("{} {} files", store::lang_text(lang), rows->size()));
  }
  auto after = count_exports(*db, project);
  if (!after)
    return std::unexpected(after.error());
  // Signed, so a register that shrank gives a negative difference instead of wrapping.
  const auto grown = static_cast<std::int64_t>(*after) - static_cast<std::int64_t>(*before);
  // One export per list and language, e.g. 4 lists times 3 languages makes 12.
  const auto expected = static_cast<std::int64_t>(lists.size() * std::size(csv_languages));
  if (grown != expected)
    return std::unexpected(
        other_error(fmt::format("{} CSV exports listed, expected {}", grown, expected)));
  return fmt::format("{}", fmt::join(details, "; "));
}

} // namespace tobrek::app::selftest
