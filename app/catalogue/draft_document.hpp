// What one draft operation does to a draft's text, apart from the database:
// the stored text read as a generic JSON value, the operation applied at its
// JSON Pointer, the value written back in the one stored form, and that text
// read again with the strict catalogue reader. A text this refuses is never
// stored, so a stored draft always reads.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "catalog/system.hpp"
#include "records/arguments.hpp"
#include "store/error.hpp"
#include "json/value.hpp"

namespace tobrek::app::catalogue {

using records::DraftOp;

// Largest value a "set" or "insert" may carry, as compact JSON bytes.
inline constexpr std::size_t max_draft_value_bytes = 262'144;
// Longest pointer, in bytes; also the characters an error's path keeps.
inline constexpr std::size_t max_pointer_bytes = 256;

// The stored text as a generic value, or Other "stored catalogue
// unreadable: " and the reader's message.
std::expected<core::json::Value, store::AppError> parse_stored_json(std::string_view text);

// The form every draft is stored in: two-space indentation, members of
// every object in ascending byte order of their keys.
std::string write_draft_json(const core::json::Value &document);

// "catalogue_set", "catalogue_insert", … : what the history calls the change.
std::string_view draft_op_label(const DraftOp &op);
// Where an invalid result is reported: the pointer, or "/sources".
std::string draft_op_path(const DraftOp &op);
// E_DRAFT_PATH {path: the first 256 characters of the pointer}.
store::AppError draft_path_error(std::string_view pointer);

// The value a JSON Pointer names, or null when it does not resolve.
const core::json::Value *resolve_pointer(const core::json::Value &document,
                                         std::string_view pointer);

// Replaces every object that is exactly {"kind": "fictional"} inside `value`
// by a copy of `source`; the number replaced.
std::size_t cite_fictional_walk(core::json::Value &value, const core::json::Value &source);

// Applies the operation to the working document: E_DRAFT_PATH for a
// malformed pointer, a missing place or one of the wrong kind, an index out
// of range or a cited source that is not a document; E_TEXT_TOO_LONG {field:
// the pointer, limit} for a value over the limit, checked before the place.
std::expected<void, store::AppError> apply_to_document(core::json::Value &document,
                                                       const DraftOp &op);

struct EditedDraft {
  std::string text; // the new stored text
  core::catalog::System system;
};

// The stored text read, changed by the operation, written and read strictly
// (E_DRAFT_INVALID {path, codes} when the reader refuses the result).
std::expected<EditedDraft, store::AppError> edit_draft_text(std::string_view stored,
                                                            const DraftOp &op);

} // namespace tobrek::app::catalogue
