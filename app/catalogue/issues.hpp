// A finding of the formula language, validation or calculation as the page
// shows it: its code name and its details, with the bounds of a length input
// shown in millimetres.
#pragma once

#include <optional>

#include "base/diagnostic.hpp"
#include "catalog/system.hpp"
#include "records/answer.hpp"

namespace tobrek::app::catalogue {

// {start, end} of a finding's place in its formula, or null.
template <class W> void put_span(W &w, const std::optional<core::Span> &span) {
  if (span)
    w.begin_object().key("start").number(span->start).key("end").number(span->end).end_object();
  else
    w.null();
}

// For E_OUT_OF_RANGE naming a length input of `typology`, the details "min",
// "max" and "value" that read as nanometre fractions become millimetre text.
records::IssueView issue_from_diagnostic(const core::Diagnostic &diagnostic,
                                         const core::catalog::Typology *typology);

} // namespace tobrek::app::catalogue
