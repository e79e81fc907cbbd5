// The error value of every application operation (AppError), the fixed list of
// application error codes and the small builders handlers use to make them.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "base/diagnostic.hpp"
#include "base/enum_names.hpp"

namespace tobrek::app::store {

// The database engine's error: its result code and its own message.
struct DbError {
  int code = 0;
  std::string message;
  bool operator==(const DbError &) const = default;
};

// An operating-system error of a file or folder operation.
struct IoError {
  int code = 0;
  std::string message;
  bool operator==(const IoError &) const = default;
};

// A condition without a code of its own, shown as it is and never translated.
struct OtherError {
  std::string message;
  bool operator==(const OtherError &) const = default;
};

// A coded error: the page translates the code and interpolates the params.
// std::map on std::string keeps the names in byte order, as the page expects.
struct IssueError {
  std::string code;
  std::map<std::string, std::string> params;
  bool operator==(const IssueError &) const = default;
};

enum class AppErrorKind { Db, Io, Other, Issue };

struct AppError {
  std::variant<DbError, IoError, OtherError, IssueError> value;

  static AppError db(int code, std::string message) {
    return AppError{DbError{code, std::move(message)}};
  }
  static AppError io(std::error_code ec) { return AppError{IoError{ec.value(), ec.message()}}; }
  static AppError io(int code, std::string message) {
    return AppError{IoError{code, std::move(message)}};
  }
  static AppError other(std::string message) { return AppError{OtherError{std::move(message)}}; }

