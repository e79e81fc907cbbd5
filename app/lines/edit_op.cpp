/*
 * Reads an EditOp from JSON. The JSON form is an object with a single key naming the variant, and
 * its value is an object of that variant's members. read_single_key turns the key into an index in
 * the EditOpKind names. read_variant_value then picks that kind's member table and reads a fresh
 * variant, which is assigned to the output only on success. A bare string naming a variant is
 * refused. Free-form field maps are read by read_edit_fields, which rejects repeated keys.
 */
#include "lines/edit_op.hpp"

#include <fmt/format.h>

#include "json/typed.hpp"

namespace tobrek::app::lines {

namespace {

namespace typed = core::json::typed;
using core::json::Kind;
using records::Reader;
using records::Status;
using typed::Member;

using records::opt_i64;
using records::usize;
using typed::i64;
using typed::text;
// Adapts read_edit_fields to a member pointer so that field maps fit into the same member tables
// as the typed readers.
template <auto P, class R> Status fields(Reader &r, R &out) { return read_edit_fields(r, out.*P); }

// The members of one variant as a record of its own; other keys are ignored.
template <class V, std::size_t N>
Status read_variant(Reader &r, std::string_view name, const Member<V> (&members)[N], EditOp &out) {
  // Reading into a local value means `out` keeps its old value when a member fails to read.
  V variant{};
  TOBREK_JSON_TRY(typed::read_record<V>(r, fmt::format("variant EditOp::{}", name), members,
                                        variant, typed::Unknown::skip));
  out = std::move(variant);
  return {};
}

Status read_variant_value(Reader &r, std::size_t index, EditOp &out) {
  // The index comes from matching the key against enum_names<EditOpKind>, so it follows the enum's
  // name order.
  const auto kind = static_cast<EditOpKind>(index);
  const std::string_view name = core::enum_name(kind);
  switch (kind) {
  case EditOpKind::insert_after: {
    // The flag is false only on the `after` members, which are the only ones read as optional
    // integers.
    static constexpr Member<InsertAfter> m[] = {{"after", false, opt_i64<&InsertAfter::after>}};
    return read_variant(r, name, m, out);
  }
  case EditOpKind::update_fields: {
    static constexpr Member<UpdateFields> m[] = {{"id", true, i64<&UpdateFields::id>},
                                                 {"fields", true, fields<&UpdateFields::fields>}};
    return read_variant(r, name, m, out);
  }
  case EditOpKind::set_size: {
    static constexpr Member<SetSize> m[] = {{"id", true, i64<&SetSize::id>},
                                            {"text", true, text<&SetSize::text>}};
    return read_variant(r, name, m, out);
  }
  case EditOpKind::duplicate: {
    static constexpr Member<Duplicate> m[] = {{"id", true, i64<&Duplicate::id>}};
    return read_variant(r, name, m, out);
  }
  case EditOpKind::remove: {
    // The `remove` kind fills the Delete type.
    static constexpr Member<Delete> m[] = {{"id", true, i64<&Delete::id>}};
    return read_variant(r, name, m, out);
  }
  case EditOpKind::insert_manual: {
    static constexpr Member<InsertManual> m[] = {{"after", false, opt_i64<&InsertManual::after>}};
    return read_variant(r, name, m, out);
  }
  case EditOpKind::add_line: {
    static constexpr Member<AddLine> m[] = {{"construction", true, i64<&AddLine::construction>},
                                            {"after", false, opt_i64<&AddLine::after>},
                                            {"kind", true, text<&AddLine::kind>},
                                            {"fields", true, fields<&AddLine::fields>}};
    return read_variant(r, name, m, out);
  }
  case EditOpKind::update_line: {
    static constexpr Member<UpdateLine> m[] = {
        {"construction", true, i64<&UpdateLine::construction>},
        {"id", true, i64<&UpdateLine::id>},
        {"fields", true, fields<&UpdateLine::fields>}};
    return read_variant(r, name, m, out);
  }
  case EditOpKind::delete_line: {
    static constexpr Member<DeleteLine> m[] = {
        {"construction", true, i64<&DeleteLine::construction>}, {"id", true, i64<&DeleteLine::id>}};
    return read_variant(r, name, m, out);
  }
  // Any kind without its own case above reads a MoveLine, whose `to` is read as a size.
  default: {
    static constexpr Member<MoveLine> m[] = {{"construction", true, i64<&MoveLine::construction>},
                                             {"id", true, i64<&MoveLine::id>},
                                             {"to", true, usize<&MoveLine::to>}};
    return read_variant(r, name, m, out);
  }
  }
}

} // namespace

Status read_edit_fields(Reader &r, EditFields &out) {
  TOBREK_JSON_TRY(typed::expect_kind(r, Kind::object, "a map"));
  TOBREK_JSON_TRY(r.begin_object());
  // The map is cleared first, so entries from an earlier value do not survive into this one.
  out.clear();
  while (true) {
    auto key = r.next_key();
    TOBREK_JSON_TRY(key);
    // An empty optional key marks the end of the object, which ends the map successfully.
    if (!key->has_value())
      return {};
    // The key's position is saved so that a duplicate error points at the key rather than at its
    // value.
    const std::size_t key_at = r.token_start();
    // try_emplace keeps only the first occurrence. In {"a":"1","a":"2"} the second "a" stops the
    // read with a duplicate field error.
    auto [slot, fresh] = out.try_emplace(std::string(**key));
    if (!fresh)
      return typed::shape_error(r, key_at, fmt::format("duplicate field `{}`", slot->first));
    // Each value is read into the slot just created, through read_optional with read_text.
    TOBREK_JSON_TRY(typed::read_optional(r, slot->second, typed::read_text));
  }
}

Status read_edit_op(Reader &r, EditOp &out) {
  auto kind = r.peek();
  TOBREK_JSON_TRY(kind);
  if (*kind == Kind::string) {
    // A bare name would be a variant without members, and every variant has some.
    const std::size_t at = r.token_start();
    auto name = r.read_string();
    TOBREK_JSON_TRY(name);
    // name_index checks the name first, so an unknown name fails with its own error; only a known
    // name gets the unit-variant message.
    TOBREK_JSON_TRY(typed::name_index(r, at, core::enum_names<EditOpKind>(), *name));
    return typed::shape_error(
        r, at,
        fmt::format("invalid type: unit variant, expected struct variant EditOp::{}", *name));
  }
  // Anything other than a string or an object is a type error that names both accepted shapes.
  if (*kind != Kind::object)
    return typed::type_error(r, *kind, "string or map");
  return typed::read_single_key(
      r, core::enum_names<EditOpKind>(),
      [&](Reader &rr, std::size_t index) { return read_variant_value(rr, index, out); });
}

} // namespace tobrek::app::lines
