// The customer register: the typed-in fields and their checks, the list, and
// creating, changing and deleting customers on the workspace thread's
// connection.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "projects/project_rows.hpp"
#include "projects/records.hpp"
#include "records/args.hpp"
#include "store/clock.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::projects {

using store::AppError;
using store::Connection;

// The argument "fields" of creating and changing a customer. Keys other than
// these four are ignored; "name" is required and may not be null.
struct CustomerFields {
  std::string name;
  std::optional<std::string> phone;
  std::optional<std::string> address;
  std::optional<std::string> notes;
  bool operator==(const CustomerFields &) const = default;
};
records::Status read_customer_fields(records::Reader &r, CustomerFields &out);

inline constexpr std::uint64_t customer_name_limit = 120;
inline constexpr std::uint64_t customer_phone_limit = 40;
inline constexpr std::uint64_t customer_address_limit = 500;
inline constexpr std::uint64_t customer_notes_limit = 2000;

// A typed-in text trimmed of white space at both ends and counted in
// characters (scalar values): over `limit` is E_TEXT_TOO_LONG {field}; an
// empty required text is E_ENTRY_INVALID {field}, an empty optional one none.
std::expected<std::string, AppError> trim_required_field(std::string_view text, std::uint64_t limit,
                                                         std::string_view field);
std::expected<std::optional<std::string>, AppError>
trim_optional_field(const std::optional<std::string> &text, std::uint64_t limit,
                    std::string_view field);

// Trims every text; the first failing field, in the order name, phone,
// address, notes, gives E_TEXT_TOO_LONG or (an empty name) E_ENTRY_INVALID.
std::expected<CustomerRow, AppError>
validate_customer_fields(const CustomerFields &fields, std::int64_t id,
                         std::optional<std::string> created_at,
                         std::optional<std::string> updated_at);

// The stored customer (see load_customer), or E_NOT_FOUND {id}.
std::expected<CustomerRow, AppError> find_customer(Connection &conn, std::int64_t id);

// Every customer, the latest change of the customer or of one of its projects
// first, then the higher id; each counts the constructions of its projects.
std::expected<std::vector<CustomerListItem>, AppError>
list_customers(Connection &conn, const store::Clock &clock,
               const ConstructionCounts &constructions);

std::expected<CustomerRow, AppError> create_customer(Connection &conn, const store::Clock &clock,
                                                     const CustomerFields &fields);

// A change that leaves every field as stored (after trimming) writes nothing
// and answers the stored row with its old change time.
std::expected<CustomerRow, AppError> update_customer(Connection &conn, const store::Clock &clock,
                                                     std::int64_t id, const CustomerFields &fields);

// Takes the copy of the whole database kept before a deletion.
using SafetyCopy = std::function<std::expected<void, AppError>()>;

// Deletes a customer and its projects (and with them everything that belongs
// to those projects) in one transaction that first checks the customer
// exists and takes the safety copy: a missing customer gives E_NOT_FOUND {id}
// and no copy. Gives the ids of the deleted projects, whose in-memory state
// the caller drops.
std::expected<std::vector<std::int64_t>, AppError>
delete_customer(Connection &conn, std::int64_t id, const SafetyCopy &safety_copy);

} // namespace tobrek::app::projects
