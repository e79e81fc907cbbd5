#include "store/schema.hpp"

#include <fmt/format.h>

#include "store/try.hpp"

namespace tobrek::app::store {

namespace {

// Step 1 brings an empty file to version 1 with a single key/value table.
constexpr std::string_view step1 = R"sql(
CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT NOT NULL, updated_at TEXT NOT NULL);
)sql";

// Step 2 adds customers, projects and their constructions. RESTRICT stops deleting a customer who
// still has projects, while deleting a project cascades to its constructions. The unique
// (project_id, sort_key) index means two constructions of one project can never share an order
// position.
constexpr std::string_view step2 = R"sql(
CREATE TABLE customers (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, phone TEXT,
  address TEXT, notes TEXT, created_at TEXT, updated_at TEXT);
CREATE TABLE projects (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,
  customer_id INTEGER NOT NULL REFERENCES customers ON DELETE RESTRICT, reference TEXT,
  date TEXT, notes TEXT, created_at TEXT, updated_at TEXT);
CREATE INDEX projects_customer ON projects(customer_id);
CREATE TABLE constructions (id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES projects ON DELETE CASCADE,
  sort_key INTEGER NOT NULL, position_code TEXT NOT NULL,
  quantity INTEGER NOT NULL CHECK (quantity > 0), system_id TEXT NOT NULL, typology_id TEXT,
  inputs TEXT NOT NULL, handing TEXT, colour TEXT, glazing TEXT, notes TEXT, updated_at TEXT);
CREATE UNIQUE INDEX constructions_order ON constructions(project_id, sort_key);
CREATE TABLE workshop_rounding (output_kind TEXT PRIMARY KEY, mode TEXT NOT NULL,
  increment TEXT NOT NULL);
)sql";

// Step 3 limits cutting_settings to four known keys. The two partial unique indexes allow at most
// one draft plan and one released plan per project; any number of rows with other statuses is not
// possible, because the CHECK only allows those two. Offcuts keep their source and consuming plan,
// and these become NULL, not deleted, when the plan goes.
constexpr std::string_view step3 = R"sql(
CREATE TABLE cutting_settings (
  key TEXT PRIMARY KEY CHECK (key IN ('kerf','start_trim','end_trim','min_offcut')),
  value TEXT NOT NULL);
CREATE TABLE plans (id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES projects ON DELETE CASCADE,
  status TEXT NOT NULL CHECK (status IN ('draft','released')),
  use_offcuts INTEGER NOT NULL CHECK (use_offcuts IN (0,1)), created_at TEXT NOT NULL,
  released_at TEXT, input_digest TEXT NOT NULL, optimizer_version TEXT NOT NULL,
  snapshot TEXT NOT NULL, plan TEXT NOT NULL, plan_sha256 TEXT NOT NULL);
CREATE UNIQUE INDEX plans_one_draft ON plans(project_id) WHERE status = 'draft';
CREATE UNIQUE INDEX plans_one_released ON plans(project_id) WHERE status = 'released';
CREATE TABLE offcuts (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL UNIQUE,
  system_id TEXT NOT NULL, profile_id TEXT NOT NULL, colour TEXT NOT NULL,
  length_nm INTEGER NOT NULL CHECK (length_nm > 0),
  status TEXT NOT NULL CHECK (status IN ('available','used','discarded')),
  source_plan_id INTEGER REFERENCES plans ON DELETE SET NULL,
  used_by_plan_id INTEGER REFERENCES plans ON DELETE SET NULL,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
)sql";

// Step 4 records each export with copies of the project and customer names. It has no foreign key
// to projects, so export rows stay after a project is deleted.
constexpr std::string_view step4 = R"sql(
CREATE TABLE exports (id INTEGER PRIMARY KEY AUTOINCREMENT, project_id INTEGER NOT NULL, project_name TEXT NOT NULL, customer_name TEXT NOT NULL, plan_id INTEGER NOT NULL, documents TEXT NOT NULL, language TEXT NOT NULL CHECK (language IN ('fr','ar','en')), path TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE INDEX exports_project ON exports(project_id);
)sql";

