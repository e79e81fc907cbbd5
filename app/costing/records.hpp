// The answers of job costing and of the supplier order list, as the page
// and the order-list print window receive them. Plain values; every sum of
// money is an Amount whose text is in the request's language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "costing/unit_costs.hpp"
#include "records/answer.hpp"

namespace tobrek::app::costing {

using records::Amount;

// One costed construction. The defaulted == compares every member in declaration order, including
// all eight Amounts. The writer emits id and quantity as integers and the sums through one table.
struct ConstructionCost {
  std::int64_t id = 0;
  std::string position;
  std::int64_t quantity = 0;
  Amount material;
  Amount accessories;
  Amount gaskets;
  Amount glass;
  Amount labour;
  Amount total;
  Amount unit;
  Amount waste;
  bool operator==(const ConstructionCost &) const = default;
};

// Category is plain text rather than an enum, so any value stored here is written unchanged.
struct PurchaseLine {
  std::string category; // "profiles", "accessories", "gaskets" or "glass"
  std::string article;
  std::string colour;
  Amount amount;
  bool operator==(const PurchaseLine &) const = default;
};

struct ExtraLine {
  std::string label;
  Amount amount;
  bool operator==(const ExtraLine &) const = default;
};

// Each category carries two sums, written under the consumed and purchase keys.
struct CategoryTotal {
  std::string category;
  Amount consumed;
  Amount purchase;
  bool operator==(const CategoryTotal &) const = default;
};

struct NotCosted {
  std::string position; // empty for a free line
  std::string label;
  bool operator==(const NotCosted &) const = default;
};

// The whole job-cost answer. The defaulted == makes two answers equal only when every list matches
// element by element in the same order. waste_bp is an integer kept beside the waste Amount and
// its text.
struct JobCost {
  std::int64_t plan_id = 0;
  bool released = false;
  bool out_of_date = false;
  std::vector<ConstructionCost> constructions;
  std::vector<PurchaseLine> purchase;
  std::vector<ExtraLine> extras;
  std::vector<CategoryTotal> categories;
  Amount consumed_total;
  Amount purchase_total;
  Amount waste;
  std::int64_t waste_bp = 0;
  std::string waste_text;
  std::vector<MissingPrice> missing;
  std::vector<std::string> no_labour;
  std::vector<std::string> glass_not_priced;
  std::vector<NotCosted> not_costed;
  bool incomplete = false;
  bool operator==(const JobCost &) const = default;
};

// Length is a string written as given, as are the needed, quantity and m2 texts of the next two
// structs, while count is an unsigned integer.
struct BarLine {
  std::string code;
  std::string name;
  std::string colour;
  std::string length; // millimetres
  std::uint64_t count = 0;
  std::optional<Amount> price;
  bool operator==(const BarLine &) const = default;
};

struct StockLine {
  std::string code;
  std::string name;
  std::string colour;
  std::string unit; // "piece", "pack", "m" or "roll"
  std::string needed;
  std::string quantity;
  std::optional<Amount> price;
  bool operator==(const StockLine &) const = default;
};

struct PaneLine {
  std::string code;
  std::string name;
  std::string width; // millimetres
  std::string height;
  std::uint64_t quantity = 0;
  std::string m2;
  std::optional<Amount> price;
  bool operator==(const PaneLine &) const = default;
};

// One supplier's part of the order list. Accessories and gaskets share the StockLine shape, and
// total is optional like the line prices.
struct SupplierOrder {
  std::string supplier;
  std::vector<BarLine> bars;
  std::vector<StockLine> accessories;
  std::vector<StockLine> gaskets;
  std::vector<PaneLine> glass;
  std::optional<Amount> total;
  bool incomplete = false;
  bool operator==(const SupplierOrder &) const = default;
};

// with_prices is stored and written as a flag of its own, apart from the optional line prices and
// supplier totals.
struct OrderList {
  std::int64_t plan_id = 0;
  bool released = false;
  bool out_of_date = false;
  bool with_prices = false;
  std::vector<SupplierOrder> suppliers;
  std::vector<std::string> not_listed;
  std::vector<std::string> glass_not_ordered;
  bool operator==(const OrderList &) const = default;
};

// The order list together with its print header. Reference may be absent, and printed_at is a
// ready-made string.
struct OrderDoc {
  std::string language;
  std::string customer;
  std::string project;
  std::optional<std::string> reference;
  std::string printed_at;
  OrderList order;
  bool operator==(const OrderDoc &) const = default;
};

// These templates are declared here but defined only in records.cpp, so code in other files can
// use only the writer types that file makes available. Declaring every overload up front lets the
// overloads call one another whatever their definition order.
template <class W> void write_json(W &w, const MissingPrice &missing);
template <class W> void write_json(W &w, const ConstructionCost &cost);
template <class W> void write_json(W &w, const PurchaseLine &line);
template <class W> void write_json(W &w, const ExtraLine &line);
template <class W> void write_json(W &w, const CategoryTotal &total);
template <class W> void write_json(W &w, const NotCosted &line);
template <class W> void write_json(W &w, const JobCost &cost);
template <class W> void write_json(W &w, const BarLine &line);
template <class W> void write_json(W &w, const StockLine &line);
template <class W> void write_json(W &w, const PaneLine &line);
template <class W> void write_json(W &w, const SupplierOrder &supplier);
template <class W> void write_json(W &w, const OrderList &order);
template <class W> void write_json(W &w, const OrderDoc &doc);

// The order document as the print window receives it and the answer of
// doc_export_order carries it: one writer for both.
std::string write_order_doc_json(const OrderDoc &doc);

} // namespace tobrek::app::costing
