// Price families: a supplier's articles that share a discount and a
// surcharge on their listed prices. The table's reader, the lookups other
// handlers use, and the list, create, update and delete handlers; every
// change answers with the whole list.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pricing/records.hpp"
#include "store/error.hpp"
#include "store/sqlite.hpp"

namespace tobrek::app::pricing {

struct FamilyRow {
  std::int64_t id = 0;
  std::string supplier;
  std::string name;
  std::int64_t discount_bp = 0;
  std::int64_t surcharge_bp = 0;
  bool operator==(const FamilyRow &) const = default;
};

// A checked FamilyInput: trimmed texts, rates in basis points.
struct ValidFamily {
  std::string supplier;
  std::string name;
  std::int64_t discount_bp = 0;
  std::int64_t surcharge_bp = 0;
};

// Every family, by supplier, name, then id.
std::expected<std::vector<FamilyRow>, store::AppError> load_price_families(store::Connection &conn);
// The (discount, surcharge) of the family, none without it.
std::expected<std::optional<std::pair<std::int64_t, std::int64_t>>, store::AppError>
find_family_rates(store::Connection &conn, std::int64_t id);
std::expected<std::optional<std::int64_t>, store::AppError>
find_family_id(store::Connection &conn, std::string_view supplier, std::string_view name);

// The first refusal of supplier, name, discount then surcharge, each with
// {field} alone.
std::expected<ValidFamily, store::AppError> validate_family_input(const FamilyInput &input);

std::expected<std::vector<FamilyView>, store::AppError> list_families(store::Connection &conn,
                                                                      store::Lang lang);
std::expected<void, store::AppError> create_family(store::Connection &conn,
                                                   const FamilyInput &input);
std::expected<void, store::AppError> update_family(store::Connection &conn, std::int64_t id,
                                                   const FamilyInput &input);
std::expected<void, store::AppError> delete_family(store::Connection &conn, std::int64_t id);

} // namespace tobrek::app::pricing