// Step 5 blocks every change to a published revision except in validated_digest and updated_at,
// which the UPDATE trigger does not compare. IS NOT treats NULL as a value, so NULL to text counts
// as a change. COALESCE(finish_id, 0) in prices_item_finish makes all prices without a finish
// collide, so an item can have only one. A plain unique index would allow many NULL rows. The
// added foreign-key columns have no default, which SQLite requires when foreign keys are on.
constexpr std::string_view step5 = R"sql(
CREATE TABLE catalogue_revisions (id INTEGER PRIMARY KEY AUTOINCREMENT,
  system_id TEXT NOT NULL, revision INTEGER NOT NULL CHECK (revision > 0),
  status TEXT NOT NULL CHECK (status IN ('draft','published')), json TEXT NOT NULL,
  content_hash TEXT NOT NULL, semantic_hash TEXT, previous_revision INTEGER,
  published_at TEXT, change_note TEXT, validated_digest TEXT, created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL, UNIQUE (system_id, revision));
CREATE UNIQUE INDEX catalogue_one_draft ON catalogue_revisions(system_id) WHERE status = 'draft';
CREATE TRIGGER catalogue_published_no_update BEFORE UPDATE ON catalogue_revisions
  WHEN OLD.status = 'published' AND (NEW.id IS NOT OLD.id OR NEW.system_id IS NOT OLD.system_id
    OR NEW.revision IS NOT OLD.revision OR NEW.status IS NOT OLD.status
    OR NEW.json IS NOT OLD.json OR NEW.content_hash IS NOT OLD.content_hash
    OR NEW.semantic_hash IS NOT OLD.semantic_hash
    OR NEW.previous_revision IS NOT OLD.previous_revision
    OR NEW.published_at IS NOT OLD.published_at OR NEW.change_note IS NOT OLD.change_note
    OR NEW.created_at IS NOT OLD.created_at)
BEGIN SELECT RAISE(ABORT, 'published revision is immutable'); END;
CREATE TRIGGER catalogue_published_no_delete BEFORE DELETE ON catalogue_revisions
  WHEN OLD.status = 'published'
BEGIN SELECT RAISE(ABORT, 'published revision is immutable'); END;
CREATE TABLE catalogue_tests (id INTEGER PRIMARY KEY AUTOINCREMENT, system_id TEXT NOT NULL,
  typology_id TEXT NOT NULL, name TEXT NOT NULL, inputs TEXT NOT NULL, expected TEXT NOT NULL,
  source_document TEXT NOT NULL, source_page TEXT NOT NULL, note TEXT,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE INDEX catalogue_tests_system ON catalogue_tests(system_id);
CREATE TABLE finishes (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE);
CREATE TABLE colours (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, finish_id INTEGER REFERENCES finishes ON DELETE SET NULL);
CREATE TABLE price_families (id INTEGER PRIMARY KEY AUTOINCREMENT, supplier TEXT NOT NULL DEFAULT '', name TEXT NOT NULL, discount_bp INTEGER NOT NULL DEFAULT 0 CHECK (discount_bp >= 0 AND discount_bp <= 10000), surcharge_bp INTEGER NOT NULL DEFAULT 0 CHECK (surcharge_bp >= 0 AND surcharge_bp <= 100000), UNIQUE (supplier, name));
CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL CHECK (kind IN ('profile','accessory','glass','other')), supplier TEXT NOT NULL DEFAULT '', code TEXT NOT NULL, name TEXT NOT NULL, measure TEXT CHECK (measure IS NULL OR measure IN ('piece','length')), family_id INTEGER REFERENCES price_families ON DELETE SET NULL, price_unit TEXT NOT NULL CHECK (price_unit IN ('m','bar','kg','piece','m2','pack')), bar_lengths TEXT, kg_per_m TEXT, pack_size INTEGER CHECK (pack_size IS NULL OR pack_size > 0), origin TEXT NOT NULL CHECK (origin IN ('catalogue','quick','import')), created_at TEXT NOT NULL, updated_at TEXT NOT NULL, UNIQUE (supplier, code));
CREATE TABLE prices (id INTEGER PRIMARY KEY AUTOINCREMENT, item_id INTEGER NOT NULL REFERENCES items ON DELETE CASCADE, finish_id INTEGER REFERENCES finishes ON DELETE CASCADE, amount_centimes INTEGER NOT NULL CHECK (amount_centimes >= 0 AND amount_centimes <= 100000000000), updated_at TEXT NOT NULL);
CREATE UNIQUE INDEX prices_item_finish ON prices(item_id, COALESCE(finish_id, 0));
CREATE TABLE price_imports (id INTEGER PRIMARY KEY AUTOINCREMENT, supplier TEXT NOT NULL DEFAULT '', file_name TEXT NOT NULL, created_at TEXT NOT NULL, reverted_at TEXT);
CREATE TABLE price_import_changes (id INTEGER PRIMARY KEY AUTOINCREMENT, import_id INTEGER NOT NULL REFERENCES price_imports ON DELETE CASCADE, item_id INTEGER NOT NULL REFERENCES items ON DELETE CASCADE, finish_id INTEGER REFERENCES finishes ON DELETE CASCADE, before_centimes INTEGER CHECK (before_centimes IS NULL OR (before_centimes >= 0 AND before_centimes <= 100000000000)), after_centimes INTEGER NOT NULL CHECK (after_centimes >= 0 AND after_centimes <= 100000000000), created_item INTEGER NOT NULL CHECK (created_item IN (0,1)));
CREATE TABLE manual_lines (id INTEGER PRIMARY KEY AUTOINCREMENT,
  construction_id INTEGER NOT NULL REFERENCES constructions ON DELETE CASCADE,
  sort_key INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('piece','accessory','glass','other')),
  item_id INTEGER REFERENCES items ON DELETE RESTRICT, label TEXT,
  quantity INTEGER NOT NULL CHECK (quantity > 0), length TEXT, start_angle TEXT,
  end_angle TEXT, convention TEXT, width TEXT, height TEXT, updated_at TEXT NOT NULL);
