// One row of the register of exported documents as the page receives it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/answer.hpp"

namespace tobrek::app::documents {

struct ExportRow {
  std::int64_t id = 0;
  std::int64_t project_id = 0;
  std::string project_name;
  std::string customer_name;
  std::int64_t plan_id = 0;
  // The stored list cut at every ","; an empty list is one empty name.
  std::vector<std::string> documents;
  std::string language;
  std::string path;
  std::string created_at;
  // No regular file at `path` when the row was read.
  bool missing = false;
  bool operator==(const ExportRow &) const = default;
};

// The ten members in this order, every one always present.
template <class W> void write_json(W &w, const ExportRow &row);

} // namespace tobrek::app::documents
