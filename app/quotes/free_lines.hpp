// What a project's quote carries besides its constructions: its free lines
// (work, materials or costs the cutting plan does not produce) and its
// quote options (variant label, discount, the two print switches). The
// commands that list and change them, and the store operations the
// computation and the variant copy read and copy them with.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "costing/job_cost.hpp"
#include "records/answer.hpp"
#include "records/args.hpp"
#include "store/error.hpp"
#include "store/lang.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::quotes {

using costing::ProjectLine;
using records::Amount;

// The `fields` of a line save, as typed; the numbers in the request's
// language.
struct LineFields {
  std::optional<std::int64_t> item_id;
  std::string label;
  std::string quantity;
  std::string unit;
  std::optional<std::string> unit_price;
  std::optional<std::string> unit_cost;
  bool internal = false;
  bool operator==(const LineFields &) const = default;
};
// An object (other names ignored) or an array of exactly the seven values.
records::Status read_line_fields(records::Reader &r, LineFields &out);

// The `options` of a project: a discount that cannot be negative; a switch
// left out or null is unset.
struct Options {
  std::optional<std::string> variant;
  std::uint64_t discount_bp = 0;
  std::optional<bool> show_drawing;
  std::optional<bool> show_components;
  bool operator==(const Options &) const = default;
};
records::Status read_devis_options(records::Reader &r, Options &out);

// A project's stored quote options.
struct ProjectDevis {
  std::int64_t project_id = 0;
  std::optional<std::string> variant;
  std::int64_t discount_bp = 0;
  std::optional<bool> show_drawing;
  std::optional<bool> show_components;
  bool operator==(const ProjectDevis &) const = default;
};

struct LineView {
  std::int64_t id = 0;
  std::optional<std::int64_t> item_id;
  std::string label;
  std::string quantity;
  std::string unit;
  std::optional<Amount> unit_price;
  std::optional<std::string> unit_price_plain;
  std::optional<Amount> unit_cost;
  std::optional<std::string> unit_cost_plain;
  bool internal = false;
  bool operator==(const LineView &) const = default;
};
template <class W> void write_json(W &w, const LineView &view);

std::expected<std::optional<ProjectDevis>, store::AppError>
load_project_devis(store::Connection &conn, std::int64_t project_id);
std::expected<void, store::AppError> upsert_project_devis(store::Connection &conn,
                                                          const ProjectDevis &options);
// Writes the line (its id ignored) with both times at `now`; its new id.
std::expected<std::int64_t, store::AppError>
insert_project_line(store::Connection &conn, const ProjectLine &line, std::string_view now);

// The project's free lines in their order; E_NOT_FOUND {id} without the
// project.
std::expected<std::vector<LineView>, store::AppError>
list_project_lines(store::Connection &conn, std::int64_t project_id, store::Lang lang);

// Checks the fields in order (label, quantity, unit, price, cost, article,
// line) and inserts a new last line (`id` none) or rewrites line `id` of the
// project, in one immediate transaction; the list after.
std::expected<std::vector<LineView>, store::AppError>
save_project_line(store::Connection &conn, std::int64_t project_id, std::optional<std::int64_t> id,
                  const LineFields &fields, store::Lang lang, std::string_view now);

std::expected<std::vector<LineView>, store::AppError> delete_project_line(store::Connection &conn,
                                                                          std::int64_t project_id,
                                                                          std::int64_t id,
                                                                          store::Lang lang);

// Replaces the project's four options at once. The discount and the
// variant's length are refused before the database is read.
std::expected<void, store::AppError>
set_devis_options(store::Connection &conn, std::int64_t project_id, const Options &options);

} // namespace tobrek::app::quotes