CREATE UNIQUE INDEX manual_lines_order ON manual_lines(construction_id, sort_key);
CREATE TABLE project_lines (id INTEGER PRIMARY KEY AUTOINCREMENT, project_id INTEGER NOT NULL REFERENCES projects ON DELETE CASCADE, sort_key INTEGER NOT NULL, item_id INTEGER REFERENCES items ON DELETE SET NULL, label TEXT NOT NULL, quantity INTEGER NOT NULL CHECK (quantity > 0), unit TEXT NOT NULL, unit_price_centimes INTEGER CHECK (unit_price_centimes IS NULL OR (unit_price_centimes >= 0 AND unit_price_centimes <= 100000000000)), created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE UNIQUE INDEX project_lines_order ON project_lines(project_id, sort_key);
ALTER TABLE constructions ADD COLUMN kind TEXT NOT NULL DEFAULT 'catalogue'
  CHECK (kind IN ('catalogue','manual'));
ALTER TABLE offcuts ADD COLUMN item_id INTEGER REFERENCES items ON DELETE RESTRICT;
)sql";

// Step 6 adds pricing. typology_rates_key folds NULL system or typology ids into an empty string,
// so there is one rate row per pair, with NULL standing for "any". project_devis holds at most one
// row per project. The devis trigger aborts every UPDATE, so an issued quote is only ever inserted
// or removed by its project's cascade.
constexpr std::string_view step6 = R"sql(
ALTER TABLE constructions ADD COLUMN glass_item_id INTEGER REFERENCES items ON DELETE RESTRICT;
ALTER TABLE constructions ADD COLUMN price_override_centimes INTEGER
  CHECK (price_override_centimes IS NULL
         OR (price_override_centimes >= 0 AND price_override_centimes <= 100000000000));
ALTER TABLE project_lines ADD COLUMN unit_cost_centimes INTEGER CHECK (unit_cost_centimes IS NULL OR (unit_cost_centimes >= 0 AND unit_cost_centimes <= 100000000000));
ALTER TABLE project_lines ADD COLUMN internal INTEGER NOT NULL DEFAULT 0 CHECK (internal IN (0, 1));
CREATE TABLE typology_rates (id INTEGER PRIMARY KEY AUTOINCREMENT, system_id TEXT,
  typology_id TEXT,
  labour_basis TEXT CHECK (labour_basis IS NULL OR labour_basis IN ('unit','m2')),
  labour_centimes INTEGER CHECK (labour_centimes IS NULL
    OR (labour_centimes >= 0 AND labour_centimes <= 100000000000)),
  sell_m2_centimes INTEGER CHECK (sell_m2_centimes IS NULL
    OR (sell_m2_centimes >= 0 AND sell_m2_centimes <= 100000000000)),
  sell_unit_centimes INTEGER CHECK (sell_unit_centimes IS NULL
    OR (sell_unit_centimes >= 0 AND sell_unit_centimes <= 100000000000)));
