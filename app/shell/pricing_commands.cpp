// The commands of articles, prices, finishes, colours and price families:
// each reads its arguments in order into its request and answers with the
// workspace thread's reply.
#include "shell/commands.hpp"

#include "pricing/records.hpp"
#include "records/args.hpp"
#include "shell/workspace_calls.hpp"
#include "store/try.hpp"

namespace tobrek::app::shell {

namespace {

using records::Args;
using namespace workspace;

// `finish` absent or null: the price of all finishes, or no finish.
std::expected<std::optional<std::int64_t>, std::string> finish_of(const Args &args) {
  // A finish that is present must read as an i64; if it does not, the command fails with the
  // reader's error.
  return args.optional<std::int64_t>("finish", records::read_i64);
}

// The request of the commands that change one row: its id, then its record.
template <class Request, class Record, class F>
Read id_and_input(const Args &args, F &&read_record) {
  // The id is read before the input, so when both are wrong the error reported is the id's.
  auto id = args.i64("id");
  TOBREK_TRY(id);
  auto input = args.required<Record>("input", read_record);
  TOBREK_TRY(input);
  return Request{*id, std::move(*input)};
}

// Each TOBREK_TRY ends the reader with that argument's error, so the first bad argument, in
// reading order, is the one reported.
Read items_list(const Args &args, const CommandContext &) {
  auto filter = args.required<pricing::ItemFilter>("filter", pricing::read_item_filter);
  TOBREK_TRY(filter);
  auto lang = args.lang("lang");
  TOBREK_TRY(lang);
  return ItemsList{std::move(*filter), *lang};
}

Read items_create(const Args &args, const CommandContext &) {
  auto input = args.required<pricing::ItemInput>("input", pricing::read_item_input);
  TOBREK_TRY(input);
  return ItemsCreate{std::move(*input)};
}

// An update carries the row id plus a whole ItemInput, read by the same reader as items_create.
Read items_update(const Args &args, const CommandContext &) {
  return id_and_input<ItemsUpdate, pricing::ItemInput>(args, pricing::read_item_input);
}

Read items_delete(const Args &args, const CommandContext &) {
  return id_request<ItemsDelete>(args, "id");
}

// Both supplier names are required text and go into the request as given.
Read items_rename_supplier(const Args &args, const CommandContext &) {
  auto from = args.text("from");
  TOBREK_TRY(from);
  auto to = args.text("to");
  TOBREK_TRY(to);
  return ItemsRenameSupplier{std::move(*from), std::move(*to)};
}

Read items_quick_add(const Args &args, const CommandContext &) {
  auto input = args.required<records::QuickAdd>("input", records::read_quick_add);
  TOBREK_TRY(input);
  return ItemsQuickAdd{std::move(*input)};
}

// Arguments are read in the order item, finish, amount, lang. The amount is passed on as text and
// is not parsed here.
Read prices_set(const Args &args, const CommandContext &) {
  auto item = args.i64("item");
  TOBREK_TRY(item);
  auto finish = finish_of(args);
  TOBREK_TRY(finish);
  auto amount = args.text("amount");
  TOBREK_TRY(amount);
  auto lang = args.lang("lang");
  TOBREK_TRY(lang);
  return PricesSet{*item, *finish, std::move(*amount), *lang};
}

// The price is addressed by the same item and optional finish pair that prices_set uses.
Read prices_clear(const Args &args, const CommandContext &) {
  auto item = args.i64("item");
  TOBREK_TRY(item);
  auto finish = finish_of(args);
  TOBREK_TRY(finish);
  return PricesClear{*item, *finish};
}

// A list request reads no arguments, so anything in the body is ignored.
Read finishes_list(const Args &, const CommandContext &) { return FinishesList{}; }

Read finishes_create(const Args &args, const CommandContext &) {
  auto name = args.text("name");
  TOBREK_TRY(name);
  return FinishesCreate{std::move(*name)};
}

// A rename needs both the id and the new name; the id is checked first.
Read finishes_rename(const Args &args, const CommandContext &) {
  auto id = args.i64("id");
  TOBREK_TRY(id);
  auto name = args.text("name");
  TOBREK_TRY(name);
  return FinishesRename{*id, std::move(*name)};
}

Read finishes_delete(const Args &args, const CommandContext &) {
  return id_request<FinishesDelete>(args, "id");
}

Read colours_list(const Args &, const CommandContext &) { return ColoursList{}; }

// A colour's finish is optional, read by finish_of exactly as a price's finish is.
Read colours_create(const Args &args, const CommandContext &) {
  auto name = args.text("name");
  TOBREK_TRY(name);
  auto finish = finish_of(args);
  TOBREK_TRY(finish);
  return ColoursCreate{std::move(*name), *finish};
}

Read colours_update(const Args &args, const CommandContext &) {
  auto id = args.i64("id");
  TOBREK_TRY(id);
  auto name = args.text("name");
  TOBREK_TRY(name);
  auto finish = finish_of(args);
  TOBREK_TRY(finish);
  return ColoursUpdate{*id, std::move(*name), *finish};
}

Read colours_delete(const Args &args, const CommandContext &) {
  return id_request<ColoursDelete>(args, "id");
}

// Listing families needs only the language.
Read families_list(const Args &args, const CommandContext &) {
  auto lang = args.lang("lang");
  TOBREK_TRY(lang);
  return FamiliesList{*lang};
}

Read families_create(const Args &args, const CommandContext &) {
  auto input = args.required<pricing::FamilyInput>("input", pricing::read_family_input);
  TOBREK_TRY(input);
  return FamiliesCreate{std::move(*input)};
}

Read families_update(const Args &args, const CommandContext &) {
  return id_and_input<FamiliesUpdate, pricing::FamilyInput>(args, pricing::read_family_input);
}

// Deleting a family carries the language too, unlike deleting an item, a finish or a colour.
Read families_delete(const Args &args, const CommandContext &) {
  auto id = args.i64("id");
  TOBREK_TRY(id);
  auto lang = args.lang("lang");
  TOBREK_TRY(lang);
  return FamiliesDelete{*id, *lang};
}

} // namespace

// Every pricing command goes through add_workspace_row, so each reader above only builds a
// workspace request. These names carry no ws_ prefix, unlike the lines and quote tables.
void add_pricing_commands(CommandTable &table) {
  add_workspace_row(table, "items_list", items_list);
  add_workspace_row(table, "items_create", items_create);
  add_workspace_row(table, "items_update", items_update);
  add_workspace_row(table, "items_delete", items_delete);
  add_workspace_row(table, "items_rename_supplier", items_rename_supplier);
  add_workspace_row(table, "items_quick_add", items_quick_add);
  add_workspace_row(table, "prices_set", prices_set);
  add_workspace_row(table, "prices_clear", prices_clear);
  add_workspace_row(table, "finishes_list", finishes_list);
  add_workspace_row(table, "finishes_create", finishes_create);
  add_workspace_row(table, "finishes_rename", finishes_rename);
  add_workspace_row(table, "finishes_delete", finishes_delete);
  add_workspace_row(table, "colours_list", colours_list);
  add_workspace_row(table, "colours_create", colours_create);
  add_workspace_row(table, "colours_update", colours_update);
  add_workspace_row(table, "colours_delete", colours_delete);
  add_workspace_row(table, "families_list", families_list);
  add_workspace_row(table, "families_create", families_create);
  add_workspace_row(table, "families_update", families_update);
  add_workspace_row(table, "families_delete", families_delete);
}

} // namespace tobrek::app::shell
