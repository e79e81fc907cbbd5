/*
 * Reads the pricing argument records out of a JSON reader and writes the answer records as JSON
 * objects. Each reader builds a static table of members and passes it, with the record's name, to
 * typed::read_record. A member is a JSON key, a flag for whether the key is required, and a typed
 * reader bound to one struct field. Each write_json overload writes its keys in a fixed order,
 * sending optional and integer values through the put_ helpers. ItemView nests its prices through
 * records::put_list. The view types are passed to TOBREK_ANSWER_WRITER at the end.
 */
#include "pricing/records.hpp"

namespace tobrek::app::pricing {

namespace typed = core::json::typed;
using records::put_i64;
using records::put_opt_i64;
using records::put_opt_text;
using records::Reader;
using records::Status;
using typed::Member;

namespace {

using typed::boolean;
using typed::nested;
using typed::opt_text;
using typed::text;
// Adapts a pointer to a list-of-text member to records::read_texts, so bar_lengths fits the same
// member-table shape as the text and opt_text readers.
template <auto P, class R> Status texts(Reader &r, R &out) {
  return records::read_texts(r, out.*P);
}

} // namespace

Status read_item_filter(Reader &r, ItemFilter &out) {
  // No key is required here, which matches ItemFilter having only optional members and a false
  // default for no_price.
  static constexpr Member<ItemFilter> kMembers[] = {
      {"kind", false, opt_text<&ItemFilter::kind>},
      {"supplier", false, opt_text<&ItemFilter::supplier>},
      {"familyId", false, records::opt_i64<&ItemFilter::family_id>},
      {"noPrice", false, boolean<&ItemFilter::no_price>},
  };
  return typed::read_record<ItemFilter>(r, "ItemFilter", kMembers, out);
}

Status read_item_input(Reader &r, ItemInput &out) {
  // kind, code, name, priceUnit and lang are required; the other keys may be absent. lang is read
  // by records::read_lang as a nested value.
  static constexpr Member<ItemInput> kMembers[] = {
      {"kind", true, text<&ItemInput::kind>},
      {"supplier", false, text<&ItemInput::supplier>},
      {"code", true, text<&ItemInput::code>},
      {"name", true, text<&ItemInput::name>},
      {"measure", false, opt_text<&ItemInput::measure>},
      {"familyId", false, records::opt_i64<&ItemInput::family_id>},
      {"priceUnit", true, text<&ItemInput::price_unit>},
      {"barLengths", false, texts<&ItemInput::bar_lengths>},
      {"kgPerM", false, opt_text<&ItemInput::kg_per_m>},
      {"packSize", false, records::opt_i64<&ItemInput::pack_size>},
      {"lang", true, nested<&ItemInput::lang, records::read_lang>},
  };
  return typed::read_record<ItemInput>(r, "ItemInput", kMembers, out);
}

Status read_family_input(Reader &r, FamilyInput &out) {
  // Only name and lang are required. discount and surcharge are kept as the typed texts, to be
  // read later in lang's decimal mark.
  static constexpr Member<FamilyInput> kMembers[] = {
      {"supplier", false, text<&FamilyInput::supplier>},
      {"name", true, text<&FamilyInput::name>},
      {"discount", false, text<&FamilyInput::discount>},
      {"surcharge", false, text<&FamilyInput::surcharge>},
      {"lang", true, nested<&FamilyInput::lang, records::read_lang>},
  };
  return typed::read_record<FamilyInput>(r, "FamilyInput", kMembers, out);
}

// finishId goes through put_opt_i64 because a price with no finish applies to every finish.
// centimes is the integer amount, and the three strings are texts already formatted by the caller.
template <class W> void write_json(W &w, const PriceView &view) {
  w.begin_object();
  w.key("finishId");
  put_opt_i64(w, view.finish_id);
  w.key("centimes");
  put_i64(w, view.centimes);
  w.key("amount").string(view.amount);
  w.key("edit").string(view.edit);
  w.key("net").string(view.net);
  w.end_object();
}

template <class W> void write_json(W &w, const ItemView &view) {
  w.begin_object();
  w.key("id");
  put_i64(w, view.id);
  w.key("kind");
  // kind is an ItemKind rather than a string, so it is written through records::put_name.
  records::put_name(w, view.kind);
  w.key("supplier").string(view.supplier);
  w.key("code").string(view.code);
  w.key("name").string(view.name);
  w.key("measure");
  put_opt_text(w, view.measure);
  w.key("familyId");
  put_opt_i64(w, view.family_id);
  w.key("family");
  put_opt_text(w, view.family);
  w.key("priceUnit").string(view.price_unit);
  // Written as an array of strings, which is empty when the article has no bar lengths.
  w.key("barLengths").begin_array();
  for (const auto &length : view.bar_lengths)
    w.string(length);
  w.end_array();
  w.key("kgPerM");
  put_opt_text(w, view.kg_per_m);
  w.key("packSize");
  put_opt_i64(w, view.pack_size);
  w.key("origin").string(view.origin);
  w.key("prices");
  // Each PriceView in the list is written as one element.
  records::put_list(w, view.prices);
  w.end_object();
}

template <class W> void write_json(W &w, const FinishView &view) {
  w.begin_object();
  w.key("id");
  put_i64(w, view.id);
  w.key("name").string(view.name);
  w.end_object();
}

template <class W> void write_json(W &w, const ColourView &view) {
  w.begin_object();
  w.key("id");
  put_i64(w, view.id);
  w.key("name").string(view.name);
  w.key("finishId");
  put_opt_i64(w, view.finish_id);
  w.end_object();
}

template <class W> void write_json(W &w, const FamilyView &view) {
  w.begin_object();
  w.key("id");
  put_i64(w, view.id);
  w.key("supplier").string(view.supplier);
  w.key("name").string(view.name);
  w.key("discountBp");
  // Both the integer rate in basis points and the percent texts are sent, so the page can compute
  // with one and show the other.
  put_i64(w, view.discount_bp);
  w.key("surchargeBp");
  put_i64(w, view.surcharge_bp);
  w.key("discount").string(view.discount);
  w.key("surcharge").string(view.surcharge);
  w.end_object();
}

TOBREK_ANSWER_WRITER(PriceView);
TOBREK_ANSWER_WRITER(ItemView);
TOBREK_ANSWER_WRITER(FinishView);
TOBREK_ANSWER_WRITER(ColourView);
TOBREK_ANSWER_WRITER(FamilyView);

} // namespace tobrek::app::pricing
