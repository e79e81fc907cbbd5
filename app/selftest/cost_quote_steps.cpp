/*
 * Builds a small priced project through workspace requests and checks two things on it. The first
 * is the cost view against fixed amounts in centimes. The second is a quote taken through preview,
 * issue, listing and repeated reads. selftest_priced_project is the shared setup, and each step
 * calls it with its own word. Requests that need typed values get them by writing JSON and reading
 * it back through the records readers. Each failure text carries the values seen.
 */
#include "selftest/cost_quote_steps.hpp"

#include <fmt/format.h>

#include "selftest/answers.hpp"
#include "selftest/workspace_steps.hpp"
#include "json/writer.hpp"

namespace tobrek::app::selftest {

namespace json = core::json;

namespace {

// Renders an optional as Some(n) or None for failure texts; for example, a material amount from an
// empty categories list shows as None.
std::string optional_integer_debug(const std::optional<std::int64_t> &value) {
  return value ? fmt::format("Some({})", *value) : "None";
}

// The member at the end of `path`; null as soon as one is absent.
const json::Value &path_of(const json::Value &value, std::initializer_list<std::string_view> path) {
  const json::Value *at = &value;
  for (const std::string_view key : path)
    at = &member_of(*at, key);
  return *at;
}

} // namespace

std::expected<std::int64_t, AppError> selftest_priced_project(const WorkspaceClient &ws,
                                                              std::string_view word) {
  // The language is read first, so a failure there stops the setup before anything is created.
  auto lang = selftest_english_lang();
  if (!lang)
    return std::unexpected(lang.error());
  auto project = selftest_rounding_and_history(ws, word);
  if (!project)
    return std::unexpected(project.error());
  // Inserting with no anchor gives a new line, and its focus id is the one the field update
  // targets, so a missing focus ends the setup.
  auto inserted = selftest_edit(ws, *project, lines::InsertAfter{std::nullopt});
  if (!inserted)
    return std::unexpected(inserted.error());
  if (!inserted->focus)
    return std::unexpected(other_error("insert returned no focus"));
  // The line becomes one fixed window, 1000 by 1000, in White, quantity 1. The cost and quote
  // amounts checked later rest on these values.
  auto updated = selftest_edit(ws, *project,
                               lines::UpdateFields{inserted->focus->id,
                                                   {{"quantity", "1"},
                                                    {"typology_id", "fixed_window"},
                                                    {"input:W", "1000"},
                                                    {"input:H", "1000"},
                                                    {"colour", "White"}}});
  if (!updated)
    return std::unexpected(updated.error());
  // The cutting settings are set before optimising; their values are fixed here and feed into the
  // amounts the cost step compares.
  if (auto set = ws(workspace::SetCuttingSettings{{"3mm", "0", "0", "300"}}); !set)
    return std::unexpected(set.error());

  // Every listed article gets the price 1.00. One without an integer id stops the setup with
  // article_without_id_error, and a list that is not an array prices nothing.
  auto items = selftest_request_value<workspace::reply::Items>(ws, workspace::ItemsList{{}, *lang},
                                                               "items list");
  if (!items)
    return std::unexpected(items.error());
  if (const json::Array *listed = items->as_array())
    for (const json::Value &item : *listed) {
      const auto id = integer_of(member_of(item, "id"));
      if (!id)
        return std::unexpected(article_without_id_error());
      if (auto priced = ws(workspace::PricesSet{*id, std::nullopt, "1.00", *lang}); !priced)
        return std::unexpected(priced.error());
    }

  // The answer must be a cut reply, checked by expect_cut_reply, before the project id is
  // returned.
  auto optimised = ws(workspace::CutOptimize{*project, false});
  if (!optimised)
    return std::unexpected(optimised.error());
  if (auto cut = expect_cut_reply(std::move(*optimised)); !cut)
    return std::unexpected(cut.error());
  return *project;
}

std::expected<json::Value, AppError>
selftest_devis_print_data(const WorkspaceClient &ws, const json::Value &id, std::string_view lang) {
  // The id goes through the signed integer reader, so a fraction is refused here and never sent.
  // The language is wrapped in quotes so it reads as a JSON string.
  auto quote = read_json_record<std::int64_t>(json::write_compact(id), records::read_i64);
  if (!quote)
    return std::unexpected(quote.error());
  auto language = read_json_record<store::Lang>(fmt::format("\"{}\"", lang), records::read_lang);
  if (!language)
    return std::unexpected(language.error());
  return selftest_request_value<workspace::reply::DevisPrint>(
      ws, workspace::DevisPrintData{*quote, *language}, "devis print data");
}

StepOutcome cost_fixture_step(const WorkspaceClient &ws) {
  auto project = selftest_priced_project(ws, "cost");
  if (!project)
    return std::unexpected(project.error());
  auto lang = selftest_english_lang();
  if (!lang)
    return std::unexpected(lang.error());
  auto cost = selftest_request_value<workspace::reply::Cost>(
      ws, workspace::CostView{*project, *lang}, "cost view");
  if (!cost)
    return std::unexpected(cost.error());
  // Amounts are integers in centimes, so 1191 is the 11.91 DH of the success text. Material is the
  // first category's consumed amount, or None when there are no categories. All three amounts and
  // incomplete false must hold together.
  const auto consumed = integer_of(path_of(*cost, {"consumedTotal", "centimes"}));
  const auto purchase = integer_of(path_of(*cost, {"purchaseTotal", "centimes"}));
  const json::Array *categories = member_of(*cost, "categories").as_array();
  const auto material = categories && !categories->empty()
                            ? integer_of(path_of(categories->front(), {"consumed", "centimes"}))
                            : std::nullopt;
  const json::Value &incomplete = member_of(*cost, "incomplete");
  if (consumed == 1191 && purchase == 1392 && material == 399 && incomplete == json::Value(false))
    return std::string(
        "consumed 11.91 DH, purchase 13.92 DH, material 3.99 DH: equal to the hand calculation");
  return std::unexpected(
      other_error(fmt::format("cost [{}, {}, {}] incomplete {}", optional_integer_debug(consumed),
                              optional_integer_debug(purchase), optional_integer_debug(material),
                              json::write_compact(incomplete))));
}

StepOutcome devis_roundtrip_step(const WorkspaceClient &ws) {
  auto project = selftest_priced_project(ws, "devis");
  if (!project)
    return std::unexpected(project.error());
  auto lang = selftest_english_lang();
  if (!lang)
    return std::unexpected(lang.error());
  auto preview = selftest_request_value<workspace::reply::Devis>(
      ws, workspace::DevisPreview{*project, *lang}, "devis preview");
  if (!preview)
    return std::unexpected(preview.error());
  auto issued = selftest_request_value<workspace::reply::DevisItem>(
      ws, workspace::DevisIssue{*project, *lang}, "devis issue");
  if (!issued)
    return std::unexpected(issued.error());
  auto list = selftest_request_value<workspace::reply::DevisList>(
      ws, workspace::DevisList{*project, *lang}, "devis list");
  if (!list)
    return std::unexpected(list.error());

  // The list for this project must hold exactly one entry with the issued id, and the issue answer
  // must have corrupt false.
  const json::Value id = member_of(*issued, "id");
  const json::Value number = member_of(*issued, "number");
  const json::Array *entries = list->as_array();
  if (!entries || entries->size() != 1 || member_of(entries->front(), "id") != id ||
      member_of(*issued, "corrupt") != json::Value(false))
    return std::unexpected(
        other_error(fmt::format("list after issue: {}", json::write_compact(*list))));

  // The English and French reads must both give the issued number, and a second English read must
  // give the same lines as the first.
  auto english = selftest_devis_print_data(ws, id, "en");
  if (!english)
    return std::unexpected(english.error());
  auto french = selftest_devis_print_data(ws, id, "fr");
  if (!french)
    return std::unexpected(french.error());
  if (member_of(*english, "number") != number || member_of(*french, "number") != number)
    return std::unexpected(other_error("two reads of the one devis differ"));
  auto again = selftest_devis_print_data(ws, id, "en");
  if (!again)
    return std::unexpected(again.error());
  if (member_of(*english, "lines") != member_of(*again, "lines"))
    return std::unexpected(other_error("two reads of the one devis differ"));

  // The issued TTC in centimes must equal the preview's, so any price change between the two
  // requests shows up here.
  const json::Value &issued_ttc = member_of(*issued, "ttc");
  const json::Value &preview_ttc = path_of(*preview, {"totals", "ttc"});
  if (member_of(issued_ttc, "centimes") != member_of(preview_ttc, "centimes"))
    return std::unexpected(
        other_error(fmt::format("issued {} vs preview {}", json::write_compact(issued_ttc),
                                json::write_compact(preview_ttc))));
  // The success text shows the quote number and the issued TTC as text.
  return fmt::format("{} issued, read back in EN and FR through the checksum check, total {} "
                     "equals the preview",
                     text_of_value(number).value_or(""),
                     text_of_value(member_of(issued_ttc, "text")).value_or(""));
}

} // namespace tobrek::app::selftest
