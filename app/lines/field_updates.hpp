// Changing any set of fields of one construction row at once: the operation
// behind every cell and inspector field of the workspace screen. Changing the
// kind, the system or the typology tidies what depends on them (inputs,
// handing), so a row never keeps inputs its typology does not declare.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "lines/edit_ops.hpp"

namespace tobrek::app::lines {

// The first wrong field in the order kind, system, typology, then the other
// names in byte order ends it. One change or none (the no-change rule); the
// caller adds the project header change.
std::expected<EditOutcome, store::AppError> apply_update_fields(const EditContext &ctx,
                                                                std::span<const Construction> rows,
                                                                std::int64_t id,
                                                                const EditFields &fields);

} // namespace tobrek::app::lines
