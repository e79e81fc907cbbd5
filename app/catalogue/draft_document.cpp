/*
 * Applies one draft operation to a draft's JSON text. The text is parsed into a generic value, the
 * operation finds its place by a JSON Pointer and changes it in place, and the result is written
 * in the indented stored form and read again by parse_draft_text. Tokenising, stepping into
 * objects or arrays, and resolving a whole pointer are shared by set, insert, remove and move.
 * Citing a fictional source instead walks the whole document outside "sources". Each operation
 * checks its place before changing anything, so a refused operation leaves the document as it was.
 */
#include "catalogue/draft_document.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "catalogue/findings.hpp"
#include "store/try.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace tobrek::app::catalogue {

namespace json = core::json;
using store::AppError;

namespace {

// The tokens of a pointer that starts with "/", unescaped.
std::vector<std::string> pointer_tokens(std::string_view pointer) {
  std::vector<std::string> tokens;
  std::size_t at = 1;
  while (true) {
    // find gives npos when no slash is left, which min clamps to the end, so the last token runs
    // to the end; a trailing slash yields a final empty token.
    const std::size_t end = std::min(pointer.find('/', at), pointer.size());
    std::string token(pointer.substr(at, end - at));
    // "~1" is undone before "~0", so "~01" becomes "~1" and not "/".
    for (std::size_t p = 0; (p = token.find("~1", p)) != std::string::npos; ++p)
      token.replace(p, 2, "/");
    for (std::size_t p = 0; (p = token.find("~0", p)) != std::string::npos; ++p)
      token.replace(p, 2, "~");
    tokens.push_back(std::move(token));
    if (end == pointer.size())
      return tokens;
    at = end + 1;
  }
}

// An array index token: decimal, no sign, no leading zero but "0" itself,
// below `size`.
std::optional<std::size_t> array_index(std::string_view token, std::size_t size) {
  // An empty token or a leading zero fails, so "01" is refused while "0" passes; "-" fails at the
  // digit check.
  if (token.empty() || (token.size() > 1 && token[0] == '0'))
    return std::nullopt;
  std::size_t index = 0;
  for (const char c : token) {
    if (c < '0' || c > '9')
      return std::nullopt;
    // For size 3 and token "12": 1 passes, then 12 is not below 3 and fails.
    index = index * 10 + static_cast<std::size_t>(c - '0');
    if (index >= size)
      return std::nullopt; // also stops before the number can overflow
  }
  return index;
}

// A scalar, a missing member or a bad index all give null.
json::Value *enter(json::Value &value, std::string_view token) {
  if (auto *object = value.as_object()) {
    auto it = object->find(token);
    return it == object->end() ? nullptr : &it->second;
  }
  if (auto *array = value.as_array()) {
    auto index = array_index(token, array->size());
    return index ? &(*array)[*index] : nullptr;
  }
  return nullptr;
}

// Follows the tokens from the root and stops with null at the first one that does not resolve.
json::Value *resolve(json::Value &document, std::string_view pointer) {
  if (pointer.empty())
    return &document;
  if (pointer[0] != '/')
    return nullptr;
  json::Value *at = &document;
  for (const auto &token : pointer_tokens(pointer)) {
    at = enter(*at, token);
    if (at == nullptr)
      return nullptr;
  }
  return at;
}

// Insert, remove and move all find their array here, so each reports E_DRAFT_PATH for a missing
// place or one that is not an array.
std::expected<json::Array *, AppError> draft_array_at(json::Value &document,
                                                      std::string_view pointer) {
  json::Value *at = resolve(document, pointer);
  if (at == nullptr || at->as_array() == nullptr)
    return std::unexpected(draft_path_error(pointer));
  return at->as_array();
}

// The empty pointer is refused here, so no operation can replace the whole document even though
// resolve accepts it.
std::optional<AppError> check_pointer_form(std::string_view pointer) {
  if (pointer.empty() || pointer.size() > max_pointer_bytes || pointer[0] != '/')
    return draft_path_error(pointer);
  return std::nullopt;
}

// Measures compact output, so indentation does not count; a value of exactly the limit passes.
std::optional<AppError> check_value_size(std::string_view pointer, const json::Value &value) {
  if (json::write_compact(value).size() <= max_draft_value_bytes)
    return std::nullopt;
  auto error = store::error_with_param(store::coded_error(store::ErrorCode::E_TEXT_TOO_LONG),
                                       "field", pointer);
  return store::error_with_value(std::move(error), "limit", std::to_string(max_draft_value_bytes));
}

std::expected<void, AppError> apply_set(json::Value &document, const records::draft_op::Set &op) {
  if (json::Value *at = resolve(document, op.pointer)) {
    *at = op.value;
    return {};
  }
  // Not there: a new member of an existing object, never a new element.
  const std::size_t slash = op.pointer.rfind('/');
  // The pointer was checked to start with a slash, so rfind finds one; the part before it names
  // the parent, e.g. "/o/new" gives "/o". A missing array element fails because its parent is not
  // an object.
  json::Value *parent = resolve(document, std::string_view(op.pointer).substr(0, slash));
  if (parent == nullptr || parent->as_object() == nullptr)
    return std::unexpected(draft_path_error(op.pointer));
  // Tokenising the last segment from its slash unescapes it, so "/o/a~1b" adds the member "a/b".
  const std::string member = pointer_tokens(std::string_view(op.pointer).substr(slash)).front();
  parent->as_object()->insert_or_assign(member, op.value);
  return {};
}

std::expected<void, AppError> apply_cite(json::Value &document,
                                         const records::draft_op::CiteFictional &op) {
  // Formatting the index into a pointer lets an out-of-range index simply fail to resolve.
  const std::string pointer = fmt::format("/sources/{}", op.document_index);
  const json::Value *source = resolve(document, pointer);
  const json::Value *kind = source ? source->find("kind") : nullptr;
  // Only a source whose kind is the string "document" may be cited; anything else is E_DRAFT_PATH
  // at that source's pointer.
  if (kind == nullptr || kind->as_string() == nullptr || *kind->as_string() != "document")
    return std::unexpected(draft_path_error(pointer));
  const json::Value copy = *source;
  // The sources array is skipped, so markers listed among the sources stay; a non-object document
  // and a walk that replaces nothing still succeed.
  if (auto *object = document.as_object()) {
    for (auto &[name, member] : *object)
      if (name != "sources")
        cite_fictional_walk(member, copy);
  }
  return {};
}

// {"kind":"fictional","note":"x"} has two members and so is no marker.
bool is_fictional_marker(const json::Value &value) {
  const auto *object = value.as_object();
  if (object == nullptr || object->size() != 1)
    return false;
  const json::Value *kind = value.find("kind");
  return kind != nullptr && kind->as_string() != nullptr && *kind->as_string() == "fictional";
}

} // namespace

