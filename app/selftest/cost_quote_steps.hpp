// The money side of a job checked against fixed expectations: the cost view
// of a small priced and optimised project against amounts worked out by
// hand, and a quote previewed, issued, listed and read back in two
// languages with its issued total equal to the preview's.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "selftest/host.hpp"
#include "selftest/records.hpp"
#include "json/value.hpp"

namespace tobrek::app::selftest {

// A customer and a project "selftest " + word holding one fixed window of
// 1000 by 1000 mm, every article priced 1.00 and the plan optimised; the
// project's id.
std::expected<std::int64_t, AppError> selftest_priced_project(const WorkspaceClient &ws,
                                                              std::string_view word);

// The issued quote whose id `id` holds, read back in `lang` ("en" or "fr")
// through its stored body's check.
std::expected<core::json::Value, AppError> selftest_devis_print_data(const WorkspaceClient &ws,
                                                                     const core::json::Value &id,
                                                                     std::string_view lang);

StepOutcome cost_fixture_step(const WorkspaceClient &ws);
StepOutcome devis_roundtrip_step(const WorkspaceClient &ws);

} // namespace tobrek::app::selftest
