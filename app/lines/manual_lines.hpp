// The typed-in lines of a manual construction: adding, changing, deleting
// and moving one line as an edit (decided in memory like every edit), the
// checks of a line's fields, and the list of a construction's lines as the
// workspace screen shows it.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "lines/edit_ops.hpp"
#include "lines/records.hpp"

namespace tobrek::app::lines {

inline constexpr std::size_t max_manual_lines = 500;

// The line operation on the construction `construction_id`, with the
// construction's lines in ctx.lines. No focus; the caller adds the project
// header change when there is a change.
std::expected<EditOutcome, store::AppError> apply_manual_line_op(const EditContext &ctx,
                                                                 std::span<const Construction> rows,
                                                                 std::int64_t construction_id,
                                                                 const LineOp &op);

// The line with the fields applied in ascending byte order of their names,
// or the first error.
std::expected<ManualLine, store::AppError> validate_manual_line(ManualLine line,
                                                                const EditFields &fields);

std::vector<ManualLineView> build_manual_line_views(const Construction &construction,
                                                    std::span<const ManualLine> lines,
                                                    const LineItems &articles);

// The handler of ws_manual_lines: reads the database directly.
std::expected<std::vector<ManualLineView>, store::AppError>
list_manual_lines(store::Connection &conn, std::int64_t construction_id);

} // namespace tobrek::app::lines
