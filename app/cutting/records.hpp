// The answer and argument records of the cutting settings and the offcut
// stock, as the page sends and receives them. Plain values: the cutting
// handlers fill them, the answer writer turns them into JSON (write_json, see
// records/answer.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/answer.hpp"
#include "records/args.hpp"

namespace tobrek::app::cutting {

// The four settings as stored (null when not set), whether all are set, and
// the snake_case keys of those that are not, in setting order.
struct CuttingSettingsView {
  std::optional<std::string> kerf;
  std::optional<std::string> start_trim;
  std::optional<std::string> end_trim;
  std::optional<std::string> min_offcut;
  bool ready = false;
  std::vector<std::string> missing;
  bool operator==(const CuttingSettingsView &) const = default;
};

// The four texts as typed; an empty one clears its setting.
struct CuttingSettingsInput {
  std::string kerf;
  std::string start_trim;
  std::string end_trim;
  std::string min_offcut;
  bool operator==(const CuttingSettingsInput &) const = default;
};

// An object with the four required string members (others ignored), or an
// array of exactly four strings in the order kerf, startTrim, endTrim,
// minOffcut.
records::Status read_cutting_settings_input(records::Reader &r, CuttingSettingsInput &out);

// One offcut of the stock as the page lists it.
struct OffcutView {
  std::int64_t id = 0;
  std::string code;
  std::string system_id;
  std::optional<std::int64_t> item_id;
  std::optional<std::string> article_code;
  std::optional<std::string> article_name;
  std::string colour;
  std::string length_nm; // decimal text
  std::string length_mm; // exact millimetre text
  std::string status;
  std::optional<std::int64_t> source_plan_id;
  std::optional<std::int64_t> used_by_plan_id;
  bool operator==(const OffcutView &) const = default;
};

// A profile article with its bar lengths in millimetres, stored order.
struct StockProfile {
  std::int64_t id = 0;
  std::string code;
  std::string name;
  std::vector<std::string> bar_lengths_mm;
  bool operator==(const StockProfile &) const = default;
};

template <class W> void write_json(W &w, const CuttingSettingsView &view);
template <class W> void write_json(W &w, const OffcutView &view);
template <class W> void write_json(W &w, const StockProfile &profile);

} // namespace tobrek::app::cutting
