// Whether one formula text would be accepted where it is being typed: a
// derived value's formula, a rule's quantity formula or a rule's condition,
// parsed and checked for dimensions against the names visible there,
// without changing or validating the rest of the document.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.hpp"
#include "catalog/system.hpp"
#include "records/answer.hpp"
#include "rules/check.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::catalogue {

struct FormulaFinding {
  records::IssueView issue;
  std::optional<core::Span> span;
  bool operator==(const FormulaFinding &) const = default;
};
// {code, params, span}.
template <class W> void write_json(W &w, const FormulaFinding &finding);

// The constants whose values read (a later one of the same id replacing an
// earlier), then the non-boolean derived values but `excluded`.
core::rules::Scope build_formula_scope(const core::catalog::System &system,
                                       std::optional<std::string_view> excluded);

// `field` is "derived:" + id, "formula:" + rule id or "condition:" + rule
// id (of `typology`). None or one finding; E_TEXT_TOO_LONG, E_NOT_FOUND,
// E_INTERNAL, E_UNKNOWN_FIELD or a database error for a check that cannot
// be made.
std::expected<std::vector<FormulaFinding>, store::AppError>
check_catalogue_formula(store::Connection &conn, const core::catalog::System &example,
                        std::string_view system_id, std::string_view typology,
                        std::string_view field, std::string_view text);

} // namespace tobrek::app::catalogue
