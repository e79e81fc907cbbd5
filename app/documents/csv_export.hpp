// The CSV export of a project's lists: one file per list in the exports
// folder, named like the printed documents, each registered. An export that
// fails part-way takes back the files and rows it has already made, so a
// failure always means that nothing of it was written.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "costing/records.hpp"
#include "documents/pack_view.hpp"
#include "documents/records.hpp"
#include "store/clock.hpp"
#include "store/db.hpp"
#include "store/error.hpp"
#include "store/lang.hpp"

namespace tobrek::app::documents {

// The lists a CSV export may name, in their fixed order: three of the pack,
// then the supplier order list.
inline constexpr std::string_view csv_list_names[] = {"cut_list", "glass", "accessories", "order"};
inline constexpr std::string_view csv_order_list = "order";

// E_UNKNOWN_FIELD {field: "lists"} for an empty list, a name twice or a
// name that is not a list.
std::expected<void, store::AppError> check_csv_lists(const std::vector<std::string> &lists);

// The pack documents the lists need, in the pack's order.
std::vector<std::string> csv_pack_documents(const std::vector<std::string> &lists);
bool csv_wants_order(const std::vector<std::string> &lists);

// What a CSV export writes with: the register, the folder, the clock.
struct CsvTarget {
  store::Db &db;
  std::filesystem::path exports;
  const store::Clock &clock;
};

// What the lists are written from: the pack when a pack list is asked, the
// order document (with prices) when the order list is.
struct CsvSources {
  const PackView *pack = nullptr;
  const costing::OrderDoc *order = nullptr;
};

// Writes and registers one file per list, in the order of `lists`, all
// with one stamp; answers the rows in that order. On a failure, the files
// and rows already made are removed and the error is the answer.
std::expected<std::vector<ExportRow>, store::AppError>
write_csv_exports(const CsvTarget &target, std::int64_t project, const CsvSources &sources,
                  const std::vector<std::string> &lists, store::Lang lang);

// The local moment as "%Y%m%d-%H%M%S-%3f" and as "%Y-%m-%d %H:%M".
struct ExportStamp {
  std::string file;
  std::string created_at;
};
ExportStamp export_stamp(const store::Clock &clock);

// Replaces the reserved file's content; on failure the file is deleted.
std::expected<void, store::AppError> write_reserved_file(const std::filesystem::path &path,
                                                         std::string_view bytes);

} // namespace tobrek::app::documents
