/*
 * Checks the names that formulas use and the ids of catalogue lists, and appends one Diagnostic
 * per finding to the caller's vector. check_identifier tests one name's form, its length and any
 * clash with reserved words. check_unique_name folds ASCII case through a ValueNameMap to catch
 * repeats and near-repeats, while check_duplicate_ids compares ids byte for byte.
 * check_system_identifiers drives these checks over a System in catalogue order.
 * check_names_present stands apart: it returns its own warnings instead of appending.
 */
#include "validate/names.hpp"

#include "calc/order.hpp"
#include "rules/expr.hpp"
#include "base/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace tobrek::core::validate {
namespace {

// Only ASCII bytes pass these tests, so every byte of a multi-byte UTF-8 character fails both and
// any non-ASCII name is malformed.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The empty name fails the first test, so all_of never runs on a range starting past the end.
bool well_formed(std::string_view name) {
  if (name.empty() || !(is_ascii_letter(name[0]) || name[0] == '_')) {
    return false;
  }
  return std::all_of(name.begin() + 1, name.end(),
                     [](char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; });
}

// The search is linear, case-sensitive and over whole names, so "rounds" is not caught by a
// reserved "round".
bool is_reserved(std::string_view name) {
  return std::find(rules::reserved_words.begin(), rules::reserved_words.end(), name) !=
         rules::reserved_words.end();
}

} // namespace

void check_identifier(std::vector<Diagnostic> &out, std::string_view name, std::string_view path) {
  // Form is tested before length, so an over-long name with a bad character gets
  // E_INVALID_CHARACTER, and first_scalars shortens its quote to max_identifier_length characters.
  if (!well_formed(name)) {
    out.push_back(
        with_detail(make_diagnostic(DiagnosticCode::E_INVALID_CHARACTER, std::string(path)), "name",
                    first_scalars(name, max_identifier_length)));
    return;
  }
  // size() counts bytes, which here equals characters, because a name that passed well_formed is
  // pure ASCII.
  if (name.size() > max_identifier_length) {
    out.push_back(with_detail(make_diagnostic(DiagnosticCode::E_IDENT_TOO_LONG, std::string(path)),
                              "max", std::to_string(max_identifier_length)));
    return;
  }
  if (is_reserved(name)) {
    out.push_back(with_detail(make_diagnostic(DiagnosticCode::E_RESERVED_WORD, std::string(path)),
                              "name", name));
    return;
  }
  // This test is reached only when the exact spelling is not reserved: "MM2" lowers to the
  // reserved "mm2" and is reported as confusable, not as reserved.
  if (is_reserved(ascii_lower(name))) {
    out.push_back(with_detail(make_diagnostic(DiagnosticCode::E_CONFUSABLE_NAME, std::string(path)),
                              "name", name));
  }
}

void check_unique_name(std::vector<Diagnostic> &out, ValueNameMap &names, std::string_view name,
                       std::string_view path) {
  // "Width" and "WIDTH" share this key, but non-ASCII letters are not folded and keep distinct
  // keys.
  std::string key = ascii_lower(name);
  const auto found = names.find(key);
  if (found == names.end()) {
    // Only the first spelling is ever stored, because a reported name is not recorded, so every
    // later clash quotes that first spelling as "other".
    names.emplace(std::move(key), std::string(name));
    return;
  }
  // The same key with the same bytes is a plain repeat; the same key with other bytes, for example
  // "width" after "Width", falls through to the confusable finding.
  if (found->second == name) {
    out.push_back(with_detail(make_diagnostic(DiagnosticCode::E_DUPLICATE_ID, std::string(path)),
                              "name", name));
    return;
  }
  out.push_back(
      with_detail(with_detail(make_diagnostic(DiagnosticCode::E_CONFUSABLE_NAME, std::string(path)),
                              "name", name),
                  "other", found->second));
}

void check_duplicate_ids(std::vector<Diagnostic> &out, const std::vector<IdentifierAt> &items) {
  // The views point into items, which outlives the set. insert returns false on a repeat, so the
  // first occurrence is never reported and each later one is.
  std::set<std::string_view> seen;
  for (const IdentifierAt &item : items) {
    if (!seen.insert(item.id).second) {
      out.push_back(
          with_detail(make_diagnostic(DiagnosticCode::E_DUPLICATE_ID, item.path), "name", item.id));
    }
  }
}

