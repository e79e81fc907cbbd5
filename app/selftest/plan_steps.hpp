// The steps that plan and print a project as the cutting and documents
// screens do: the order sheet optimised, its stored plan read back and
// released, the workshop pack built twice alike, printed to PDF in the three
// languages with their page counts, and its lists written as CSV files.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/records.hpp"
#include "selftest/host.hpp"
#include "selftest/records.hpp"
#include "store/lang.hpp"
#include "json/value.hpp"

namespace tobrek::app::selftest {

// The five documents of the pack, in the pack's order.
inline constexpr std::array<std::string_view, 5> pack_document_names = {
    "cut_list", "bars", "glass", "accessories", "constructions"};

// The pack of the project's plan in English, all five documents, as a JSON
// value.
std::expected<core::json::Value, AppError> selftest_pack_roundtrip(const WorkspaceClient &ws,
                                                                   std::int64_t project);
// The pack with its print time set to null: what two builds of one plan
// must agree on.
core::json::Value clear_printed_at(core::json::Value pack);

// The pack printed to a PDF file in the exports folder and registered, as
// the pack export command does.
std::expected<documents::ExportRow, AppError>
export_pack_pdf(Host &host, const WorkspaceClient &ws, store::Db &db,
                const std::filesystem::path &exports, std::int64_t project,
                const std::vector<std::string> &documents, const std::string &language);

// One CSV file per list, registered, as the CSV export command does.
std::expected<std::vector<documents::ExportRow>, AppError>
export_csv_lists(const std::vector<std::string> &lists, const WorkspaceClient &ws, store::Db &db,
                 const std::filesystem::path &exports, std::int64_t project, store::Lang lang);

// The pages of a complete PDF file (one that begins "%PDF-" and ends with
// "%%EOF" but for white space), else E_PRINT_FAILED {reason}.
std::expected<std::size_t, AppError> complete_pdf_pages(std::string_view bytes);

// A CSV file as the export must write it: UTF-8 with its byte-order mark,
// every line ended by CR LF, and a cut list with at least one data line.
std::expected<void, AppError> check_csv_export(const documents::ExportRow &row);

// One file written for each list asked, else "{files} files for {lists} lists".
std::expected<void, AppError> check_csv_file_count(std::size_t files, std::size_t lists);

// The plan step, and the project it planned when it passed.
struct PlanRoundtrip {
  StepOutcome outcome;
  std::optional<std::int64_t> project;
};
PlanRoundtrip plan_roundtrip_step(const WorkspaceClient &ws);

// A language of the pack's print and the pages it must take.
struct PackPages {
  std::string language;
  std::size_t pages = 0;
};
extern const std::vector<PackPages> pack_pages;

StepOutcome pdf_pack_step(Host &host, const WorkspaceClient &ws,
                          const std::filesystem::path &folder, std::int64_t project,
                          const std::vector<PackPages> &cases = pack_pages);
StepOutcome csv_export_step(Host &host, const WorkspaceClient &ws,
                            const std::filesystem::path &folder, std::int64_t project);

} // namespace tobrek::app::selftest
