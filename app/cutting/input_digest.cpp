/*
 * Builds the SHA-256 input digest of a cutting plan by putting a JSON document together and
 * hashing its canonical text. Each construction row is first reduced to a digest of its own, so
 * the plan document carries only those row hashes. Beside them it holds each system's catalogue
 * identity, the matched articles, the settings, the length rounding, the manual lines, two version
 * strings and the offcut flag. current_plan_input_digest loads these parts from the database and
 * fills the per-project row digest cache on first use; later calls reuse the cached entry and do
 * not reread rows.
 */
#include "cutting/input_digest.hpp"

#include "lines/manual_results.hpp"
#include "opt/plan.hpp"
#include "store/try.hpp"
#include "json/sha256.hpp"
#include "json/writer.hpp"

namespace tobrek::app::cutting {

namespace json = core::json;

namespace {

// Goes into every plan document as "engineVersion", so changing this text changes every digest.
constexpr std::string_view engine_version = "0.1.0";

// An absent value still appears under its key, as JSON null, so the document always has the same
// set of keys.
json::Value optional_text(const std::optional<std::string> &text) {
  return text ? json::Value(*text) : json::Value();
}

json::Value optional_int(const std::optional<std::int64_t> &n) {
  return n ? json::Value(*n) : json::Value();
}

// Hashes the canonical serialisation, the form the test writes out by hand: keys in sorted order
// and no spaces.
std::string digest_of(const json::Value &value) {
  std::string text;
  json::write_canonical_json(value, text);
  return json::sha256_hex(text);
}

} // namespace

// Every field goes in, nullable ones as null, so a change to any of them gives a new row digest.
// That includes updatedAt, so a save that only moves the timestamp also changes the digest.
std::string construction_row_digest(const lines::Construction &r) {
  json::Object o;
  o.emplace("colour", optional_text(r.colour));
  o.emplace("glassItemId", optional_int(r.glass_item_id));
  o.emplace("glazing", optional_text(r.glazing));
  o.emplace("handing", optional_text(r.handing));
  o.emplace("id", json::Value(r.id));
  o.emplace("inputs", json::Value(r.inputs));
  o.emplace("kind", json::Value(core::enum_name(r.kind)));
  o.emplace("notes", optional_text(r.notes));
  o.emplace("positionCode", json::Value(r.position_code));
  o.emplace("projectId", json::Value(r.project_id));
  o.emplace("quantity", json::Value(r.quantity));
  o.emplace("sortKey", json::Value(r.sort_key));
  o.emplace("systemId", json::Value(r.system_id));
  o.emplace("typologyId", optional_text(r.typology_id));
  o.emplace("updatedAt", optional_text(r.updated_at));
  return digest_of(json::Value(std::move(o)));
}

// Keeps the given order; both callers pass row digests already ordered by ascending construction
// id.
json::Value json_string_array(std::span<const std::string> texts) {
  json::Array out;
  out.reserve(texts.size());
  for (const auto &text : texts)
    out.push_back(json::Value(text));
  return json::Value(std::move(out));
}

// Walks the policies in the map's key order and skips any kind that is not a length kind, so a
// piece_count policy leaves the value unchanged. Each entry is [kind name, mode name, increment as
// authored], so the text as typed is hashed, not its value.
json::Value rounding_digest_value(const core::calc::WorkshopPolicies &rounding) {
  json::Array out;
  for (const auto &[kind, policy] : rounding) {
    if (!core::calc::is_length_kind(kind))
      continue;
    out.push_back(
        json::Value(json::Array{json::Value(core::enum_name(kind)),
                                json::Value(core::numbers::rounding_mode_name(policy.mode)),
                                json::Value(policy.increment.authored)}));
  }
  return json::Value(std::move(out));
}

// The catalogues and articles arrays run in the same system order: one identity object per system,
// and one [profiles, accessories] pair per system. Rows enter only as their precomputed digests,
// and manual is embedded exactly as the caller built it.
std::string plan_input_digest(const std::vector<SystemArticles> &systems,
                              std::span<const std::string> row_digests,
                              const CuttingSettings &settings,
                              const core::calc::WorkshopPolicies &rounding, bool use_offcuts,
                              const json::Value &manual) {
  json::Array catalogues;
  json::Array articles;
  for (const auto &s : systems) {
    const auto &system = s.system->system;
    catalogues.push_back(
        json::Value(json::Object{{"contentHash", json::Value(s.system->content_hash)},
                                 {"id", json::Value(system.id)},
                                 {"revision", json::Value(system.revision)}}));
    json::Array profiles;
    // Each profile entry is [catalogue profile id, article id, bar lengths as stored text], in
    // ascending profile id from the map, so load order cannot change the digest.
    for (const auto &[profile_id, article] : s.profile_articles)
      profiles.push_back(json::Value(json::Array{json::Value(profile_id), json::Value(article.id),
                                                 json_string_array(article.bar_lengths)}));
    json::Object accessories;
    for (const auto &[accessory_id, article_id] : s.accessory_articles)
      accessories.emplace(accessory_id, json::Value(article_id));
    articles.push_back(json::Value(
        json::Array{json::Value(std::move(profiles)), json::Value(std::move(accessories))}));
  }
  // settings comes from read_cutting_settings, which always yields its four keys, null where no
  // row is stored; this is why an empty project still shows all four.
  json::Object document{
      {"articles", json::Value(std::move(articles))},
      {"catalogues", json::Value(std::move(catalogues))},
      {"engineVersion", json::Value(engine_version)},
      {"manual", manual},
      {"optimizerVersion", json::Value(opt::optimizer_version)},
      {"rounding", rounding_digest_value(rounding)},
      {"rows", json_string_array(row_digests)},
      {"settings", read_cutting_settings(settings)},
      {"useOffcuts", json::Value(use_offcuts)},
  };
  return digest_of(json::Value(std::move(document)));
}

std::expected<std::string, store::AppError>
current_plan_input_digest(store::Connection &conn, const catalogue::Systems &systems,
                          const core::calc::WorkshopPolicies &rounding, RowDigestCache &row_digests,
                          std::int64_t project_id, bool use_offcuts) {
  // Systems load before the cache is consulted, so a failed system load returns without adding a
  // cache entry.
  auto project_systems = load_project_systems(conn, systems, project_id);
  TOBREK_TRY(project_systems);
  // An existing cache entry is used as it is; only a project missing from the cache has its rows
  // reread and digested.
  auto cached = row_digests.find(project_id);
  if (cached == row_digests.end()) {
    auto rows = lines::load_project_constructions(conn, project_id);
    TOBREK_TRY(rows);
    RowDigests digests;
    for (const auto &row : *rows)
      digests.emplace(row.id, construction_row_digest(row));
    // The entry is stored even when the project has no rows, as an empty map. The returned
    // iterator is what the loop below reads.
    cached = row_digests.insert_or_assign(project_id, std::move(digests)).first;
  }
  auto settings = load_cutting_settings(conn);
  TOBREK_TRY(settings);
  auto manual = load_manual_job_inputs(conn, project_id);
  TOBREK_TRY(manual);
  std::vector<std::string> digests;
  digests.reserve(cached->second.size());
  // The map yields digests in ascending construction id, the order step 13 of build_cutting_job
  // uses, so both paths hash the same list for the same rows.
  for (const auto &[id, digest] : cached->second)
    digests.push_back(digest);
  // The manual value goes through the same manual_digest_value call that build_cutting_job makes.
  return plan_input_digest(*project_systems, digests, *settings, rounding, use_offcuts,
                           lines::manual_digest_value(manual->lines, manual->articles));
}

} // namespace tobrek::app::cutting
