// Quotes: the settings, the rates per typology, a project's quote options
// and free lines, the preview, the issue and the issued quotes.
#include "shell/commands.hpp"

#include "quotes/logo.hpp"
#include "records/args.hpp"
#include "shell/answers.hpp"
#include "shell/workspace_calls.hpp"
#include "store/try.hpp"

namespace tobrek::app::shell {

namespace {

using records::Args;
using namespace workspace;

// The settings are read and stored whole and carry no language.
Read devis_settings_get(const Args &, const CommandContext &) { return DevisSettingsGet{}; }

Read devis_settings_set(const Args &args, const CommandContext &) {
  auto settings = args.required<quotes::Settings>("settings", quotes::read_devis_settings);
  TOBREK_TRY(settings);
  return DevisSettingsSet{std::move(*settings)};
}

Read rates_list(const Args &args, const CommandContext &) {
  auto lang = args.lang("lang");
  TOBREK_TRY(lang);
  return RatesList{*lang};
}

Read rate_save(const Args &args, const CommandContext &) {
  auto fields = args.required<quotes::RateFields>("fields", quotes::read_rate_fields);
  TOBREK_TRY(fields);
  auto lang = args.lang("lang");
  TOBREK_TRY(lang);
  return RateSave{std::move(*fields), *lang};
}

// A rate is named by its system and typology text, not by a numeric id.
Read rate_delete(const Args &args, const CommandContext &) {
  auto system = args.text("system");
  TOBREK_TRY(system);
  auto typology = args.text("typology");
  TOBREK_TRY(typology);
  auto lang = args.lang("lang");
  TOBREK_TRY(lang);
  return RateDelete{std::move(*system), std::move(*typology), *lang};
}

Read project_lines(const Args &args, const CommandContext &) {
  auto project = args.i64("project");
  TOBREK_TRY(project);
  auto lang = args.lang("lang");
  TOBREK_TRY(lang);
  return ProjectLinesList{*project, *lang};
}

// The id is optional: absent or null sends an empty id, and a present id must read as an i64.
Read project_line_save(const Args &args, const CommandContext &) {
  auto project = args.i64("project");
  TOBREK_TRY(project);
  auto id = args.optional<std::int64_t>("id", records::read_i64);
  TOBREK_TRY(id);
  auto fields = args.required<quotes::LineFields>("fields", quotes::read_line_fields);
  TOBREK_TRY(fields);
  auto lang = args.lang("lang");
  TOBREK_TRY(lang);
  return ProjectLineSave{*project, *id, std::move(*fields), *lang};
}

// A free line is deleted by both the project and the line id; all three arguments are required.
Read project_line_delete(const Args &args, const CommandContext &) {
  auto project = args.i64("project");
  TOBREK_TRY(project);
  auto id = args.i64("id");
  TOBREK_TRY(id);
  auto lang = args.lang("lang");
  TOBREK_TRY(lang);
  return ProjectLineDelete{*project, *id, *lang};
}

Read devis_options_set(const Args &args, const CommandContext &) {
  auto project = args.i64("project");
  TOBREK_TRY(project);
  auto options = args.required<quotes::Options>("options", quotes::read_devis_options);
  TOBREK_TRY(options);
  return DevisOptionsSet{*project, std::move(*options)};
}

// The preview and the issue read the same project and language; only the request sent differs.
Read devis_preview(const Args &args, const CommandContext &) {
  auto project = args.i64("project");
  TOBREK_TRY(project);
  auto lang = args.lang("lang");
  TOBREK_TRY(lang);
  return DevisPreview{*project, *lang};
}

Read devis_issue(const Args &args, const CommandContext &) {
  auto project = args.i64("project");
  TOBREK_TRY(project);
  auto lang = args.lang("lang");
  TOBREK_TRY(lang);
  return DevisIssue{*project, *lang};
}

Read devis_list(const Args &args, const CommandContext &) {
  auto project = args.i64("project");
  TOBREK_TRY(project);
  auto lang = args.lang("lang");
  TOBREK_TRY(lang);
  return DevisList{*project, *lang};
}

// Print data is looked up by id alone, not by project.
Read devis_print_data(const Args &args, const CommandContext &) {
  auto id = args.i64("id");
  TOBREK_TRY(id);
  auto lang = args.lang("lang");
  TOBREK_TRY(lang);
  return DevisPrintData{*id, *lang};
}

// The project to duplicate is read from the project argument.
Read duplicate_variant(const Args &args, const CommandContext &) {
  return id_request<DuplicateVariant>(args, "project");
}

Read logo_clear(const Args &, const CommandContext &) { return LogoClear{}; }
Read logo_get(const Args &, const CommandContext &) { return LogoGet{}; }

// The filter is built once, on first use, and shared by every pick.
const std::vector<platform::FileFilter> &logo_filter() {
  static const std::vector<platform::FileFilter> filter{{"Logo", {"png", "jpg", "jpeg"}}};
  return filter;
}

// The file is only the one the program's own dialog returned, read through
// the size limit on the blocking pool; the workspace thread stores the
// data URL made of it, and the call answers that URL.
void logo_pick(CommandContext &ctx, Settle settle) {
  // The lambda keeps a reference to the app and its own copy of ctx.ws, because it runs later on
  // the blocking pool.
  on_blocking_pool(ctx, std::move(settle), [&app = ctx.app, ws = ctx.ws]() -> CommandResult {
    auto chosen = app.dialogs().open_file(dialog_language(app), logo_filter());
    // A dialog failure becomes an error; a cancelled dialog answers null and never reaches the
    // workspace.
    if (!chosen)
      return failed(store::AppError::other(chosen.error().text));
    if (!*chosen)
      return std::string(null_answer);
    // The read and the format check come before the workspace is asked, so a rejected file stores
    // nothing.
    auto bytes = quotes::read_logo_bytes(**chosen);
    if (!bytes)
      return failed(std::move(bytes.error()));
    auto url = quotes::check_logo_file(*bytes);
    if (!url)
      return failed(std::move(url.error()));
    // This blocks the pool task until the workspace thread answers. A store error fails the call
    // and no URL is returned.
    auto stored = wait_workspace_reply(send_workspace_request(*ws, LogoStore{*url}));
    if (!stored)
      return failed(std::move(stored.error()));
    // The answer is the stored URL as a JSON string.
    return json_string_text(*url);
  });
}

} // namespace

// Every row but the logo pick goes through add_workspace_row. The pick is a task row that needs
// the workspace handle and runs its own handler.
void add_quote_commands(CommandTable &table) {
  add_workspace_row(table, "ws_devis_settings_get", devis_settings_get);
  add_workspace_row(table, "ws_devis_settings_set", devis_settings_set);
  add_workspace_row(table, "ws_rates_list", rates_list);
  add_workspace_row(table, "ws_rate_save", rate_save);
  add_workspace_row(table, "ws_rate_delete", rate_delete);
  add_workspace_row(table, "ws_project_lines", project_lines);
  add_workspace_row(table, "ws_project_line_save", project_line_save);
  add_workspace_row(table, "ws_project_line_delete", project_line_delete);
  add_workspace_row(table, "ws_devis_options_set", devis_options_set);
  add_workspace_row(table, "ws_devis_preview", devis_preview);
  add_workspace_row(table, "ws_devis_issue", devis_issue);
  add_workspace_row(table, "ws_devis_list", devis_list);
  add_workspace_row(table, "ws_devis_print_data", devis_print_data);
  add_workspace_row(table, "ws_project_duplicate_variant", duplicate_variant);
  table.add({"ws_devis_logo_pick", Runs::task, {Need::ws}, {}, logo_pick});
  add_workspace_row(table, "ws_devis_logo_clear", logo_clear);
  add_workspace_row(table, "ws_devis_logo_get", logo_get);
}

} // namespace tobrek::app::shell