std::expected<json::Value, AppError> parse_stored_json(std::string_view text) {
  auto value = json::parse_json(text);
  if (!value)
    return std::unexpected(
        AppError::other(fmt::format("stored catalogue unreadable: {}", value.error().message())));
  return std::move(*value);
}

std::string write_draft_json(const json::Value &document) { return json::write_indented(document); }

std::string_view draft_op_label(const DraftOp &op) {
  static constexpr std::string_view labels[] = {"catalogue_set", "catalogue_insert",
                                                "catalogue_remove", "catalogue_move",
                                                "catalogue_cite_fictional"};
  // The labels follow the order of the DraftOp alternatives, which index() selects; a new
  // alternative needs a new entry here.
  return labels[op.index()];
}

std::string draft_op_path(const DraftOp &op) {
  return std::visit(
      [](const auto &o) -> std::string {
        // Alternatives without a pointer member, such as CiteFictional, report "/sources".
        if constexpr (requires { o.pointer; })
          return o.pointer;
        else
          return "/sources";
      },
      op);
}

AppError draft_path_error(std::string_view pointer) {
  // The pointer is cut to max_pointer_bytes characters, so a 300-byte pointer reports its first
  // 256.
  return store::error_with_param(store::coded_error(store::ErrorCode::E_DRAFT_PATH), "path",
                                 core::first_scalars(pointer, max_pointer_bytes));
}

