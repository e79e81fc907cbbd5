#include "records/arguments.hpp"

namespace tobrek::app::records {

namespace typed = core::json::typed;
using typed::Member;

namespace {

template <auto P, class R> Status output_kind(Reader &r, R &out) {
  return read_enum(r, core::catalog::enum_names<OutputKind>(), out.*P);
}

template <auto P, class R> Status rounding_mode(Reader &r, R &out) {
  return read_enum(r, core::catalog::enum_names<RoundingMode>(), out.*P);
}

template <auto P, class R> Status text(Reader &r, R &out) { return read_text(r, out.*P); }

} // namespace

Status read_rounding_setting(Reader &r, RoundingSetting &out) {
  static constexpr Member<RoundingSetting> kMembers[] = {
      {"outputKind", true, output_kind<&RoundingSetting::output_kind>},
      {"mode", true, rounding_mode<&RoundingSetting::mode>},
      {"increment", true, text<&RoundingSetting::increment>},
  };
  return typed::read_record<RoundingSetting>(r, "RoundingSetting", kMembers, out,
                                             typed::Unknown::skip);
}

Status read_rounding_settings(Reader &r, std::vector<RoundingSetting> &out) {
  return read_list(r, out, read_rounding_setting);
}

template <class W> void write_json(W &w, const RoundingSetting &setting) {
  w.begin_object();
  w.key("outputKind").string(core::catalog::name_of(setting.output_kind));
  w.key("mode").string(core::catalog::name_of(setting.mode));
  w.key("increment").string(setting.increment);
  w.end_object();
}

TOBREK_ANSWER_WRITER(RoundingSetting);

} // namespace tobrek::app::records