CREATE UNIQUE INDEX typology_rates_key
  ON typology_rates(COALESCE(system_id, ''), COALESCE(typology_id, ''));
CREATE TABLE project_devis (project_id INTEGER PRIMARY KEY REFERENCES projects ON DELETE CASCADE, variant TEXT,
discount_bp INTEGER NOT NULL DEFAULT 0 CHECK (discount_bp >= 0 AND discount_bp <= 10000),
show_drawing INTEGER CHECK (show_drawing IS NULL OR show_drawing IN (0, 1)),
show_components INTEGER CHECK (show_components IS NULL OR show_components IN (0, 1)));
CREATE TABLE devis (id INTEGER PRIMARY KEY AUTOINCREMENT, project_id INTEGER NOT NULL REFERENCES projects ON DELETE CASCADE,
number TEXT NOT NULL UNIQUE, issued_at TEXT NOT NULL, plan_id INTEGER, body TEXT NOT NULL, body_sha256 TEXT NOT NULL);
CREATE INDEX devis_project ON devis(project_id);
CREATE TRIGGER devis_no_update BEFORE UPDATE ON devis BEGIN SELECT RAISE(ABORT, 'issued devis is immutable'); END;
)sql";

// Step N sits at index N - 1. A new step means adding it here and raising current_schema_version,
// and this size and the one declared in schema.hpp must change with it.
constexpr std::array<std::string_view, 6> steps = {step1, step2, step3, step4, step5, step6};

// Indexes that only make reads faster, added to a file of the current
// version without changing it: every file gains them when it is opened, and
// a copy with or without them checks and restores alike (the backup check
// compares tables, triggers and views). The revert of an import looks up
// the changes of each article it created.
constexpr std::string_view lookup_indexes = R"sql(
CREATE INDEX IF NOT EXISTS price_import_changes_item ON price_import_changes(item_id);
)sql";

// Runs step n, which must be between 1 and 6, as one transaction. A failure part-way leaves the
// file at version n - 1 with none of the step's statements kept.
std::expected<void, AppError> run_step(Connection &conn, std::int64_t n) {
  auto attempt = [&]() -> std::expected<void, AppError> {
    TOBREK_TRY(conn.exec("BEGIN DEFERRED"));
    TOBREK_TRY(conn.exec(steps[static_cast<std::size_t>(n - 1)]));
    // The version is written inside the same transaction as the step, so the stored version and
    // the tables can never disagree after a crash.
    TOBREK_TRY(conn.exec(fmt::format("PRAGMA user_version = {}", n)));
    return conn.exec("COMMIT");
  };
  auto result = attempt();
  // ROLLBACK is issued only if a transaction is still open. If BEGIN itself failed, or SQLite
  // already rolled back after the error, there is nothing to undo.
  if (!result && conn.in_transaction())
    (void)conn.exec("ROLLBACK");
  return result;
}

} // namespace

const std::array<std::string_view, 6> &schema_steps() { return steps; }

// For example, a file at version 3 runs steps 4, 5 and 6. A file at version 6 runs no step and
// only gets the lookup indexes. A file at version 7 is refused before anything is written.
std::expected<void, AppError> migrate_schema(Connection &conn) {
  auto version = conn.query_int("PRAGMA user_version");
  TOBREK_TRY(version);
  std::int64_t v = *version;
  if (v > current_schema_version) {
    return std::unexpected(AppError::other(
        fmt::format("workspace database is version {}, newer than this app supports ({})", v,
                    current_schema_version)));
  }
  // A negative version returns success untouched, without the lookup indexes, and leaves the
  // refusal to the caller.
  if (v < 0)
    return {};
  // Stops at the first failed step. The earlier steps stay committed, so a later call resumes from
  // the version they reached.
  for (std::int64_t n = v + 1; n <= current_schema_version; ++n) {
    TOBREK_TRY(run_step(conn, n));
  }
  // IF NOT EXISTS makes this harmless on every open. It runs outside any step transaction and does
  // not change user_version.
  return conn.exec(lookup_indexes);
}

} // namespace tobrek::app::store
