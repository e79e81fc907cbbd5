#include "validate/names.hpp"

#include "rules/expr.hpp"
#include "validate/text_rules.hpp"

#include <algorithm>
#include <set>

namespace tobrek::core::validate {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool well_formed(std::string_view name) {
  if (name.empty() || !(is_ascii_letter(name[0]) || name[0] == '_')) {
    return false;
  }
  return std::all_of(name.begin() + 1, name.end(),
                     [](char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; });
}

bool is_reserved(std::string_view name) {
  return std::find(rules::reserved_words.begin(), rules::reserved_words.end(), name) !=
         rules::reserved_words.end();
}

} // namespace

void check_identifier(std::vector<Diagnostic> &out, std::string_view name, std::string_view path) {
  if (!well_formed(name)) {
    out.push_back(
        with_detail(make_diagnostic(DiagnosticCode::E_INVALID_CHARACTER, std::string(path)), "name",
                    first_scalars(name, max_identifier_length)));
    return;
  }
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
  if (is_reserved(ascii_lower(name))) {
    out.push_back(with_detail(make_diagnostic(DiagnosticCode::E_CONFUSABLE_NAME, std::string(path)),
                              "name", name));
  }
}

void check_unique_name(std::vector<Diagnostic> &out, ValueNameMap &names, std::string_view name,
                       std::string_view path) {
  std::string key = ascii_lower(name);
  const auto found = names.find(key);
  if (found == names.end()) {
    names.emplace(std::move(key), std::string(name));
    return;
  }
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
  std::set<std::string_view> seen;
  for (const IdentifierAt &item : items) {
    if (!seen.insert(item.id).second) {
      out.push_back(
          with_detail(make_diagnostic(DiagnosticCode::E_DUPLICATE_ID, item.path), "name", item.id));
    }
  }
}

} // namespace tobrek::core::validate
