/*
 * Serialises the costing and order-list answers into JSON through a writer type W. Each write_json
 * overload opens an object, writes its keys in a fixed order and closes it. Nested records go to
 * the matching overload, either directly or through put_list for vectors. The keys are camelCase
 * strings set here and are separate from the field names, so renaming a field leaves the output
 * unchanged, while editing a key string changes what readers receive. write_order_doc_json drives
 * the whole tree of one OrderDoc into a records::TextWriter and returns the text it takes back.
 */
#include "costing/records.hpp"

namespace tobrek::app::costing {

using records::put_i64;
using records::put_list;
using records::put_opt_text;
using records::put_optional;
using records::put_texts;
using records::put_u64;

// Article and colour are always written as strings; unit is optional and goes through
// put_opt_text.
template <class W> void write_json(W &w, const MissingPrice &missing) {
  w.begin_object();
  w.key("article").string(missing.article);
  w.key("colour").string(missing.colour);
  w.key("unit");
  put_opt_text(w, missing.unit);
  w.end_object();
}

template <class W> void write_json(W &w, const ConstructionCost &cost) {
  w.begin_object();
  w.key("id");
  put_i64(w, cost.id);
  w.key("position").string(cost.position);
  w.key("quantity");
  put_i64(w, cost.quantity);
  // The eight sums are listed as key and pointer pairs so one loop writes them all. The table
  // order is the output key order, and a new Amount field is emitted only once it is added here.
  // The pointers refer into cost and are used only within this call.
  const std::pair<const char *, const Amount *> sums[] = {
      {"material", &cost.material}, {"accessories", &cost.accessories},
      {"gaskets", &cost.gaskets},   {"glass", &cost.glass},
      {"labour", &cost.labour},     {"total", &cost.total},
      {"unit", &cost.unit},         {"waste", &cost.waste}};
  for (const auto &[key, amount] : sums) {
    w.key(key);
    write_json(w, *amount);
  }
  w.end_object();
}

template <class W> void write_json(W &w, const PurchaseLine &line) {
  w.begin_object();
  w.key("category").string(line.category);
  w.key("article").string(line.article);
  w.key("colour").string(line.colour);
  w.key("amount");
  write_json(w, line.amount);
  w.end_object();
}

template <class W> void write_json(W &w, const ExtraLine &line) {
  w.begin_object();
  w.key("label").string(line.label);
  w.key("amount");
  write_json(w, line.amount);
  w.end_object();
}

template <class W> void write_json(W &w, const CategoryTotal &total) {
  w.begin_object();
  w.key("category").string(total.category);
  w.key("consumed");
  write_json(w, total.consumed);
  w.key("purchase");
  write_json(w, total.purchase);
  w.end_object();
}

template <class W> void write_json(W &w, const NotCosted &line) {
  w.begin_object();
  w.key("position").string(line.position);
  w.key("label").string(line.label);
  w.end_object();
}

// Every list is written in the order the caller stored it; nothing is sorted or filtered here.
template <class W> void write_json(W &w, const JobCost &cost) {
  w.begin_object();
  w.key("planId");
  put_i64(w, cost.plan_id);
  w.key("released").boolean(cost.released);
  w.key("outOfDate").boolean(cost.out_of_date);
  w.key("constructions");
  put_list(w, cost.constructions);
  w.key("purchase");
  put_list(w, cost.purchase);
  w.key("extras");
  put_list(w, cost.extras);
  w.key("categories");
  put_list(w, cost.categories);
  w.key("consumedTotal");
  write_json(w, cost.consumed_total);
  w.key("purchaseTotal");
  write_json(w, cost.purchase_total);
  w.key("waste");
  write_json(w, cost.waste);
  // wasteBp goes out as a plain integer through put_i64, next to waste as an Amount and wasteText
  // as a string.
  w.key("wasteBp");
  put_i64(w, cost.waste_bp);
  w.key("wasteText").string(cost.waste_text);
  w.key("missing");
  put_list(w, cost.missing);
  // no_labour and glass_not_priced are plain string lists, so they go through put_texts rather
  // than put_list.
  w.key("noLabour");
  put_texts(w, cost.no_labour);
  w.key("glassNotPriced");
  put_texts(w, cost.glass_not_priced);
  w.key("notCosted");
  put_list(w, cost.not_costed);
  w.key("incomplete").boolean(cost.incomplete);
  w.end_object();
}

// Length is passed on as the text it holds, while count is an unsigned integer. Price is optional
// per line, as it is in StockLine and PaneLine.
template <class W> void write_json(W &w, const BarLine &line) {
  w.begin_object();
  w.key("code").string(line.code);
  w.key("name").string(line.name);
  w.key("colour").string(line.colour);
  w.key("length").string(line.length);
  w.key("count");
  put_u64(w, line.count);
  w.key("price");
  put_optional(w, line.price);
  w.end_object();
}

template <class W> void write_json(W &w, const StockLine &line) {
  w.begin_object();
  w.key("code").string(line.code);
  w.key("name").string(line.name);
  w.key("colour").string(line.colour);
  w.key("unit").string(line.unit);
  w.key("needed").string(line.needed);
  w.key("quantity").string(line.quantity);
  w.key("price");
  put_optional(w, line.price);
  w.end_object();
}

template <class W> void write_json(W &w, const PaneLine &line) {
  w.begin_object();
  w.key("code").string(line.code);
  w.key("name").string(line.name);
  w.key("width").string(line.width);
  w.key("height").string(line.height);
  w.key("quantity");
  put_u64(w, line.quantity);
  w.key("m2").string(line.m2);
  w.key("price");
  put_optional(w, line.price);
  w.end_object();
}

// Total is optional like the line prices, and the incomplete flag is written beside it.
template <class W> void write_json(W &w, const SupplierOrder &supplier) {
  w.begin_object();
  w.key("supplier").string(supplier.supplier);
  w.key("bars");
  put_list(w, supplier.bars);
  w.key("accessories");
  put_list(w, supplier.accessories);
  w.key("gaskets");
  put_list(w, supplier.gaskets);
  w.key("glass");
  put_list(w, supplier.glass);
  w.key("total");
  put_optional(w, supplier.total);
  w.key("incomplete").boolean(supplier.incomplete);
  w.end_object();
}

template <class W> void write_json(W &w, const OrderList &order) {
  w.begin_object();
  w.key("planId");
  put_i64(w, order.plan_id);
  w.key("released").boolean(order.released);
  w.key("outOfDate").boolean(order.out_of_date);
  w.key("withPrices").boolean(order.with_prices);
  w.key("suppliers");
  put_list(w, order.suppliers);
  w.key("notListed");
  put_texts(w, order.not_listed);
  w.key("glassNotOrdered");
  put_texts(w, order.glass_not_ordered);
  w.end_object();
}

// Reference is optional text. printedAt is copied as the string given, with no date formatting
// here.
template <class W> void write_json(W &w, const OrderDoc &doc) {
  w.begin_object();
  w.key("language").string(doc.language);
  w.key("customer").string(doc.customer);
  w.key("project").string(doc.project);
  w.key("reference");
  put_opt_text(w, doc.reference);
  w.key("printedAt").string(doc.printed_at);
  w.key("order");
  write_json(w, doc.order);
  w.end_object();
}

// Each call builds a fresh writer, so calls share no state. This is the one writer for both the
// print window and the export answer.
std::string write_order_doc_json(const OrderDoc &doc) {
  records::TextWriter w;
  write_json(w, doc);
  return w.take();
}

// One line per record type, matching the thirteen write_json overloads defined above.
TOBREK_ANSWER_WRITER(MissingPrice);
TOBREK_ANSWER_WRITER(ConstructionCost);
TOBREK_ANSWER_WRITER(PurchaseLine);
TOBREK_ANSWER_WRITER(ExtraLine);
TOBREK_ANSWER_WRITER(CategoryTotal);
TOBREK_ANSWER_WRITER(NotCosted);
TOBREK_ANSWER_WRITER(JobCost);
TOBREK_ANSWER_WRITER(BarLine);
TOBREK_ANSWER_WRITER(StockLine);
TOBREK_ANSWER_WRITER(PaneLine);
TOBREK_ANSWER_WRITER(SupplierOrder);
TOBREK_ANSWER_WRITER(OrderList);
TOBREK_ANSWER_WRITER(OrderDoc);

} // namespace tobrek::app::costing
