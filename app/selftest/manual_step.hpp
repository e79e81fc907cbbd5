// The manual construction step: three articles added on the spot, a
// construction typed in by hand with five lines of them, ready, planned into
// one new bar, released, and named with its lines in the workshop pack.
#pragma once

#include <cstdint>
#include <string_view>

#include "selftest/host.hpp"
#include "selftest/records.hpp"
#include "json/value.hpp"

namespace tobrek::app::selftest {

// Adds an article of supplier "Acme" named after its code, read as the
// quick-add command reads it; the new article's id.
std::expected<std::int64_t, AppError> selftest_quick_add(const WorkspaceClient &ws,
                                                         std::string_view kind,
                                                         std::string_view code,
                                                         const core::json::Value &bar_lengths);

StepOutcome manual_pack_step(const WorkspaceClient &ws);

} // namespace tobrek::app::selftest