namespace {

template <typename Item, typename IdOf>
std::vector<IdentifierAt> ids_of(const std::vector<Item> &items, std::string_view list,
                                 IdOf id_of) {
  std::vector<IdentifierAt> result;
  result.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    result.push_back({std::string(id_of(items[i])), fmt::format("{}[{}]", list, i)});
  }
  return result;
}

// Both checks always run, so a malformed name still enters the map and can draw a second,
// uniqueness finding.
void check_value_name(std::vector<Diagnostic> &out, ValueNameMap &names, std::string_view name,
                      const std::string &path) {
  check_identifier(out, name, path);
  check_unique_name(out, names, name, path);
}

} // namespace

void check_system_identifiers(std::vector<Diagnostic> &out, const catalog::System &system) {
  // Constants and derived values share this map, so a derived value spelt like a constant in any
  // ASCII case is reported.
  ValueNameMap values;
  for (std::size_t i = 0; i < system.constants.size(); ++i) {
    check_value_name(out, values, system.constants[i].id, fmt::format("constants[{}].id", i));
  }
  for (std::size_t i = 0; i < system.derived.size(); ++i) {
    check_value_name(out, values, system.derived[i].id, fmt::format("derived[{}].id", i));
  }
  const auto with_id = [](const auto &item) -> const std::string & { return item.id; };
  const auto suffixed = [](std::vector<IdentifierAt> ids, std::string_view suffix) {
    for (IdentifierAt &id : ids) {
      id.path += suffix;
    }
    return ids;
  };
  check_duplicate_ids(out, suffixed(ids_of(system.profiles, "profiles", with_id), ".id"));
  check_duplicate_ids(out, suffixed(ids_of(system.accessories, "accessories", with_id), ".id"));
  check_duplicate_ids(out, suffixed(ids_of(system.typologies, "typologies", with_id), ".id"));
  // Rounding defaults are keyed by the display name of their output kind, so two defaults for the
  // same kind are reported as duplicates.
  check_duplicate_ids(out, suffixed(ids_of(system.rounding_defaults, "rounding_defaults",
                                           [](const catalog::SystemRounding &d) {
                                             return calc::output_kind_display(d.output_kind);
                                           }),
                                    ".output_kind"));
  for (std::size_t t = 0; t < system.typologies.size(); ++t) {
    const catalog::Typology &typology = system.typologies[t];
    const std::string base = fmt::format("typologies[{}]", t);
    check_duplicate_ids(out, suffixed(ids_of(typology.roles, base + ".roles", with_id), ".id"));
    check_duplicate_ids(out, suffixed(ids_of(typology.rules, base + ".rules", with_id), ".id"));
    // Each typology checks its names against a copy of the system-wide names. Its inputs and named
    // outputs may not clash with constants, derived values or each other, but they may reuse names
    // from another typology.
    ValueNameMap scope = values;
    for (std::size_t i = 0; i < typology.inputs.size(); ++i) {
      check_value_name(out, scope, typology.inputs[i].name,
                       fmt::format("{}.inputs[{}].name", base, i));
    }
    for (std::size_t r = 0; r < typology.roles.size(); ++r) {
      const auto &outputs = typology.roles[r].outputs;
      for (std::size_t o = 0; o < outputs.size(); ++o) {
        if (outputs[o].name) {
          check_value_name(out, scope, *outputs[o].name,
                           fmt::format("{}.roles[{}].outputs[{}].name", base, r, o));
        }
      }
    }
  }
}

std::vector<Diagnostic> check_names_present(const std::vector<catalog::Typology> &typologies) {
  std::vector<Diagnostic> out;
  for (std::size_t t = 0; t < typologies.size(); ++t) {
    const catalog::Typology &typology = typologies[t];
    // A typology's warning is pushed before the warnings for its roles.
    if (!typology.names) {
      out.push_back(with_detail(
          make_diagnostic(DiagnosticCode::W_NAME_MISSING, fmt::format("typologies[{}].names", t)),
          "id", typology.id));
    }
    for (std::size_t r = 0; r < typology.roles.size(); ++r) {
      if (!typology.roles[r].names) {
        out.push_back(
            with_detail(make_diagnostic(DiagnosticCode::W_NAME_MISSING,
                                        fmt::format("typologies[{}].roles[{}].names", t, r)),
                        "id", typology.roles[r].id));
      }
    }
  }
  return out;
}

} // namespace tobrek::core::validate
