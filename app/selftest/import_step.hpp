// The price import driven end to end: two price lists written by the step
// (a workbook and a semicolon-separated text) are read by the import's own
// file reader, previewed, applied, checked among the articles and reverted,
// each leaving no article of its supplier behind.
#pragma once

#include <filesystem>
#include <string_view>

#include "selftest/host.hpp"
#include "selftest/records.hpp"
#include "json/value.hpp"

namespace tobrek::app::selftest {

// The two price lists, as the step writes them.
extern const std::string_view price_workbook_fixture;
extern const std::string_view price_text_fixture;

// The articles of the supplier "Acme", as items_list answers them.
std::expected<core::json::Value, AppError> selftest_list_items(const WorkspaceClient &ws);

// The step's body on the self-test folder `folder`; the price lists are
// written into its folder "import-fixtures".
StepOutcome selftest_import_fixture(const std::filesystem::path &folder, const WorkspaceClient &ws);

} // namespace tobrek::app::selftest
