// The commands the shell answers itself: the page's key-value store, the
// diagnostic record and the print windows' ready signal.
#include "shell/commands.hpp"

#include "records/args.hpp"

#include "base/utf8.hpp"
#include "shell/answers.hpp"
#include "store/kv.hpp"
#include "json/writer.hpp"

namespace tobrek::app::shell {

namespace {

CommandResult kv_get(CommandContext &ctx) {
  const records::Args args(ctx.command, ctx.body);
  auto key = args.text("key");
  if (!key)
    return std::unexpected(json_string_text(key.error()));
  auto value = store::kv_read(*ctx.db, *key);
  if (!value)
    return std::unexpected(command_error_value(std::move(value.error())));
  return *value ? json_string_text(**value) : std::string(null_answer);
}

CommandResult kv_set(CommandContext &ctx) {
  const records::Args args(ctx.command, ctx.body);
  auto key = args.text("key");
  if (!key)
    return std::unexpected(json_string_text(key.error()));
  auto value = args.text("value");
  if (!value)
    return std::unexpected(json_string_text(value.error()));
  if (auto written = store::kv_write(*ctx.db, *key, *value); !written)
    return std::unexpected(command_error_value(std::move(written.error())));
  return std::string(null_answer);
}

CommandResult diag_info(CommandContext &ctx) {
  const Info &info = *ctx.info;
  core::json::TextWriter out;
  out.begin_object()
      .key("version")
      .string(info.version)
      .key("commit")
      .string(info.commit)
      .key("webview")
      .string(info.webview.get())
      .key("windows")
      .string(info.windows)
      .key("schema")
      .number(static_cast<std::uint64_t>(info.schema))
      .key("dataFolder")
      // A folder name need not be UTF-8; the page must still read the answer.
      .string(core::to_valid_utf8(ctx.data_dir->path.string()))
      .end_object();
  return out.take();
}

// The signal counts only for the print that waits on this very window, so
// one print window can never release another's job.
CommandResult print_ready(CommandContext &ctx) {
  const records::Args args(ctx.command, ctx.body);
  auto error = args.optional<std::string>("error", records::read_text);
  if (!error)
    return std::unexpected(json_string_text(error.error()));
  ctx.app.ready().signal(std::string(ctx.window), std::move(*error));
  return std::string(null_answer);
}

} // namespace

void add_shell_commands(CommandTable &table) {
  table.add({"kv_get", Runs::main_thread, {Need::db}, kv_get});
  table.add({"kv_set", Runs::main_thread, {Need::db}, kv_set});
  table.add({"diag_info", Runs::main_thread, {Need::info, Need::data_dir}, diag_info});
  table.add({"print_ready", Runs::main_thread, {Need::print_ready}, print_ready});
}

} // namespace tobrek::app::shell
