#include "cutting/job_inputs.hpp"

#include "pricing/items.hpp"
#include "pricing/suppliers.hpp"
#include "store/row_reader.hpp"

namespace tobrek::app::cutting {

namespace json = core::json;

std::expected<CuttingSettings, AppError> load_cutting_settings(store::Connection &conn) {
  auto stmt = conn.cached("SELECT key, value FROM cutting_settings");
  if (!stmt)
    return std::unexpected(std::move(stmt.error()));
  CuttingSettings out;
  while (true) {
    auto row = (*stmt)->step();
    if (!row)
      return std::unexpected(std::move(row.error()));
    if (!*row)
      return out;
    std::string key, value;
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
  if (!loaded)
    return std::unexpected(std::move(loaded.error()));
  SystemArticles out{*loaded, {}, {}};
  const auto &system = (*loaded)->system;
  auto supplier = pricing::resolve_system_supplier(conn, system);
  if (!supplier)
    return std::unexpected(std::move(supplier.error()));

  auto profiles = pricing::load_supplier_items(conn, *supplier, pricing::ItemKind::profile);
  if (!profiles)
    return std::unexpected(std::move(profiles.error()));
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
  if (!accessories)
    return std::unexpected(std::move(accessories.error()));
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
  std::vector<std::string> ids;
  {
    auto stmt = conn.cached("SELECT DISTINCT system_id FROM constructions WHERE project_id = ?1 "
                            "AND kind = 'catalogue' ORDER BY system_id");
    if (!stmt)
      return std::unexpected(std::move(stmt.error()));
    (*stmt)->bind(1, project_id);
    while (true) {
      auto row = (*stmt)->step();
      if (!row)
        return std::unexpected(std::move(row.error()));
      if (!*row)
        break;
      auto id = (*stmt)->read_text(0);
      if (!id)
        return std::unexpected(std::move(id.error()));
      ids.push_back(std::move(*id));
    }
  }
  std::vector<SystemArticles> out;
  for (const auto &id : ids) {
    auto articles = load_system_articles(conn, systems, id);
    if (!articles)
      return std::unexpected(std::move(articles.error()));
    out.push_back(std::move(*articles));
  }
  return out;
}

std::expected<ManualJobInputs, AppError> load_manual_job_inputs(store::Connection &conn,
                                                                std::int64_t project_id) {
  auto lines = lines::load_project_manual_lines(conn, project_id);
  if (!lines)
    return std::unexpected(std::move(lines.error()));
  std::vector<std::int64_t> ids;
  for (const auto &[construction, construction_lines] : *lines)
    for (const auto &line : construction_lines)
      if (line.item_id)
        ids.push_back(*line.item_id);
  auto articles = lines::load_line_items(conn, ids);
  if (!articles)
    return std::unexpected(std::move(articles.error()));
  return ManualJobInputs{std::move(*lines), std::move(*articles)};
}

std::expected<const lines::EvaluatedConstruction *, AppError>
find_construction_evaluation(const lines::ProjectState &state, std::int64_t construction_id) {
  auto found = state.find(construction_id);
  if (found == state.end())
    return std::unexpected(
        store::error_with_value(store::internal_error(), "id", std::to_string(construction_id)));
  return &found->second;
}

std::expected<std::vector<ConstructionPair>, AppError>
pair_constructions_with_evaluations(std::vector<lines::Construction> rows,
                                    const lines::ProjectState &state) {
  std::vector<ConstructionPair> out;
  out.reserve(rows.size());
  for (auto &row : rows) {
    auto evaluation = find_construction_evaluation(state, row.id);
    if (!evaluation)
      return std::unexpected(std::move(evaluation.error()));
    out.push_back(ConstructionPair{std::move(row), *evaluation});
  }
  return out;
}

} // namespace tobrek::app::cutting
