// The one entry of catalogue validation: list limits, static checks, output
// references, dynamic checks over sample points and rule-field resolution,
// in that order, stopping after the first phase that leaves a blocking
// finding. A catalogue that passes comes back compiled and hashed, ready for
// line calculation; one that does not comes back as its sorted findings.
#pragma once

#include <expected>

#include "base/cancel.hpp"
#include "catalog/system.hpp"
#include "validate/context.hpp"

namespace tobrek::core::validate {

// Takes the system over. Only the dynamic checks read `cancel`; when it is
// set the findings hold E_CANCELLED alone. A refusal always holds at least
// one blocking finding.
std::expected<ValidatedSystem, Findings> validate_system(catalog::System system,
                                                         const CancelFlag &cancel);

} // namespace tobrek::core::validate
