// A finding of the formula language, validation or calculation as the page
// shows it: its code name and its details, with the bounds of a length input
// shown in millimetres.
#pragma once

#include "base/diagnostic.hpp"
#include "catalog/system.hpp"
#include "records/answer.hpp"

namespace tobrek::app::catalogue {

// For E_OUT_OF_RANGE naming a length input of `typology`, the details "min",
// "max" and "value" that read as nanometre fractions become millimetre text.
records::IssueView issue_from_diagnostic(const core::Diagnostic &diagnostic,
                                         const core::catalog::Typology *typology);

} // namespace tobrek::app::catalogue
