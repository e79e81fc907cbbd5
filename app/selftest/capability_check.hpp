// The check that neither capability document grants a permission of the
// shell's file, dialog, shell, HTTP, opener, process, system or clipboard
// families, and that print windows do not take the shell's default set.
#pragma once

#include <span>

#include "selftest/host.hpp"
#include "selftest/records.hpp"

namespace tobrek::app::selftest {

StepOutcome capability_check_step(std::span<const CapabilityDocument> documents);

} // namespace tobrek::app::selftest