const json::Value *resolve_pointer(const json::Value &document, std::string_view pointer) {
  // resolve never writes through what it walks, so the const_cast lets both entry points share one
  // walk.
  return resolve(const_cast<json::Value &>(document), pointer);
}

// An object is first tested as a whole marker and replaced, otherwise its members are searched, so
// a marker's contents are never entered. Citing source 1 in the test's document returns 2.
std::size_t cite_fictional_walk(json::Value &value, const json::Value &source) {
  if (auto *array = value.as_array()) {
    std::size_t count = 0;
    for (auto &item : *array)
      count += cite_fictional_walk(item, source);
    return count;
  }
  if (is_fictional_marker(value)) {
    value = source;
    return 1;
  }
  if (auto *object = value.as_object()) {
    std::size_t count = 0;
    for (auto &[name, member] : *object)
      count += cite_fictional_walk(member, source);
    return count;
  }
  return 0;
}

std::expected<void, AppError> apply_to_document(json::Value &document, const DraftOp &op) {
  namespace d = records::draft_op;
  // Citing is handled first because it has no pointer to check.
  if (const auto *cite = std::get_if<d::CiteFictional>(&op))
    return apply_cite(document, *cite);
  const std::string pointer = draft_op_path(op);
  // Form comes before value size and size before the place, so an oversized value at a missing
  // place reports E_TEXT_TOO_LONG.
  if (auto bad = check_pointer_form(pointer))
    return std::unexpected(std::move(*bad));
  if (const auto *set = std::get_if<d::Set>(&op)) {
    if (auto bad = check_value_size(pointer, set->value))
      return std::unexpected(std::move(*bad));
    return apply_set(document, *set);
  }
  if (const auto *insert = std::get_if<d::Insert>(&op)) {
    if (auto bad = check_value_size(pointer, insert->value))
      return std::unexpected(std::move(*bad));
    auto array = draft_array_at(document, pointer);
    // An index equal to the length appends; only one beyond it fails.
    if (!array || insert->index > (*array)->size())
      return std::unexpected(draft_path_error(pointer));
    (*array)->insert((*array)->begin() + static_cast<std::ptrdiff_t>(insert->index), insert->value);
    return {};
  }
  if (const auto *remove = std::get_if<d::Remove>(&op)) {
    auto array = draft_array_at(document, pointer);
    // Remove needs an existing element, so the index must be below the length.
    if (!array || remove->index >= (*array)->size())
      return std::unexpected(draft_path_error(pointer));
    (*array)->erase((*array)->begin() + static_cast<std::ptrdiff_t>(remove->index));
    return {};
  }
  const auto &move = std::get<d::Move>(op);
  auto array = draft_array_at(document, pointer);
  // Both indices must name existing elements. The element is taken out, then inserted at `to` in
  // the shortened array: moving 0 to 2 in [1,2,3] gives [2,3] then [2,3,1].
  if (!array || move.from >= (*array)->size() || move.to >= (*array)->size())
    return std::unexpected(draft_path_error(pointer));
  json::Array &items = **array;
  json::Value taken = std::move(items[move.from]);
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(move.from));
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(move.to), std::move(taken));
  return {};
}

// Any failure returns before a text is produced, and the returned system is what the returned text
// reads as.
std::expected<EditedDraft, AppError> edit_draft_text(std::string_view stored, const DraftOp &op) {
  auto document = parse_stored_json(stored);
  TOBREK_TRY(document);
  TOBREK_TRY(apply_to_document(*document, op));
  std::string text = write_draft_json(*document);
  // The operation's path goes to the reader so its refusal is reported at the place of the change.
  auto system = parse_draft_text(text, draft_op_path(op));
  TOBREK_TRY(system);
  return EditedDraft{std::move(text), std::move(*system)};
}

} // namespace tobrek::app::catalogue
