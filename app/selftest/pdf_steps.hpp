// The printing steps: the print test page printed to one PDF file whose
// content is checked, and two prints at the same time, each of whose files
// must be a PDF of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "selftest/host.hpp"
#include "selftest/records.hpp"

namespace tobrek::app::selftest {

// The print test page of the program's page.
inline constexpr std::string_view print_test_page = "index.html#/print";

// A file that begins with "%PDF" and is longer than 1000 bytes.
bool valid_pdf(std::string_view bytes);

StepOutcome pdf_export_step(Host &host, const std::filesystem::path &folder);
StepOutcome pdf_concurrent_step(Host &host, const std::filesystem::path &folder);

} // namespace tobrek::app::selftest
