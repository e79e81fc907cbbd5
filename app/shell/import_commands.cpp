// The price import commands: a price list is picked only through the
// program's own open dialog and read on the blocking pool; previews and
// applies read their source afresh, an apply only when the source and the
// mapping still give the digest of its preview, and after a safety copy of
// the workspace.
#include "shell/commands.hpp"

#include "backup/backup.hpp"
#include "base/utf8.hpp"
#include "pricing/import_source.hpp"
#include "pricing/price_import.hpp"
#include "records/args.hpp"
#include "shell/answers.hpp"
#include "shell/workspace_calls.hpp"
#include "store/try.hpp"
#include "json/writer.hpp"

namespace tobrek::app::shell {

namespace {

namespace fs = std::filesystem;
using pricing::Decimal;
using pricing::ImportRead;
using records::Args;
using records::Mapping;
using store::AppError;

// Built once, on the first call, as a function-local static; it is the only filter the open dialog
// is given.
const std::vector<platform::FileFilter> &price_list_filter() {
  static const std::vector<platform::FileFilter> filter{
      {"Price list", {"xlsx", "csv", "tsv", "txt"}}};
  return filter;
}

// The file name is passed through to_valid_utf8 so that the JSON written for the page stays valid
// UTF-8.
std::string file_name_of(const fs::path &path) {
  return core::to_valid_utf8(path.filename().string());
}

// What the page sees of a source: its sheets, its size and its first rows.
std::string sample_text(const ImportRead &read, std::string_view file_name) {
  // "rows" counts every row, "columns" is the widest row and "head" holds at most the first 20
  // rows; for example, three rows of 2, 5 and 4 cells give rows 3, columns 5 and all three in the
  // head.
  core::json::TextWriter w;
  w.begin_object();
  w.key("fileName").string(file_name);
  w.key("sheets").begin_array();
  for (const auto &sheet : read.sheets)
    w.string(sheet);
  w.end_array();
  w.key("rows").number(read.rows.size());
  std::size_t columns = 0;
  for (const auto &row : read.rows)
    columns = std::max(columns, row.size());
  w.key("columns").number(columns);
  w.key("head").begin_array();
  for (std::size_t i = 0; i < std::min<std::size_t>(20, read.rows.size()); ++i) {
    w.begin_array();
    for (const auto &cell : read.rows[i])
      w.string(cell);
    w.end_array();
  }
  w.end_array();
  w.end_object();
  return w.take();
}

CommandResult refused_argument(const std::string &text) {
  return std::unexpected(json_string_text(text));
}

// The picked path is only set by import_pick_file after a successful read; without one the answer
// is E_IMPORT_NO_FILE.
std::expected<fs::path, AppError> picked_path(const CommandContext &ctx) {
  auto path = ctx.picked_file->get();
  if (!path)
    return std::unexpected(store::coded_error(store::ErrorCode::E_IMPORT_NO_FILE));
  return std::move(*path);
}

// A source read afresh: its rows, its name and its digest.
struct Source {
  pricing::Rows rows;
  std::string name;
  std::string digest;
};

// Where a preview or apply reads its rows: the picked file's path, or the
// pasted text.
struct SourceRef {
  std::optional<fs::path> file;
  std::string text;
};

// A paste carries its own text; for any other kind the picked file is used and `source.text` is
// ignored.
std::expected<SourceRef, AppError> source_ref(const CommandContext &ctx,
                                              const records::ImportSource &source) {
  if (source.kind == records::ImportSource::Kind::paste)
    return SourceRef{std::nullopt, source.text};
  auto path = picked_path(ctx);
  TOBREK_TRY(path);
  return SourceRef{std::move(*path), {}};
}

// On the blocking pool for a file.
std::expected<Source, AppError> read_source(const SourceRef &ref, const Mapping &mapping) {
  // A file is read with the mapping's sheet, decimal sign and columns; pasted text is read without
  // the mapping.
  auto read = ref.file ? pricing::read_import_file(*ref.file, mapping.sheet, mapping.decimal,
                                                   mapping.columns)
                       : pricing::read_pasted_text(ref.text);
  TOBREK_TRY(read);
  // A paste has no file, so its name is empty.
  return Source{std::move(read->rows), ref.file ? file_name_of(*ref.file) : std::string(),
                std::move(read->digest)};
}

// The digest covers both the source's digest and the written mapping, so the same file under a
// changed mapping gives another digest, which import_apply refuses.
std::string import_digest(std::string_view source_digest, const Mapping &mapping) {
  const std::string mapping_text = pricing::write_import_mapping(mapping);
  const std::string_view parts[] = {source_digest, mapping_text};
  return pricing::sha256_hex_of_parts(parts);
}

// The dialog and the read both run on the pool. Cancelling answers null and leaves the earlier
// pick; the file is sampled from sheet 0 with a dot decimal sign, and it is stored as picked only
// after a successful read, so an unreadable file never replaces the earlier pick.
void import_pick_file(CommandContext &ctx, Settle settle) {
  on_blocking_pool(
      ctx, std::move(settle), [&app = ctx.app, picked = ctx.picked_file]() -> CommandResult {
        auto chosen = app.dialogs().open_file(dialog_language(app), price_list_filter());
        if (!chosen)
          return failed(AppError::other(chosen.error().text));
        if (!*chosen)
          return std::string(null_answer);
        auto read = pricing::read_import_file(**chosen, 0, Decimal::dot, std::nullopt);
        if (!read)
          return failed(std::move(read.error()));
        std::string sample = sample_text(*read, file_name_of(**chosen));
        picked->set(**chosen);
        return sample;
      });
}

// Reads "source", "sheet" and "decimal" in that order. A paste is read on the calling thread and
// ignores sheet and decimal; a file is read on the pool.
void import_sample(CommandContext &ctx, Settle settle) {
  const Args args(ctx.command, ctx.body);
  auto source = args.required<records::ImportSource>("source", records::read_import_source);
  if (!source)
    return settle(refused_argument(source.error()));
  auto sheet = args.required<std::uint64_t>("sheet", records::read_usize);
  if (!sheet)
    return settle(refused_argument(sheet.error()));
  auto decimal = args.required<Decimal>(
      "decimal", [](records::Reader &r, Decimal &out) { return records::read_enum(r, out); });
  if (!decimal)
    return settle(refused_argument(decimal.error()));
  if (source->kind == records::ImportSource::Kind::paste) {
    auto read = pricing::read_pasted_text(source->text);
    return settle(read ? CommandResult(sample_text(*read, "")) : failed(std::move(read.error())));
  }
  auto path = picked_path(ctx);
  if (!path)
    return settle(failed(std::move(path.error())));
  on_blocking_pool(ctx, std::move(settle),
                   [path = *path, sheet = *sheet, decimal = *decimal]() -> CommandResult {
                     auto read = pricing::read_import_file(path, sheet, decimal, std::nullopt);
                     if (!read)
                       return failed(std::move(read.error()));
                     return sample_text(*read, file_name_of(path));
                   });
}

// "mapping" then "lang", as every command that plans an import reads them.
struct Planned {
  Mapping mapping;
  store::Lang lang = store::Lang::fr;
};
// The mapping is read before the language, so a bad mapping is the refusal reported when both are
// wrong.
std::expected<Planned, std::string> mapping_and_lang(const Args &args) {
  auto mapping = args.required<Mapping>("mapping", records::read_mapping);
  if (!mapping)
    return std::unexpected(std::move(mapping.error()));
  auto lang = args.lang("lang");
  if (!lang)
    return std::unexpected(std::move(lang.error()));
  return Planned{std::move(*mapping), *lang};
}

// The preview of a source: the workspace's plan with the import digest put
// in place of the empty one it answers with.
void preview(CommandContext &ctx, Settle settle, SourceRef ref, Planned planned) {
  // The digest is computed before the mapping is moved into the workspace request, since
  // import_digest needs the mapping.
  on_blocking_pool(ctx, std::move(settle),
                   [ws = ctx.ws, ref = std::move(ref), mapping = std::move(planned.mapping),
                    lang = planned.lang]() mutable -> CommandResult {
                     auto source = read_source(ref, mapping);
                     if (!source)
                       return failed(std::move(source.error()));
                     std::string digest = import_digest(source->digest, mapping);
                     auto reply = wait_workspace_reply(send_workspace_request(
                         *ws, workspace::ImportPreviewRequest{std::move(source->rows),
                                                              std::move(mapping), lang}));
                     // Only an ImportPreview reply gets the digest; a refusal or any other reply
                     // is passed on unchanged.
                     if (reply)
                       if (auto *previewed = std::get_if<workspace::reply::ImportPreview>(&*reply))
                         previewed->value.digest = std::move(digest);
                     return reply_text(std::move(reply));
                   });
}

void import_preview_file(CommandContext &ctx, Settle settle) {
  const Args args(ctx.command, ctx.body);
  auto planned = mapping_and_lang(args);
  if (!planned)
    return settle(refused_argument(planned.error()));
  // The source is default-built; source_ref takes the picked file for any kind but paste, and
  // refuses with E_IMPORT_NO_FILE before any pool work when nothing is picked.
  auto ref = source_ref(ctx, records::ImportSource{});
  if (!ref)
    return settle(failed(std::move(ref.error())));
  preview(ctx, std::move(settle), std::move(*ref), std::move(*planned));
}

void import_preview_paste(CommandContext &ctx, Settle settle) {
  const Args args(ctx.command, ctx.body);
  auto text = args.text("text");
  if (!text)
    return settle(refused_argument(text.error()));
  auto planned = mapping_and_lang(args);
  if (!planned)
    return settle(refused_argument(planned.error()));
  // The limit is on the text's size in bytes and is checked only after every argument has been
  // read.
  if (text->size() > pricing::import_paste_limit)
    return settle(failed(store::coded_error(store::ErrorCode::E_IMPORT_PASTE_TOO_BIG)));
  preview(ctx, std::move(settle), SourceRef{std::nullopt, std::move(*text)}, std::move(*planned));
}

// Reads the source again, refuses it when it no longer gives the preview's
// digest, takes the safety copy and only then sends the apply.
void import_apply(CommandContext &ctx, Settle settle) {
  // Reads "source", "mapping", "lang" and "digest"; the digest is the one the page got from the
  // preview.
  const Args args(ctx.command, ctx.body);
  auto source = args.required<records::ImportSource>("source", records::read_import_source);
  if (!source)
    return settle(refused_argument(source.error()));
  auto planned = mapping_and_lang(args);
  if (!planned)
    return settle(refused_argument(planned.error()));
  auto digest = args.text("digest");
  if (!digest)
    return settle(refused_argument(digest.error()));
  auto ref = source_ref(ctx, *source);
  if (!ref)
    return settle(failed(std::move(ref.error())));
  on_blocking_pool(
      ctx, std::move(settle),
      [ws = ctx.ws, db = ctx.db, ref = std::move(*ref), mapping = std::move(planned->mapping),
       lang = planned->lang, digest = std::move(*digest)]() mutable -> CommandResult {
        auto read = read_source(ref, mapping);
        if (!read)
          return failed(std::move(read.error()));
        // A file changed since the preview, or another mapping, gives another digest: the call
        // fails with E_IMPORT_CHANGED before any safety copy is taken or anything is sent.
        if (import_digest(read->digest, mapping) != digest)
          return failed(store::coded_error(store::ErrorCode::E_IMPORT_CHANGED));
        // The safety copy is stamped with the local time of the database's clock; if it fails, the
        // apply is never sent.
        auto copy =
            backup::write_backup(*db, backup::safety_prefix, backup::local_stamp(db->clock()));
        if (!copy)
          return failed(std::move(copy.error()));
        return reply_text(wait_workspace_reply(send_workspace_request(
            *ws, workspace::ImportApplyRequest{std::move(read->rows), std::move(mapping),
                                               std::move(read->name), lang})));
      });
}

// Reads "id" then "lang"; a refusal text is returned unchanged and the request goes to the
// workspace as a row.
Read import_revert(const Args &args, const CommandContext &) {
  auto id = args.i64("id");
  if (!id)
    return std::unexpected(std::move(id.error()));
  auto lang = args.lang("lang");
  if (!lang)
    return std::unexpected(std::move(lang.error()));
  return workspace::ImportRevertRequest{*id, *lang};
}

} // namespace

// Every import command except import_revert runs as a task settled later; the apply also needs the
// database for its safety copy.
void add_import_commands(CommandTable &table) {
  table.add({"import_pick_file", Runs::task, {Need::picked_file}, {}, import_pick_file});
  table.add({"import_sample", Runs::task, {Need::picked_file}, {}, import_sample});
  table.add(
      {"import_preview_file", Runs::task, {Need::ws, Need::picked_file}, {}, import_preview_file});
  table.add({"import_preview_paste",
             Runs::task,
             {Need::ws, Need::picked_file},
             {},
             import_preview_paste});
  table.add(
      {"import_apply", Runs::task, {Need::ws, Need::picked_file, Need::db}, {}, import_apply});
  add_workspace_row(table, "import_revert", import_revert);
}

} // namespace tobrek::app::shell
