/*
 * Reads a plan's stored snapshot JSON into PackSnapshot, one function per record type. Each record
 * function gives typed::read_record a static table of member name, required flag and field reader,
 * with Unknown::skip, so keys not in the table are passed over. Nested records, lists and optional
 * members hand another of these functions to typed::nested, list or optional, while maps with free
 * keys go through read_map. read_pack_snapshot runs the top record, then requires the reader to
 * finish, and returns none on any failure.
 */
#include "documents/pack_snapshot.hpp"

#include "json/reader.hpp"
#include "json/typed.hpp"

namespace tobrek::app::documents {

namespace {

namespace typed = core::json::typed;
using core::json::Kind;
using core::json::Reader;
using typed::Member;
using typed::Status;
using typed::Unknown;

// Every record here skips unknown keys; the name is passed to the typed reader as the record's
// name.
template <class R, std::size_t N>
Status record(Reader &r, std::string_view name, const Member<R> (&members)[N], R &out) {
  return typed::read_record<R>(r, name, members, out, Unknown::skip);
}

// A value passed on unread; null is none.
Status read_any(Reader &r, core::json::Value &out) {
  auto value = r.read_value();
  TOBREK_JSON_TRY(value);
  out = std::move(*value);
  return {};
}

Status read_names(Reader &r, SnapNames &out) {
  // All three language names are required; a missing one fails the whole record and with it the
  // snapshot.
  static constexpr Member<SnapNames> kMembers[] = {
      {"fr", true, typed::text<&SnapNames::fr>},
      {"ar", true, typed::text<&SnapNames::ar>},
      {"en", true, typed::text<&SnapNames::en>},
  };
  return record(r, "SnapNames", kMembers, out);
}

Status read_validation(Reader &r, SnapSystem &out) {
  static constexpr std::string_view kNames[] = {"unvalidated", "validated"};
  std::size_t index = 0;
  // read_name fails on any name not in kNames, so only the two listed states are accepted; index 1
  // is "validated".
  TOBREK_JSON_TRY(typed::read_name(r, kNames, "Validation", index));
  out.validated = index == 1;
  return {};
}

Status read_system(Reader &r, SnapSystem &out) {
  static constexpr Member<SnapSystem> kMembers[] = {
      {"name", true, typed::text<&SnapSystem::name>},
      {"revision", true, typed::u32<&SnapSystem::revision>},
      {"validation", true, read_validation},
      {"origin", false, typed::opt_text<&SnapSystem::origin>},
  };
  return record(r, "SnapSystem", kMembers, out);
}

Status read_pin(Reader &r, std::string &engine_version) {
  // The pin is an object, but only its engine_version is kept; reading into a local record and
  // moving the text out lets SnapSystemEntry hold a plain optional string.
  struct Pin {
    std::string engine_version;
  } pin;
  static constexpr Member<Pin> kMembers[] = {
      {"engine_version", true, typed::text<&Pin::engine_version>},
  };
  TOBREK_JSON_TRY(record(r, "SnapPin", kMembers, pin));
  engine_version = std::move(pin.engine_version);
  return {};
}

Status read_system_entry(Reader &r, SnapSystemEntry &out) {
  // An absent pin leaves engine_version unset; header_of falls back to a fixed version only when
  // no system has one.
  static constexpr Member<SnapSystemEntry> kMembers[] = {
      {"view", true, typed::nested<&SnapSystemEntry::view, read_system>},
      {"pin", false, typed::optional<&SnapSystemEntry::engine_version, read_pin>},
  };
  return record(r, "SnapSystemEntry", kMembers, out);
}

Status read_glass(Reader &r, SnapGlass &out) {
  // Sizes stay as their stored text; pack_view parses them later when it totals panes.
  static constexpr Member<SnapGlass> kMembers[] = {
      {"role", true, typed::text<&SnapGlass::role>},
      {"width", true, typed::text<&SnapGlass::width>},
      {"height", true, typed::text<&SnapGlass::height>},
      {"quantity", true, typed::u64<&SnapGlass::quantity>},
  };
  return record(r, "SnapGlass", kMembers, out);
}

Status read_length_accessory(Reader &r, SnapLengthAccessory &out) {
  static constexpr Member<SnapLengthAccessory> kMembers[] = {
      {"role", true, typed::text<&SnapLengthAccessory::role>},
      {"articleId", true, typed::text<&SnapLengthAccessory::article_id>},
      {"length", true, typed::text<&SnapLengthAccessory::length>},
  };
  return record(r, "SnapLengthAccessory", kMembers, out);
}

Status read_accessory(Reader &r, SnapAccessory &out) {
  static constexpr Member<SnapAccessory> kMembers[] = {
      {"role", true, typed::text<&SnapAccessory::role>},
      {"articleId", true, typed::text<&SnapAccessory::article_id>},
      {"count", true, typed::u64<&SnapAccessory::count>},
  };
  return record(r, "SnapAccessory", kMembers, out);
}

Status read_results(Reader &r, SnapResults &out) {
  // All three lists are required members, so a construction lacking any of them makes the snapshot
  // unreadable.
  static constexpr Member<SnapResults> kMembers[] = {
      {"glass", true, typed::list<&SnapResults::glass, read_glass>},
      {"lengthAccessories", true,
       typed::list<&SnapResults::length_accessories, read_length_accessory>},
      {"accessories", true, typed::list<&SnapResults::accessories, read_accessory>},
  };
  return record(r, "SnapResults", kMembers, out);
}

// An object of free keys, each value read by `read_value`; a key given twice
// keeps its last value (role ids and setting names are keys, not members).
template <class T, class F>
Status read_map(Reader &r, std::map<std::string, T> &out, F read_value) {
  // Anything but an object fails before any key is read.
  TOBREK_JSON_TRY(typed::expect_kind(r, Kind::object, "a map"));
  TOBREK_JSON_TRY(r.begin_object());
  while (true) {
    auto key = r.next_key();
    TOBREK_JSON_TRY(key);
    // next_key yields an empty optional at the end of the object, which ends the map.
    if (!key->has_value())
      return {};
    std::string name(**key);
    // A fresh value per key, so nothing of an earlier entry carries over.
    T value;
    TOBREK_JSON_TRY(read_value(r, value));
    out.insert_or_assign(std::move(name), std::move(value));
  }
}

Status read_role_names(Reader &r, std::map<std::string, SnapNames> &out) {
  return read_map(r, out, read_names);
}

Status read_lines(Reader &r, std::vector<core::json::Value> &out) {
  return typed::read_list(r, out, read_any);
}

Status read_construction(Reader &r, SnapConstruction &out) {
  using C = SnapConstruction;
  // Optional members stay unset when absent; roleNames is read with nested rather than optional,
  // so an absent key leaves the map empty instead of unset.
  static constexpr Member<C> kMembers[] = {
      {"id", true, typed::i64<&C::id>},
      {"sortKey", true, typed::i64<&C::sort_key>},
      {"positionCode", true, typed::text<&C::position_code>},
      {"quantity", true, typed::u64<&C::quantity>},
      {"typologyName", false, typed::opt_text<&C::typology_name>},
      {"typologyNames", false, typed::optional<&C::typology_names, read_names>},
      {"colour", false, typed::opt_text<&C::colour>},
      {"handing", false, typed::opt_text<&C::handing>},
      {"glazing", false, typed::opt_text<&C::glazing>},
      {"notes", false, typed::opt_text<&C::notes>},
      {"drawing", false, typed::optional<&C::drawing, read_any>},
      {"results", true, typed::nested<&C::results, read_results>},
      {"lines", false, typed::optional<&C::lines, read_lines>},
      {"width", false, typed::opt_text<&C::width>},
      {"height", false, typed::opt_text<&C::height>},
      {"roleNames", false, typed::nested<&C::role_names, read_role_names>},
  };
  return record(r, "SnapConstruction", kMembers, out);
}

Status read_article(Reader &r, SnapArticle &out) {
  static constexpr Member<SnapArticle> kMembers[] = {
      {"id", true, typed::text<&SnapArticle::id>},
      {"code", true, typed::text<&SnapArticle::code>},
      {"name", true, typed::text<&SnapArticle::name>},
      {"supplier", false, typed::text<&SnapArticle::supplier>},
  };
  // Profiles and accessories share this reader, reported under the name "Named".
  return record(r, "Named", kMembers, out);
}

Status read_settings(Reader &r, std::map<std::string, std::optional<std::string>> &out) {
  // A null setting reads as none, which pack_setting_text later treats as a corrupt plan.
  return read_map(r, out, typed::read_optional_text);
}

Status read_texts(Reader &r, std::vector<std::string> &out) {
  return typed::read_list(r, out, typed::read_text);
}

Status read_snapshot(Reader &r, PackSnapshot &out) {
  using S = PackSnapshot;
  // Every member of the top record is required; excluded is kept as raw JSON.
  static constexpr Member<S> kMembers[] = {
      {"systems", true, typed::list<&S::systems, read_system_entry>},
      {"constructions", true, typed::list<&S::constructions, read_construction>},
      {"excluded", true, typed::nested<&S::excluded, read_any>},
      {"duplicateCodes", true, typed::nested<&S::duplicate_codes, read_texts>},
      {"profiles", true, typed::list<&S::profiles, read_article>},
      {"accessories", true, typed::list<&S::accessories, read_article>},
      {"settings", true, typed::nested<&S::settings, read_settings>},
  };
  return record(r, "Snapshot", kMembers, out);
}

} // namespace

std::optional<PackSnapshot> read_pack_snapshot(std::string_view text) {
  Reader r(text);
  PackSnapshot out;
  // finish fails when anything follows the one value, and out is dropped on either failure so no
  // half-read snapshot escapes.
  if (!read_snapshot(r, out) || !r.finish())
    return std::nullopt;
  return out;
}

} // namespace tobrek::app::documents
