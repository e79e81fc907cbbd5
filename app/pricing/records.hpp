// The answer and argument records of articles, prices, finishes, colours and
// price families, as the page sends and receives them. Plain values: the
// pricing handlers fill them, the answer writer turns them into JSON
// (write_json, see records/answer.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pricing/item_input.hpp"
#include "pricing/item_kind.hpp"
#include "records/answer.hpp"
#include "records/args.hpp"
#include "store/lang.hpp"

namespace tobrek::app::pricing {

// Which articles items_list keeps; every member optional, {} keeps all.
struct ItemFilter {
  std::optional<std::string> kind;
  std::optional<std::string> supplier;
  std::optional<std::int64_t> family_id;
  bool no_price = false;
  bool operator==(const ItemFilter &) const = default;
};
records::Status read_item_filter(records::Reader &r, ItemFilter &out);
records::Status read_item_input(records::Reader &r, ItemInput &out);

// A price family as the user types it: the rates are percent texts in the
// decimal mark of `lang`, which is also the language of the answer.
struct FamilyInput {
  std::string supplier;
  std::string name;
  std::string discount;
  std::string surcharge;
  store::Lang lang = store::Lang::fr;
  bool operator==(const FamilyInput &) const = default;
};
records::Status read_family_input(records::Reader &r, FamilyInput &out);

// One price of an article: `finish_id` none for the price of all finishes.
struct PriceView {
  std::optional<std::int64_t> finish_id;
  std::int64_t centimes = 0;
  std::string amount; // money text
  std::string edit;   // plain decimal to type back
  std::string net;    // money text after the article's family
  bool operator==(const PriceView &) const = default;
};

// One article of items_list.
struct ItemView {
  std::int64_t id = 0;
  ItemKind kind = ItemKind::profile;
  std::string supplier;
  std::string code;
  std::string name;
  std::optional<std::string> measure;
  std::optional<std::int64_t> family_id;
  std::optional<std::string> family;
  std::string price_unit;
  std::vector<std::string> bar_lengths;
  std::optional<std::string> kg_per_m;
  std::optional<std::int64_t> pack_size;
  std::string origin;
  std::vector<PriceView> prices;
  bool operator==(const ItemView &) const = default;
};

struct FinishView {
  std::int64_t id = 0;
  std::string name;
  bool operator==(const FinishView &) const = default;
};

struct ColourView {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::int64_t> finish_id;
  bool operator==(const ColourView &) const = default;
};

struct FamilyView {
  std::int64_t id = 0;
  std::string supplier;
  std::string name;
  std::int64_t discount_bp = 0;
  std::int64_t surcharge_bp = 0;
  std::string discount;  // percent text in the request's language
  std::string surcharge; // percent text in the request's language
  bool operator==(const FamilyView &) const = default;
};

template <class W> void write_json(W &w, const PriceView &view);
template <class W> void write_json(W &w, const ItemView &view);
template <class W> void write_json(W &w, const FinishView &view);
template <class W> void write_json(W &w, const ColourView &view);
template <class W> void write_json(W &w, const FamilyView &view);

} // namespace tobrek::app::pricing