  AppErrorKind kind() const { return static_cast<AppErrorKind>(value.index()); }
  const IssueError *issue() const { return std::get_if<IssueError>(&value); }
  const DbError *db_error() const { return std::get_if<DbError>(&value); }
  bool operator==(const AppError &) const = default;
};

// The application's codes. Their order is fixed: the entry-error kinds map
// onto a run of it by position.
// X-list of the codes in their fixed order: the enum and the text table
// are both made from it, so they cannot drift apart.
#define TOBREK_ERROR_CODES(X)                                                                      \
  X(E_NOT_FOUND)                                                                                   \
  X(E_INTERNAL)                                                                                    \
  X(E_NO_TYPOLOGY)                                                                                 \
  X(E_UNKNOWN_FIELD)                                                                               \
  X(E_ENTRY_AMBIGUOUS)                                                                             \
  X(E_ENTRY_THOUSANDS)                                                                             \
  X(E_ENTRY_INVALID)                                                                               \
  X(E_ENTRY_NOT_POSITIVE)                                                                          \
  X(E_ENTRY_DECIMALS)                                                                              \
  X(E_QUANTITY_RANGE)                                                                              \
  X(E_TEXT_TOO_LONG)                                                                               \
  X(E_UNDO_CONFLICT)                                                                               \
  X(E_NOTHING_TO_UNDO)                                                                             \
  X(E_NOTHING_TO_REDO)                                                                             \
  X(E_ROUNDING_DUPLICATE_KIND)                                                                     \
  X(E_ROUNDING_KIND_NOT_SETTABLE)                                                                  \
  X(E_PLAN_CORRUPT)                                                                                \
  X(E_ENTRY_NEGATIVE)                                                                              \
  X(E_JOB_TOO_LARGE)                                                                               \
  X(E_CUTTING_SETTING_MISSING)                                                                     \
  X(E_NOTHING_READY)                                                                               \
  X(E_POSITION_DUPLICATE)                                                                          \
  X(E_PLAN_INCOMPLETE)                                                                             \
  X(E_PLAN_OUT_OF_DATE)                                                                            \
  X(E_NO_PLAN)                                                                                     \
  X(E_ALREADY_RELEASED)                                                                            \
  X(E_OFFCUT_GONE)                                                                                 \
  X(E_RELEASE_LOCKED)                                                                              \
  X(E_OFFCUT_NOT_AVAILABLE)                                                                        \
  X(E_NO_BAR_LENGTH)                                                                               \
  X(E_ARTICLE_MISSING)                                                                             \
  X(E_PACK_TOO_LARGE)                                                                              \
  X(E_DOC_MISSING)                                                                                 \
  X(E_DOC_PATH_REFUSED)                                                                            \
  X(E_PRINT_FAILED)                                                                                \
  X(E_MONEY_FORMAT)                                                                                \
  X(E_MONEY_RANGE)                                                                                 \
  X(E_MONEY_DECIMALS)                                                                              \
  X(E_PERCENT_FORMAT)                                                                              \
  X(E_PERCENT_RANGE)                                                                               \
  X(E_PERCENT_DECIMALS)                                                                            \
  X(E_QTY_FORMAT)                                                                                  \
  X(E_QTY_RANGE)                                                                                   \
  X(E_QTY_DECIMALS)                                                                                \
  X(E_SYSTEM_UNAVAILABLE)                                                                          \
  X(E_SYSTEM_NOT_PUBLISHED)                                                                        \
  X(E_SYSTEM_EXISTS)                                                                               \
  X(E_SYSTEM_PUBLISHED)                                                                            \
  X(E_NO_DRAFT)                                                                                    \
  X(E_DRAFT_INVALID)                                                                               \
  X(E_DRAFT_PATH)                                                                                  \
  X(E_ID_LOCKED)                                                                                   \
  X(E_IN_USE)                                                                                      \
  X(E_PUBLISH_BLOCKED)                                                                             \
  X(E_PRICE_UNIT_AMBIGUOUS)                                                                        \
  X(E_KG_PER_M_REQUIRED)                                                                           \
  X(E_PACK_SIZE_REQUIRED)                                                                          \
  X(E_ITEM_EXISTS)                                                                                 \
  X(E_ITEM_KIND_CONFLICT)                                                                          \
  X(E_ITEM_IN_USE)                                                                                 \
  X(E_ITEM_FIELD)                                                                                  \
  X(E_NAME_EXISTS)                                                                                 \
  X(E_FINISH_IN_USE)                                                                               \
  X(E_TEST_INVALID)                                                                                \
  X(E_TEST_COVERAGE)                                                                               \
  X(E_NOT_VALIDATABLE)                                                                             \
  X(E_NOT_PUBLISHED)                                                                               \
  X(E_IMPORT_NO_FILE)                                                                              \
  X(E_IMPORT_FILE_TOO_BIG)                                                                         \
  X(E_IMPORT_PASTE_TOO_BIG)                                                                        \
  X(E_IMPORT_UNCOMPRESSED_TOO_BIG)                                                                 \
  X(E_IMPORT_TOO_MANY_ROWS)                                                                        \
  X(E_IMPORT_TOO_MANY_COLUMNS)                                                                     \
  X(E_IMPORT_CELL_TOO_LONG)                                                                        \
  X(E_IMPORT_TEXT_TOO_BIG)                                                                         \
  X(E_IMPORT_AMBIGUOUS_NUMBER)                                                                     \
  X(E_IMPORT_NOT_UTF8)                                                                             \
  X(E_IMPORT_UNREADABLE)                                                                           \
  X(E_IMPORT_MAPPING)                                                                              \
  X(E_IMPORT_CODE_MISSING)                                                                         \
  X(E_IMPORT_DUPLICATE_CODE)                                                                       \
  X(E_IMPORT_UNKNOWN_UNIT)                                                                         \
  X(E_IMPORT_NO_PRICE)                                                                             \
  X(E_IMPORT_ALREADY_REVERTED)                                                                     \
  X(E_IMPORT_CHANGED)                                                                              \
  X(E_MANUAL_LINE_INVALID)                                                                         \
  X(E_MANUAL_PIECE_TOO_LONG)                                                                       \
  X(E_NOT_MANUAL)                                                                                  \
  X(E_COST_UNIT)                                                                                   \
  X(E_DEVIS_NO_PRICE)                                                                              \
  X(E_DEVIS_SETTING)                                                                               \
  X(E_PRICE_MISSING)                                                                               \
  X(E_DEVIS_CORRUPT)                                                                               \
  X(E_DEVIS_VERSION)                                                                               \
  X(E_LOGO_TYPE)                                                                                   \
  X(E_LOGO_TOO_LARGE)                                                                              \
  X(E_BACKUP_UNKNOWN)                                                                              \
  X(E_BACKUP_INVALID)                                                                              \
  X(E_BACKUP_NEWER)                                                                                \
  X(E_RESTORE_INCOMPLETE)

enum class ErrorCode : std::uint8_t {
#define TOBREK_ERROR_CODE_MEMBER(name) name,
  TOBREK_ERROR_CODES(TOBREK_ERROR_CODE_MEMBER)
#undef TOBREK_ERROR_CODE_MEMBER
};
#define TOBREK_ERROR_CODE_TEXT(name) #name,
TOBREK_ENUM_NAMES(ErrorCode, TOBREK_ERROR_CODES(TOBREK_ERROR_CODE_TEXT))
#undef TOBREK_ERROR_CODE_TEXT

inline constexpr std::size_t error_code_count = 100;

// Written out where used; not a member of ErrorCode.
inline constexpr std::string_view cancelled_code = "E_CANCELLED";

std::string_view error_code_str(ErrorCode code);
// The member whose text is `text`, if any.
std::optional<ErrorCode> error_code_from_str(std::string_view text);

// What the shared entry readers return: they know nothing of the field, so the
// caller turns the kind into a code and adds "field". Member k stands for the
// code at position k + 4.
enum class EntryError : std::uint8_t {
  Ambiguous,
  Thousands,
  Invalid,
  NotPositive,
  Decimals,
  QuantityRange,
  TextTooLong,
};

ErrorCode entry_error_code(EntryError kind);

AppError coded_error(ErrorCode code);
// A coded error under one of the core's finding codes, for the refusals the
// calculation itself names (E_CANCELLED, E_UNKNOWN_REFERENCE).
AppError finding_error(core::DiagnosticCode code);
AppError cancelled_error();
// True when the error is an Issue with that code.
bool has_code(const AppError &error, ErrorCode code);
// Adds or replaces a parameter of an Issue; any other kind comes back unchanged.
AppError error_with_param(AppError error, std::string_view name, std::string_view value);
AppError error_with_value(AppError error, std::string_view name, std::string value);
AppError not_found_error(std::int64_t id);
AppError internal_error();
AppError plan_corrupt_error(std::int64_t plan);
// A coded Issue about one field of the input: the code with "field".
AppError field_error(ErrorCode code, std::string_view field);
// The entry-error kind as an Issue with "field".
AppError entry_error(EntryError kind, std::string_view field);

// Fails with E_TEXT_TOO_LONG {field, limit} when length > limit.
std::optional<AppError> check_text_length(std::string_view field, std::uint64_t length,
                                          std::uint64_t limit);

// Trims Unicode white space; absent when nothing is left; TextTooLong when more
// than `limit` characters (scalar values) remain.
std::expected<std::optional<std::string>, EntryError>
trim_optional_text(std::optional<std::string_view> text, std::uint64_t limit);

// The display text: what reaches the page for every kind but Issue.
std::string fmt_app_error(const AppError &error);

} // namespace tobrek::app::store
