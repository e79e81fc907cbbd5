// The price import on the workspace thread: what a supplier's price list
// would change (the plan), its preview, its apply in one transaction that
// records every replaced price, and its revert, which puts back only the
// prices still as the import wrote them.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pricing/import_source.hpp"
#include "pricing/items.hpp"
#include "records/arguments.hpp"
#include "store/error.hpp"
#include "store/lang.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::pricing {

using records::Mapping;

struct ImportCounts {
  std::uint64_t updated = 0;
  std::uint64_t unchanged = 0;
  std::uint64_t created = 0; // "new"
  std::uint64_t refused = 0;
  std::uint64_t skipped = 0;
  bool operator==(const ImportCounts &) const = default;
};

// A data row left out of the import, with the coded reason.
struct ImportRefusal {
  std::uint64_t row = 0; // from 1, in the whole source
  std::string code;
  std::map<std::string, std::string> params;
  bool operator==(const ImportRefusal &) const = default;
};

struct PlannedChange {
  bool new_item = false;
  std::int64_t item = 0; // the article's id, or its place in new_articles
  std::optional<std::int64_t> finish_id;
  std::optional<std::int64_t> before;
  std::int64_t after = 0;
  std::string code;
  std::optional<std::string> rounded_from;
  std::uint64_t row = 0;
  bool operator==(const PlannedChange &) const = default;
};

struct ImportPlan {
  std::vector<ImportRefusal> refusals;
  std::vector<PlannedChange> changes;
  std::vector<ValidItem> new_articles;
  ImportCounts counts;
};

struct ImportChangeView {
  std::uint64_t row = 0;
  std::string code;
  std::optional<std::int64_t> finish_id;
  std::optional<std::string> old_amount;
  std::string new_amount;
  std::int64_t new_centimes = 0;
  bool new_item = false;
  std::optional<std::string> rounded_from;
  bool operator==(const ImportChangeView &) const = default;
};

struct ImportPreview {
  std::string digest; // left empty here; the command puts the import digest
  ImportCounts counts;
  std::vector<ImportChangeView> changes;
  std::vector<ImportRefusal> refusals;
};

struct ImportDone {
  std::int64_t import_id = 0;
  ImportCounts counts;
  std::vector<ImportRefusal> refusals;
};

// A price the revert left alone because it changed since the import.
struct SkippedRow {
  std::string code;
  std::optional<std::int64_t> finish_id;
  std::string expected;
  std::optional<std::string> current;
  bool operator==(const SkippedRow &) const = default;
};

struct RevertDone {
  std::uint64_t restored = 0;
  std::uint64_t removed_items = 0;
  std::vector<SkippedRow> skipped;
};

// The mapping's one stored text: compact JSON of its nine members in their
// declared order, which the import digest also covers.
std::string write_import_mapping(const Mapping &mapping);
// "import_mapping:" and the trimmed supplier.
std::string import_mapping_key(std::string_view supplier);

// What the import would do. Reads only; the mapping's faults and database
// failures end it, a row's faults refuse that row.
std::expected<ImportPlan, store::AppError> plan_import_changes(store::Connection &conn,
                                                               const Rows &rows,
                                                               const Mapping &mapping,
                                                               store::Lang lang);

std::expected<ImportPreview, store::AppError>
preview_import(store::Connection &conn, const Rows &rows, const Mapping &mapping, store::Lang lang);

// Plans again and writes the plan, the record of every change and the
// supplier's mapping in one transaction.
std::expected<ImportDone, store::AppError> apply_import(store::Connection &conn, const Rows &rows,
                                                        const Mapping &mapping,
                                                        std::string_view file_name,
                                                        store::Lang lang, std::string_view time);

// Puts back what the import replaced where the price is still its own, and
// deletes the articles it created that are left without a price and unused.
std::expected<RevertDone, store::AppError> revert_import(store::Connection &conn,
                                                         std::int64_t import_id, store::Lang lang,
                                                         std::string_view time);

template <class W> void write_json(W &w, const ImportCounts &counts);
template <class W> void write_json(W &w, const ImportRefusal &refusal);
template <class W> void write_json(W &w, const ImportChangeView &change);
template <class W> void write_json(W &w, const ImportPreview &preview);
template <class W> void write_json(W &w, const ImportDone &done);
template <class W> void write_json(W &w, const SkippedRow &row);
template <class W> void write_json(W &w, const RevertDone &done);

} // namespace tobrek::app::pricing
