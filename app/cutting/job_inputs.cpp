/*
 * Reads from the database what building a cutting job and its digest need: the settings rows, each
 * project system with its supplier's articles matched by code, and the manual lines with the
 * articles they name. It also pairs construction rows with their cached evaluations from the
 * project state. Every function returns the first error it meets and stops there.
 */
#include "cutting/job_inputs.hpp"

#include "pricing/items.hpp"
#include "pricing/suppliers.hpp"
#include "store/row_reader.hpp"
#include "store/try.hpp"

namespace tobrek::app::cutting {

namespace json = core::json;

std::expected<CuttingSettings, AppError> load_cutting_settings(store::Connection &conn) {
  auto stmt = conn.cached("SELECT key, value FROM cutting_settings");
  TOBREK_TRY(stmt);
  CuttingSettings out;
  // Steps until no row is left and then returns what was gathered; a repeated key keeps the last
  // value read.
  while (true) {
    auto row = (*stmt)->step();
    TOBREK_TRY(row);
    if (!*row)
      return out;
    std::string key, value;
    // Columns are taken in the order of the SELECT, key then value; a read error ends the load.
    store::RowReader r(**stmt);
    r.take(key);
    r.take(value);
    if (r.error())
      return std::unexpected(std::move(*r.error()));
    out.insert_or_assign(std::move(key), std::move(value));
  }
}

json::Value read_cutting_settings(const CuttingSettings &settings) {
  json::Object o;
  // Only these four keys are read, in alphabetical order; stored keys outside them are ignored,
  // and a missing key becomes null.
  for (const char *key : {"end_trim", "kerf", "min_offcut", "start_trim"}) {
    auto it = settings.find(key);
    o.emplace(key, it == settings.end() ? json::Value() : json::Value(it->second));
  }
  return json::Value(std::move(o));
}

std::expected<SystemArticles, AppError> load_system_articles(store::Connection &conn,
                                                             const catalogue::Systems &systems,
                                                             std::string_view system_id) {
  auto loaded = catalogue::load_published_system(conn, systems, system_id, nullptr);
  TOBREK_TRY(loaded);
  SystemArticles out{*loaded, {}, {}};
  const auto &system = (*loaded)->system;
  // The supplier is resolved from the loaded system; its profile and accessory items are then
  // matched to catalogue entries by code.
  auto supplier = pricing::resolve_system_supplier(conn, system);
  TOBREK_TRY(supplier);

  auto profiles = pricing::load_supplier_items(conn, *supplier, pricing::ItemKind::profile);
  TOBREK_TRY(profiles);
  // Articles are indexed by code, and emplace keeps the first row of a repeated code. A catalogue
  // profile with no article of the same code stays out of profile_articles, and a job piece that
  // uses it later fails with E_ARTICLE_MISSING.
  std::map<std::string, ProfileArticle> by_code;
  for (auto &row : *profiles) {
    ProfileArticle article{row.id, row.code, std::move(row.name), std::move(row.supplier),
                           lines::parse_bar_lengths(row.bar_lengths)};
    by_code.emplace(std::move(row.code), std::move(article));
  }
  for (const auto &profile : system.profiles)
    if (auto it = by_code.find(profile.code); it != by_code.end())
      out.profile_articles.emplace(profile.id, it->second);

  auto accessories = pricing::load_supplier_items(conn, *supplier, pricing::ItemKind::accessory);
  TOBREK_TRY(accessories);
  // Accessories are matched by code the same way, but only the article id is kept.
  std::map<std::string, std::int64_t> ids_by_code;
  for (auto &row : *accessories)
    ids_by_code.emplace(std::move(row.code), row.id);
  for (const auto &accessory : system.accessories)
    if (auto it = ids_by_code.find(accessory.code); it != ids_by_code.end())
      out.accessory_articles.emplace(accessory.id, it->second);
  return out;
}

std::expected<std::vector<SystemArticles>, AppError>
load_project_systems(store::Connection &conn, const catalogue::Systems &systems,
                     std::int64_t project_id) {
  auto ids = lines::load_project_system_ids(conn, project_id);
  TOBREK_TRY(ids);
  std::vector<SystemArticles> out;
  // Systems follow the order load_project_system_ids returns, and the first one that fails to load
  // ends the call.
  for (const auto &id : *ids) {
    auto articles = load_system_articles(conn, systems, id);
    TOBREK_TRY(articles);
    out.push_back(std::move(*articles));
  }
  return out;
}

std::expected<ManualJobInputs, AppError> load_manual_job_inputs(store::Connection &conn,
                                                                std::int64_t project_id) {
  auto lines = lines::load_project_manual_lines(conn, project_id);
  TOBREK_TRY(lines);
  std::vector<std::int64_t> ids;
  // Only lines that name an item add an id; lines without one add nothing.
  for (const auto &[construction, construction_lines] : *lines)
    for (const auto &line : construction_lines)
      if (line.item_id)
        ids.push_back(*line.item_id);
  auto articles = lines::load_line_items(conn, ids);
  TOBREK_TRY(articles);
  return ManualJobInputs{std::move(*lines), std::move(*articles)};
}

std::expected<const lines::EvaluatedConstruction *, AppError>
find_construction_evaluation(const lines::ProjectState &state, std::int64_t construction_id) {
  auto found = state.find(construction_id);
  if (found == state.end())
    return std::unexpected(
        store::error_with_value(store::internal_error(), "id", std::to_string(construction_id)));
  // Points into state, so it stays valid only while that entry of the project state lives.
  return &found->second;
}

std::expected<std::vector<ConstructionPair>, AppError>
pair_constructions_with_evaluations(std::vector<lines::Construction> rows,
                                    const lines::ProjectState &state) {
  std::vector<ConstructionPair> out;
  out.reserve(rows.size());
  // The rows are taken by value and moved into the pairs, while each evaluation stays a pointer
  // into state.
  for (auto &row : rows) {
    auto evaluation = find_construction_evaluation(state, row.id);
    TOBREK_TRY(evaluation);
    out.push_back(ConstructionPair{std::move(row), *evaluation});
  }
  return out;
}

} // namespace tobrek::app::cutting
