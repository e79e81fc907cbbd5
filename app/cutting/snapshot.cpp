/*
 * Builds the canonical JSON text of a cutting plan snapshot. write_plan_snapshot gathers
 * accessories into one map keyed by article key, catalogue ones before manual ones. It then writes
 * each system with its pin, the settings, the constructions (catalogue rows first, then manual
 * rows), the excluded rows, the duplicate codes and the profile articles. A catalogue construction
 * starts from its drawing view and gains article ids and exact nanometre sizes from its line
 * result. check_catalogue_provenance builds the pin a caller passes in parts.pins, where pin i
 * belongs to system i.
 */
#include "cutting/snapshot.hpp"

#include <algorithm>
#include <map>

#include "catalog/writer.hpp"
#include "lines/views.hpp"
#include "json/writer.hpp"

namespace tobrek::app::cutting {

namespace json = core::json;
namespace cat = core::catalog;
namespace calc = core::calc;

namespace {

// Absent names are written as JSON null.
json::Value names_or_null(const std::optional<cat::Names> &names) {
  return names ? cat::names_to_value(*names) : json::Value();
}

// Linear search by id; no id or no match gives nullptr.
const cat::Typology *find_typology(const cat::System &system,
                                   const std::optional<std::string> &id) {
  if (!id)
    return nullptr;
  for (const auto &t : system.typologies)
    if (t.id == *id)
      return &t;
  return nullptr;
}

// Entry i of a results list belongs to result i of the same kind.
json::Object *entry_at(json::Object &results, std::string_view list, std::size_t i) {
  auto found = results.find(list);
  if (found == results.end())
    return nullptr;
  auto *array = found->second.as_array();
  if (array == nullptr || i >= array->size())
    return nullptr;
  return (*array)[i].as_object();
}

json::Value catalogue_construction(const JobPieceRef &ref) {
  const cat::System &system = ref.system->system->system;
  const cat::Typology *typology = find_typology(system, ref.row->typology_id);
  json::Value value = lines::write_construction_row_value(
      lines::build_drawing_view(*ref.row, *ref.evaluation, typology));
  json::Object &o = *value.as_object();
  // Without a typology, both name fields are written as null rather than left out.
  o.insert_or_assign("typologyName", typology ? json::Value(typology->name) : json::Value());
  o.insert_or_assign("typologyNames", typology ? names_or_null(typology->names) : json::Value());
  // Only roles that have names appear, so the object is empty when there is no typology.
  json::Object role_names;
  if (typology)
    for (const auto &role : typology->roles)
      if (role.names)
        role_names.emplace(role.id, cat::names_to_value(*role.names));
  o.insert_or_assign("roleNames", json::Value(std::move(role_names)));

  auto found = o.find("results");
  // With no results object or no line result, the row is written without article ids or exact
  // sizes.
  if (found == o.end() || found->second.as_object() == nullptr || !ref.evaluation->result)
    return value;
  json::Object &results = *found->second.as_object();
  const calc::LineResult &result = *ref.evaluation->result;
  for (std::size_t i = 0; i < result.pieces.size(); ++i)
    if (auto *entry = entry_at(results, "pieces", i)) {
      // A piece whose profile has no article gets a null articleId.
      auto article = ref.system->profile_articles.find(result.pieces[i].profile);
      entry->insert_or_assign("articleId", article == ref.system->profile_articles.end()
                                               ? json::Value()
                                               : json::Value(article->second.id));
    }
  for (std::size_t i = 0; i < result.accessories.size(); ++i)
    if (auto *entry = entry_at(results, "accessories", i))
      entry->insert_or_assign("articleId", json::Value(accessory_article_key(
                                               *ref.system, result.accessories[i].accessory)));
  for (std::size_t i = 0; i < result.glass.size(); ++i)
    if (auto *entry = entry_at(results, "glass", i)) {
      entry->insert_or_assign("widthExactNm", json::Value(result.glass[i].width.record.exact));
      entry->insert_or_assign("heightExactNm", json::Value(result.glass[i].height.record.exact));
    }
  for (std::size_t i = 0; i < result.length_accessories.size(); ++i)
    if (auto *entry = entry_at(results, "lengthAccessories", i)) {
      const auto &accessory = result.length_accessories[i];
      entry->insert_or_assign("exactNm", json::Value(accessory.output.record.exact));
      entry->insert_or_assign("articleId",
                              json::Value(accessory_article_key(*ref.system, accessory.accessory)));
    }
  return value;
}

json::Value manual_construction(const ManualJobRef &ref) {
  // A manual row is drawn as ready, with no issue and no typology. Its results, lines, width and
  // height are then taken from the stored manual results instead.
  const lines::EvaluatedConstruction ready{lines::RowStatus::ready, {}, std::nullopt};
  json::Value value =
      lines::write_construction_row_value(lines::build_drawing_view(*ref.row, ready, nullptr));
  json::Object &o = *value.as_object();
  o.insert_or_assign("results", ref.results->results);
  o.insert_or_assign("lines", json::Value(ref.results->lines));
  o.insert_or_assign("width",
                     ref.results->width ? json::Value(*ref.results->width) : json::Value());
  o.insert_or_assign("height",
                     ref.results->height ? json::Value(*ref.results->height) : json::Value());
  return value;
}

json::Value system_view(const cat::System &system) {
  return json::Value(json::Object{{"id", json::Value(system.id)},
                                  {"name", json::Value(system.name)},
                                  {"origin", json::Value(core::enum_name(system.origin))},
                                  {"revision", json::Value(system.revision)},
                                  {"status", json::Value(core::enum_name(system.status))},
                                  {"validation", json::Value(core::enum_name(system.validation))}});
}

} // namespace

// Example: an accessory mapped to article 17 gives "17"; an unmapped one gives the system id, "/"
// and the accessory id.
std::string accessory_article_key(const SystemArticles &system, std::string_view accessory_id) {
  auto found = system.accessory_articles.find(std::string(accessory_id));
  if (found != system.accessory_articles.end())
    return std::to_string(found->second);
  return system.system->system.id + "/" + std::string(accessory_id);
}

std::expected<std::optional<calc::CalcProvenance>, AppError>
check_catalogue_provenance(const SystemArticles &system, std::span<const JobPieceRef> included) {
  // Built with no workshop policies; it only serves to compare the other provenance fields.
  const calc::CalcProvenance reference = calc::build_calc_provenance(*system.system, {});
  std::optional<calc::CalcProvenance> out;
  for (const auto &ref : included) {
    // Rows of other systems, and rows without a result, are skipped.
    if (ref.system->system->system.id != system.system->system.id || !ref.evaluation->result)
      continue;
    const calc::LineIdentity &identity = ref.evaluation->result->identity;
    // The first differing field ends the check with E_PROVENANCE, carrying that field and the
    // reason.
    if (auto field = calc::first_provenance_difference(identity, reference))
      return std::unexpected(store::error_with_param(
          store::error_with_param(store::finding_error(core::DiagnosticCode::E_PROVENANCE), "field",
                                  *field),
          "reason", "result from another catalogue"));
    // The first matching result seeds the pin with its policies. Each later result adds only the
    // policies not already there, keeping first-seen order.
    if (!out) {
      out = calc::build_calc_provenance(*system.system, identity.workshop_policies_used);
      continue;
    }
    for (const auto &policy : identity.workshop_policies_used)
      if (std::find(out->workshop_policies_used.begin(), out->workshop_policies_used.end(),
                    policy) == out->workshop_policies_used.end())
        out->workshop_policies_used.push_back(policy);
  }
  // Empty when no included row of this system has a result.
  return out;
}

json::Value write_snapshot_system(const SystemArticles &system,
                                  const std::optional<calc::CalcProvenance> &pin) {
  return json::Value(json::Object{
      {"pin", pin ? calc::calc_provenance_to_value(*pin) : json::Value()},
      {"view", system_view(system.system->system)},
  });
}

json::Array write_snapshot_constructions(std::span<const JobPieceRef> catalogue,
                                         std::span<const ManualJobRef> manual) {
  json::Array out;
  out.reserve(catalogue.size() + manual.size());
  for (const auto &ref : catalogue)
    out.push_back(catalogue_construction(ref));
  for (const auto &ref : manual)
    out.push_back(manual_construction(ref));
  return out;
}

json::Value write_excluded_values(std::span<const ExcludedConstruction> excluded) {
  json::Array out;
  for (const auto &e : excluded)
    out.push_back(json::Value(json::Object{
        {"code", json::Value(e.position_code)},
        {"firstIssue", e.first_issue ? lines::write_issue_value(*e.first_issue) : json::Value()},
        {"id", json::Value(e.id)},
        {"status", json::Value(core::enum_name(e.status))},
    }));
  return json::Value(std::move(out));
}

// The numeric id is written as a decimal string, as in accessory_article_key.
json::Value write_profile_article_value(const JobArticle &article) {
  json::Array lengths;
  for (const auto &text : article.bar_lengths)
    lengths.push_back(json::Value(text));
  return json::Value(json::Object{
      {"barLengths", json::Value(std::move(lengths))},
      {"code", json::Value(article.code)},
      {"id", json::Value(std::to_string(article.id))},
      {"name", json::Value(article.name)},
      {"supplier", json::Value(article.supplier)},
  });
}

std::string write_plan_snapshot(const SnapshotParts &parts) {
  // Catalogue accessories first, then the manual constructions' articles;
  // the first object met under a key stays.
  std::map<std::string, json::Value> accessories;
  // try_emplace keeps the first object under a key, so a catalogue accessory wins over a manual
  // article with the same key.
  for (const auto &system : *parts.systems)
    for (const auto &accessory : system.system->system.accessories) {
      std::string key = accessory_article_key(system, accessory.id);
      accessories.try_emplace(key,
                              json::Value(json::Object{{"code", json::Value(accessory.code)},
                                                       {"id", json::Value(key)},
                                                       {"name", json::Value(accessory.name)}}));
    }
  for (const auto &ref : parts.manual)
    for (const auto &article : ref.results->articles) {
      const auto *id = article.find("id");
      // Articles without a text id all share the empty key, so only the first of them is kept.
      std::string key = id != nullptr && id->as_string() != nullptr ? *id->as_string() : "";
      accessories.try_emplace(std::move(key), article);
    }

  json::Array systems;
  for (std::size_t i = 0; i < parts.systems->size(); ++i)
    systems.push_back(write_snapshot_system((*parts.systems)[i],
                                            i < parts.pins.size() ? parts.pins[i] : std::nullopt));
  json::Array duplicates;
  for (const auto &code : parts.duplicate_codes)
    duplicates.push_back(json::Value(code));
  json::Array profiles;
  for (const auto &article : parts.profiles)
    profiles.push_back(write_profile_article_value(article));
  json::Array accessory_values;
  // The map is sorted by key text, so accessories come out in that order; for example, "17" comes
  // before "3".
  for (auto &[key, value] : accessories)
    accessory_values.push_back(std::move(value));

  json::Object snapshot;
  snapshot.emplace("format", json::Value(snapshot_format));
  snapshot.emplace("systems", json::Value(std::move(systems)));
  snapshot.emplace("settings", read_cutting_settings(*parts.settings));
  snapshot.emplace("constructions",
                   json::Value(write_snapshot_constructions(parts.catalogue, parts.manual)));
  snapshot.emplace("excluded", write_excluded_values(parts.excluded));
  snapshot.emplace("duplicateCodes", json::Value(std::move(duplicates)));
  snapshot.emplace("profiles", json::Value(std::move(profiles)));
  snapshot.emplace("accessories", json::Value(std::move(accessory_values)));
  std::string text;
  json::write_canonical_json(json::Value(std::move(snapshot)), text);
  return text;
}

} // namespace tobrek::app::cutting
