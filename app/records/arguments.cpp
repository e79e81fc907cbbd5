/*
 * Reads the argument records of several commands through member tables. Each row gives a camelCase
 * key, whether that key is required, and the reader that fills one field. Plain records go through
 * typed::read_record. Tagged records go through typed::read_tagged, whose callback casts the
 * variant index to its enumeration and then reads that variant's own members from the held
 * members. Expected and TestCaseInput also accept the array form via read_record_or_values.
 * Expected and RoundingSetting are written back out for both writers.
 */
#include "records/arguments.hpp"

namespace tobrek::app::records {

namespace typed = core::json::typed;
using typed::Member;

namespace {

using typed::boolean;
using typed::list;
using typed::nested;
using typed::opt_text;
using typed::text;
// These member readers have the same form as typed's: the field is reached through member pointer
// P, so they can sit in a member table.
template <auto P, class R> Status texts(Reader &r, R &out) { return read_texts(r, out.*P); }
template <auto P, class R> Status any(Reader &r, R &out) { return read_any(r, out.*P); }

// An object is required, and each value must be a text. The pairs go into a std::map, so keys come
// out sorted whatever their input order. The map is cleared first so only this object's pairs
// remain.
Status read_text_map(Reader &r, std::map<std::string, std::string> &out) {
  TOBREK_JSON_TRY(expect_kind(r, core::json::Kind::object, "a map"));
  TOBREK_JSON_TRY(r.begin_object());
  out.clear();
  while (true) {
    auto key = r.next_key();
    TOBREK_JSON_TRY(key);
    if (!key->has_value()) {
      return {};
    }
    std::string name(**key);
    TOBREK_JSON_TRY(read_text(r, out[std::move(name)]));
  }
}

// Exactly two texts: fewer or more are the wrong length.
Status read_ends(Reader &r, std::array<std::string, 2> &out) {
  // The kind check comes first, so a non-array is refused as expected a tuple of size 2. With
  // least and most both 2, ["a"] gives invalid length 1, expected a tuple of size 2, and three
  // texts give invalid length 3, expected fewer elements in array.
  TOBREK_JSON_TRY(expect_kind(r, core::json::Kind::array, "a tuple of size 2"));
  return read_elements(r, 2, 2, "a tuple of size 2",
                       [&](Reader &rr, std::size_t i) { return read_text(rr, out[i]); });
}

// Wraps the two-text tuple reader for an optional field; opt_position below does the same with the
// enumeration rule for a glass position.
template <auto P, class R> Status opt_ends(Reader &r, R &out) {
  return typed::read_optional(r, out.*P, read_ends);
}

template <auto P, class R> Status opt_position(Reader &r, R &out) {
  return typed::read_optional(
      r, out.*P, [](Reader &rr, core::catalog::GlassPosition &p) { return read_enum(rr, p); });
}

} // namespace

Status read_rounding_setting(Reader &r, RoundingSetting &out) {
  static constexpr Member<RoundingSetting> kMembers[] = {
      {"outputKind", true, enumeration<&RoundingSetting::output_kind>},
      {"mode", true, enumeration<&RoundingSetting::mode>},
      {"increment", true, text<&RoundingSetting::increment>},
  };
  // Unknown keys are skipped here, so a setting with extra members still reads; all three named
  // members are required.
  return typed::read_record<RoundingSetting>(r, "RoundingSetting", kMembers, out,
                                             typed::Unknown::skip);
}

Status read_rounding_settings(Reader &r, std::vector<RoundingSetting> &out) {
  return read_list(r, out, read_rounding_setting);
}

Status read_quick_add(Reader &r, QuickAdd &out) {
  // kind, code, name and lang are required; the other members may be missing.
  static constexpr Member<QuickAdd> kMembers[] = {
      {"kind", true, text<&QuickAdd::kind>},
      {"code", true, text<&QuickAdd::code>},
      {"name", true, text<&QuickAdd::name>},
      {"supplier", false, text<&QuickAdd::supplier>},
      {"unit", false, opt_text<&QuickAdd::unit>},
      {"price", false, opt_text<&QuickAdd::price>},
      {"barLengths", false, texts<&QuickAdd::bar_lengths>},
      {"lang", true, nested<&QuickAdd::lang, read_lang>},
  };
  return typed::read_record<QuickAdd>(r, "QuickAdd", kMembers, out);
}

Status read_column_role(Reader &r, ColumnRole &out) {
  // The tag's value names a Role by its declared name, and the index is cast straight to the
  // enumeration, so names and enumerators must stay in the same order.
  return typed::read_tagged(
      r, "Role", core::enum_names<ColumnRole::Role>(),
      [&](std::size_t variant, const typed::HeldMembers &held) -> Status {
        out.role = static_cast<ColumnRole::Role>(variant);
        if (out.role != ColumnRole::Role::price) {
          return {}; // the plain roles ignore any other key
        }
        static constexpr Member<ColumnRole> kPrice[] = {
            {"finishId", false, opt_i64<&ColumnRole::finish_id>}};
        // Only the price role reads a member beyond the tag: an optional finishId that is null or
        // an integer.
        return held.read<ColumnRole>(kPrice, out);
      },
      "role");
}

Status read_mapping(Reader &r, Mapping &out) {
  // Only columns and decimal are required; every other member may be missing.
  static constexpr Member<Mapping> kMembers[] = {
      {"supplier", false, text<&Mapping::supplier>},
      {"sheet", false, usize<&Mapping::sheet>},
      {"firstRow", false, usize<&Mapping::first_row>},
      {"columns", true, list<&Mapping::columns, read_column_role>},
      {"decimal", true, enumeration<&Mapping::decimal>},
      {"roundHalfUp", false, boolean<&Mapping::round_half_up>},
      {"newCodes", false, enumeration<&Mapping::new_codes>},
      {"newKind", false, text<&Mapping::new_kind>},
      {"defaultUnit", false, text<&Mapping::default_unit>},
  };
  return typed::read_record<Mapping>(r, "Mapping", kMembers, out);
}

Status read_import_source(Reader &r, ImportSource &out) {
  // Unlike the Role and DraftOp readers, this call passes no tag key name.
  return typed::read_tagged(r, "ImportSource", core::enum_names<ImportSource::Kind>(),
                            [&](std::size_t variant, const typed::HeldMembers &held) -> Status {
                              out.kind = static_cast<ImportSource::Kind>(variant);
                              if (out.kind == ImportSource::Kind::file) {
                                return {}; // other keys ignored
                              }
                              static constexpr Member<ImportSource> kPaste[] = {
                                  {"text", true, text<&ImportSource::text>}};
                              // Every kind other than file needs a text member.
                              return held.read<ImportSource>(kPaste, out);
                            });
}

Status read_expected(Reader &r, Expected &out) {
  // The table order is also the order of the array form: role, kind, position, value, ends.
  static constexpr Member<Expected> kMembers[] = {
      {"role", true, text<&Expected::role>},
      {"kind", true, enumeration<&Expected::kind>},
      {"position", false, opt_position<&Expected::position>},
      {"value", true, text<&Expected::value>},
      {"ends", false, opt_ends<&Expected::ends>},
  };
  // Given as an array, the ends may be left out.
  return read_record_or_values<Expected>(r, "Expected", kMembers, 4, out);
}

// Members are written in declared order. position is written as null when absent, but ends is left
// out entirely when absent rather than written as null.
template <class W> void write_json(W &w, const Expected &e) {
  w.begin_object().key("role").string(e.role).key("kind");
  records::put_name(w, e.kind);
  w.key("position");
  if (e.position)
    records::put_name(w, *e.position);
  else
    w.null();
  w.key("value").string(e.value);
  if (e.ends)
    w.key("ends").begin_array().string((*e.ends)[0]).string((*e.ends)[1]).end_array();
  w.end_object();
}
// Instantiates this writer for TextWriter and ValueBuilder.
TOBREK_ANSWER_WRITER(Expected);

Status read_test_case_input(Reader &r, TestCaseInput &out) {
  static constexpr Member<TestCaseInput> kMembers[] = {
      {"typology", true, text<&TestCaseInput::typology>},
      {"name", true, text<&TestCaseInput::name>},
      {"inputs", true, nested<&TestCaseInput::inputs, read_text_map>},
      {"expected", true, list<&TestCaseInput::expected, read_expected>},
      {"sourceDocument", true, text<&TestCaseInput::source_document>},
      {"sourcePage", true, text<&TestCaseInput::source_page>},
      {"note", false, opt_text<&TestCaseInput::note>},
  };
  // least equals the member count, so the array form needs all seven elements, while the object
  // form lets note be missing.
  return read_record_or_values<TestCaseInput>(r, "TestCaseInput", kMembers, 7, out);
}

namespace {

// The members of one draft operation, other keys ignored.
template <class V, std::size_t N>
Status read_draft_variant(const typed::HeldMembers &held, const Member<V> (&members)[N],
                          DraftOp &out) {
  // A fresh V is filled and then moved in, so no field of whatever variant out held before
  // survives.
  V variant{};
  TOBREK_JSON_TRY(held.read<V>(members, variant, typed::Unknown::skip));
  out = std::move(variant);
  return {};
}

} // namespace

Status read_draft_op(Reader &r, DraftOp &out) {
  using namespace draft_op;
  static constexpr Member<Set> kSet[] = {{"pointer", true, text<&Set::pointer>},
                                         {"value", true, any<&Set::value>}};
  static constexpr Member<Insert> kInsert[] = {{"pointer", true, text<&Insert::pointer>},
                                               {"index", true, usize<&Insert::index>},
                                               {"value", true, any<&Insert::value>}};
  static constexpr Member<Remove> kRemove[] = {{"pointer", true, text<&Remove::pointer>},
                                               {"index", true, usize<&Remove::index>}};
  static constexpr Member<Move> kMove[] = {{"pointer", true, text<&Move::pointer>},
                                           {"from", true, usize<&Move::from>},
                                           {"to", true, usize<&Move::to>}};
  static constexpr Member<CiteFictional> kCite[] = {
      {"document_index", true, usize<&CiteFictional::document_index>}};
  // The tag key is op; unknown keys inside each variant are skipped by read_draft_variant.
  return typed::read_tagged(
      r, "DraftOp", core::enum_names<DraftOpKind>(),
      [&](std::size_t variant, const typed::HeldMembers &held) -> Status {
        switch (static_cast<DraftOpKind>(variant)) {
        case DraftOpKind::set:
          return read_draft_variant(held, kSet, out);
        case DraftOpKind::insert:
          return read_draft_variant(held, kInsert, out);
        case DraftOpKind::remove:
          return read_draft_variant(held, kRemove, out);
        case DraftOpKind::move:
          return read_draft_variant(held, kMove, out);
        // Every index past move falls to default and is read as CiteFictional.
        default:
          return read_draft_variant(held, kCite, out);
        }
      },
      "op");
}

template <class W> void write_json(W &w, const RoundingSetting &setting) {
  w.begin_object();
  // Same form as put_name: each enumeration is written as its declared name.
  w.key("outputKind").string(core::enum_name(setting.output_kind));
  w.key("mode").string(core::enum_name(setting.mode));
  w.key("increment").string(setting.increment);
  w.end_object();
}

TOBREK_ANSWER_WRITER(RoundingSetting);

} // namespace tobrek::app::records
