/*
 * Builds the identifier keys of a catalogue system and checks against the project database whether
 * the item behind a key is still used. system_id_keys gathers the keys into a sorted set, and
 * split_id_key takes one apart into kind, first and rest. check_id_unused uses those parts to run
 * one or more project queries whose ids collect in a single set. A project reached in several ways
 * is therefore listed once, and the E_IN_USE list comes out ascending.
 */
#include "catalogue/id_keys.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "pricing/suppliers.hpp"
#include "store/try.hpp"

namespace tobrek::app::catalogue {

namespace cat = core::catalog;
using store::AppError;

namespace {

// The ids a one-column query finds for two texts, into `out`.
std::expected<void, AppError> collect_projects(store::Connection &conn, std::string_view sql,
                                               std::string_view first, std::string_view second,
                                               std::set<std::int64_t> &out) {
  auto stmt = conn.cached(sql);
  TOBREK_TRY(stmt);
  (*stmt)->bind(1, first).bind(2, second);
  // Steps until there are no more rows. Any step or read error returns at once, leaving the ids
  // gathered so far in `out`.
  while (true) {
    auto step = (*stmt)->step();
    TOBREK_TRY(step);
    if (!*step)
      return {};
    auto id = (*stmt)->read_int(0);
    TOBREK_TRY(id);
    out.insert(*id);
  }
}

constexpr std::string_view typology_projects_sql =
    "SELECT DISTINCT project_id FROM constructions WHERE system_id = ?1 AND typology_id = ?2 "
    "ORDER BY project_id";
// Manual lines reach a project through their construction, and an article through the items row
// matched by supplier and code, not by catalogue id.
constexpr std::string_view article_projects_sql =
    "SELECT DISTINCT c.project_id FROM manual_lines m JOIN constructions c ON c.id = "
    "m.construction_id\n         JOIN items i ON i.id = m.item_id WHERE i.supplier = ?1 AND "
    "i.code = ?2 ORDER BY c.project_id";

bool targets(const cat::Rule &rule, std::string_view kind, std::string_view id) {
  // Only profile and accessory targets match. Any other kind, or a target of another alternative,
  // gives false.
  if (kind == "profile")
    if (const auto *t = std::get_if<cat::TargetProfile>(&rule.target))
      return t->id == id;
  if (kind == "accessory")
    if (const auto *t = std::get_if<cat::TargetAccessory>(&rule.target))
      return t->id == id;
  return false;
}

// The code of the profile or accessory with that id, if the document has one.
template <class List> const std::string *code_of(const List &items, std::string_view id) {
  // If ids repeat, the first item with the id wins.
  for (const auto &item : items)
    if (item.id == id)
      return &item.code;
  return nullptr;
}

} // namespace

std::set<std::string> system_id_keys(const cat::System &system) {
  std::set<std::string> keys;
  // Keys carry a kind prefix, so equal ids of different kinds stay distinct. Inputs and roles also
  // carry their typology id, so the same input name in two typologies gives two keys.
  keys.insert("system:" + system.id);
  for (const auto &p : system.profiles)
    keys.insert("profile:" + p.id);
  for (const auto &a : system.accessories)
    keys.insert("accessory:" + a.id);
  for (const auto &t : system.typologies) {
    keys.insert("typology:" + t.id);
    for (const auto &input : t.inputs)
      keys.insert(fmt::format("input:{}/{}", t.id, input.name));
    for (const auto &role : t.roles)
      keys.insert(fmt::format("role:{}/{}", t.id, role.id));
  }
  return keys;
}

SplitKey split_id_key(std::string_view key) {
  // The returned views point into `key`, which must outlive the SplitKey. For example, "role:t/r"
  // gives kind "role", first "t", rest "r"; "typology:t" gives rest "t" and an empty first;
  // "plain" gives kind "plain" with both parts empty.
  const std::size_t colon = key.find(':');
  if (colon == std::string_view::npos)
    return {key, {}, {}};
  const std::string_view rest = key.substr(colon + 1);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos)
    return {key.substr(0, colon), {}, rest};
  return {key.substr(0, colon), rest.substr(0, slash), rest.substr(slash + 1)};
}

std::expected<void, AppError> check_id_unused(store::Connection &conn, std::string_view system_id,
                                              const cat::System &document, std::string_view key) {
  const SplitKey k = split_id_key(key);
  std::set<std::int64_t> projects;
  // A typology is in use when constructions of this system build it; k.rest is its id.
  if (k.kind == "typology") {
    if (auto done = collect_projects(conn, typology_projects_sql, system_id, k.rest, projects);
        !done)
      return done;
  } else if (k.kind == "profile" || k.kind == "accessory") {
    // A profile or accessory is in use through every typology of `document` that has a rule
    // targeting it, in whichever project builds that typology under system_id.
    for (const auto &t : document.typologies) {
      const bool used = std::any_of(t.rules.begin(), t.rules.end(),
                                    [&](const cat::Rule &r) { return targets(r, k.kind, k.rest); });
      if (!used)
        continue;
      if (auto done = collect_projects(conn, typology_projects_sql, system_id, t.id, projects);
          !done)
        return done;
    }
    const std::string *code = k.kind == "profile" ? code_of(document.profiles, k.rest)
                                                  : code_of(document.accessories, k.rest);
    // Without a matching item in the document there is no article to look up, so only the typology
    // route applies. The supplier is resolved only in this case, and its failure is returned.
    if (code != nullptr) {
      auto supplier = pricing::resolve_system_supplier(conn, document);
      TOBREK_TRY(supplier);
      if (auto done = collect_projects(conn, article_projects_sql, *supplier, *code, projects);
          !done)
        return done;
    }
  }
  // Kinds other than typology, profile and accessory leave the set empty and pass without any
  // query.
  if (projects.empty())
    return {};
  // For example, projects {3, 7, 12} give "3, 7, 12".
  return std::unexpected(store::error_with_value(store::coded_error(store::ErrorCode::E_IN_USE),
                                                 "projects",
                                                 fmt::format("{}", fmt::join(projects, ", "))));
}

} // namespace tobrek::app::catalogue
