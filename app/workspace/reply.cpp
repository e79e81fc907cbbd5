#include "workspace/reply.hpp"

#include "catalog/system.hpp"
#include "json/writer.hpp"

namespace tobrek::app::workspace {

namespace {

void write_rounding_setting(core::json::TextWriter &out, const RoundingSetting &setting) {
  out.begin_object()
      .key("outputKind")
      .string(core::catalog::name_of(setting.output_kind))
      .key("mode")
      .string(core::numbers::rounding_mode_name(setting.mode))
      .key("increment")
      .string(setting.increment)
      .end_object();
}

struct ReplyWriter {
  core::json::TextWriter &out;
  void operator()(const Rounding &reply) const {
    out.begin_array();
    for (const auto &setting : reply.settings)
      write_rounding_setting(out, setting);
    out.end_array();
  }
  void operator()(const Done &) const { out.null(); }
  void operator()(const OpenReply &reply) const { write_json(out, reply); }
  void operator()(const TraceValue &trace) const { out.value(trace.value); }
  void operator()(const catalogue::CatalogueView &view) const {
    catalogue::write_catalogue_view(out, view);
  }
};

} // namespace

std::expected<std::string, store::AppError> serialize_reply_text(const Reply &reply) {
  core::json::TextWriter out;
  std::visit(ReplyWriter{out}, reply);
  return out.take();
}

} // namespace tobrek::app::workspace
