/*
 * Drives apply_update_fields through a fixture holding the example system, a second system S2
 * derived from it, and a catalogue row on casement_1. The tests cover how kind, system and
 * typology tidy the row, how each field is read, the order in which the first wrong field is
 * refused, when no change is reported, and when a price alone keeps the stamp.
 */
#include "lines/field_updates.hpp"

#include <gtest/gtest.h>

#include "catalogue/published.hpp"
#include "testdata/errors.hpp"

namespace tobrek::app::lines {
namespace {

namespace cat = core::catalog;

using tobrek::app::testdata::field_issue;

// make_shared builds a separate ValidatedSystem from *example, so the edits to S2 never reach the
// example system.
struct Fields {
  catalogue::LoadedSystem example = *catalogue::load_example_system();
  EditContext ctx;
  Construction row;

  Fields() {
    // S2: sliding_2 declares W and a fixed depth; casement_1 keeps its handed leaf.
    auto other = std::make_shared<core::calc::ValidatedSystem>(*example);
    other->system.id = "S2";
    // In S2, sliding_2 declares W, a depth fixed at 20mm (its min equals its max) and a count n of
    // 1 to 4. Because S2 has no fixed_window, a move to S2 can clear a typology.
    for (auto &t : other->system.typologies)
      if (t.id == "sliding_2")
        t.inputs = {{"W", cat::InputDim::length, "1000mm", "3600mm"},
                    {"depth", cat::InputDim::length, "20mm", "20mm"},
                    {"n", cat::InputDim::count, "1", "4"}};
    std::erase_if(other->system.typologies, [](const auto &t) { return t.id == "fixed_window"; });
    ctx.systems.emplace("example_system", example);
    ctx.systems.emplace("S2", other);
    ctx.now = "now";
    row.id = 7;
    row.project_id = 1;
    row.position_code = "A1";
    row.system_id = "example_system";
    row.typology_id = "casement_1";
    row.handing = "left";
    // casement_1 does not declare D, which shows whether a step re-tidied the inputs.
    row.inputs = R"({"D":"5mm","H":"1000mm","W":"800mm"})";
    row.updated_at = "then";
  }

  std::expected<EditOutcome, store::AppError> apply(const EditFields &fields) const {
    // Passes a one-row span holding the fixture row, so the id matches it.
    return apply_update_fields(ctx, std::span(&row, 1), row.id, fields);
  }
  // The row after a successful update with a change.
  Construction updated(const EditFields &fields) const {
    // Returns a default row when the update fails or makes no single change, which then fails the
    // caller's comparisons.
    auto out = apply(fields);
    EXPECT_TRUE(out.has_value()) << store::fmt_app_error(out.error());
    if (!out || out->changes.size() != 1)
      return {};
    EXPECT_EQ(out->label, "update_fields");
    EXPECT_EQ(std::get<Construction>(*out->changes[0].before), row);
    return std::get<Construction>(*out->changes[0].after);
  }
};

TEST(FieldUpdates, KindSystemAndTypologyTidyTheirDependants) {
  Fields f;
  // Leaving catalogue keeps the size inputs H and W but drops D. Typology and handing stay because
  // the system did not change.
  Construction manual = f.updated({{"kind", " manual "}});
  EXPECT_EQ(manual.kind, lines::ConstructionKind::manual);
  EXPECT_EQ(manual.inputs, R"({"H":"1000mm","W":"800mm"})");
  EXPECT_EQ(manual.typology_id, "casement_1");
  EXPECT_EQ(manual.handing, "left");
  EXPECT_EQ(manual.updated_at, "now");

  // Back to catalogue with a typology whose drawing has no handed leaf.
  f.row = manual;
  // fixed_window has no handed leaf, so the handing goes. H and W are both declared, so they stay.
  Construction back = f.updated({{"kind", "catalogue"}, {"typology_id", "fixed_window"}});
  EXPECT_EQ(back.kind, lines::ConstructionKind::catalogue);
  EXPECT_EQ(back.typology_id, "fixed_window");
  EXPECT_EQ(back.handing, std::nullopt);
  EXPECT_EQ(back.inputs, R"({"H":"1000mm","W":"800mm"})");

  // Another system that has the typology: kept, inputs reduced, fixed ones added.
  f.row.kind = lines::ConstructionKind::catalogue;
  f.row.typology_id = "sliding_2";
  // H is dropped because sliding_2 in S2 does not declare it, depth is added from its fixed range,
  // and n stays absent.
  Construction moved = f.updated({{"system_id", " S2 "}});
  EXPECT_EQ(moved.system_id, "S2");
  EXPECT_EQ(moved.typology_id, "sliding_2");
  EXPECT_EQ(moved.inputs, R"({"W":"800mm","depth":"20mm"})");
  EXPECT_EQ(moved.handing, std::nullopt);
  // ... one without it: typology, handing and inputs cleared without error.
  f.row.typology_id = "fixed_window";
  // S2 has no fixed_window, so typology, handing and inputs are all cleared without error.
  Construction cleared = f.updated({{"system_id", "S2"}});
  EXPECT_EQ(cleared.typology_id, std::nullopt);
  EXPECT_EQ(cleared.handing, std::nullopt);
  EXPECT_EQ(cleared.inputs, "{}");
  // A handed leaf keeps the handing.
  f.row.typology_id = "casement_1";
  EXPECT_EQ(f.updated({{"system_id", "S2"}}).handing, "left");
  // A null typology clears.
  EXPECT_EQ(f.updated({{"typology_id", std::nullopt}}).inputs, "{}");
}

TEST(FieldUpdates, ReadsEveryField) {
  Fields f;
  // Each value is trimmed: an empty glazing clears it, a blank H removes that input, "+12" is 12
  // and "12.5" is 1250 centimes. D stays because no typology step runs.
  Construction c = f.updated({{"colour", "  RAL 9016 "},
                              {"glass_item_id", "+12"},
                              {"glazing", ""},
                              {"handing", " right"},
                              {"input:W", "1,5 m"},
                              {"input:H", " "},
                              {"notes", "n"},
                              {"position_code", " F1 "},
                              {"price_override", "12.5"},
                              {"quantity", " 12 "}});
  EXPECT_EQ(c.colour, "RAL 9016");
  EXPECT_EQ(c.glass_item_id, 12);
  EXPECT_EQ(c.glazing, std::nullopt);
  EXPECT_EQ(c.handing, "right");
  EXPECT_EQ(c.inputs, R"({"D":"5mm","W":"1.5m"})");
  EXPECT_EQ(c.notes, "n");
  EXPECT_EQ(c.position_code, "F1");
  EXPECT_EQ(c.price_override_centimes, 1250);
  EXPECT_EQ(c.quantity, 12);

  // Setting the system on the fixture directly skips tidying, so D and H remain beside the new
  // count n.
  f.row.system_id = "S2";
  f.row.typology_id = "sliding_2";
  EXPECT_EQ(f.updated({{"input:n", "007"}}).inputs,
            R"({"D":"5mm","H":"1000mm","W":"800mm","n":"7"})");
  f.row.price_override_centimes = 5;
  EXPECT_EQ(f.updated({{"price_override", std::nullopt}}).price_override_centimes, std::nullopt);
  // 32 characters of two bytes each are within the limit.
  std::string code;
  for (int i = 0; i < 32; ++i)
    code += "\u00E9";
  EXPECT_EQ(f.updated({{"position_code", code}}).position_code, code);
}

TEST(FieldUpdates, RefusesTheFirstWrongFieldInItsOrder) {
  Fields f;
  Construction manual = f.row;
  manual.kind = lines::ConstructionKind::manual;
  manual.typology_id.reset();
  // One character past colour's limit of 64.
  const std::string long_colour(65, 'c');
  struct Case {
    const char *what;
    EditFields fields;
    store::AppError error;
    bool on_manual = false;
  };
  // Each case is refused by its first wrong field in the order kind, system, typology, then the
  // other names in byte order. A bad kind hides a long colour, "a" comes before colour, and colour
  // before "zz".
  const Case cases[] = {
      {"kind null", {{"kind", std::nullopt}}, field_issue("E_ENTRY_INVALID", "kind")},
      {"kind case",
       {{"kind", "Manual"}, {"colour", long_colour}},
       field_issue("E_ENTRY_INVALID", "kind")},
      {"blank system", {{"system_id", " "}}, field_issue("E_ENTRY_INVALID", "system_id")},
      {"unknown system",
       {{"system_id", "S9"}},
       store::AppError{store::IssueError{"E_SYSTEM_NOT_PUBLISHED", {{"system", "S9"}}}}},
      {"unknown typology",
       {{"typology_id", " nope "}},
       store::AppError{store::IssueError{"E_UNKNOWN_REFERENCE", {{"typology", "nope"}}}}},
      {"unknown input",
       {{"input:D", "5"}},
       store::AppError{store::IssueError{"E_UNKNOWN_REFERENCE", {{"name", "D"}}}}},
      {"manual input",
       {{"input:depth", "5"}},
       store::AppError{store::IssueError{"E_UNKNOWN_REFERENCE", {{"name", "depth"}}}},
       true},
      {"length entry", {{"input:W", "1.200"}}, field_issue("E_ENTRY_AMBIGUOUS", "input:W")},
      {"quantity range", {{"quantity", "1001"}}, field_issue("E_QUANTITY_RANGE", "quantity")},
      {"quantity fraction", {{"quantity", "2.5"}}, field_issue("E_ENTRY_INVALID", "quantity")},
      {"quantity null", {{"quantity", std::nullopt}}, field_issue("E_ENTRY_INVALID", "quantity")},
      {"blank code", {{"position_code", "   "}}, field_issue("E_ENTRY_INVALID", "position_code")},
      {"null code",
       {{"position_code", std::nullopt}},
       field_issue("E_ENTRY_INVALID", "position_code")},
      {"long code",
       {{"position_code", std::string(33, 'A')}},
       field_issue("E_TEXT_TOO_LONG", "position_code")},
      {"handing case", {{"handing", "Left"}}, field_issue("E_ENTRY_INVALID", "handing")},
      {"glass sign", {{"glass_item_id", "-"}}, field_issue("E_ENTRY_INVALID", "glass_item_id")},
      {"glass overflow",
       {{"glass_item_id", "9223372036854775808"}},
       field_issue("E_ENTRY_INVALID", "glass_item_id")},
      {"price decimals",
       {{"price_override", "12.345"}},
       field_issue("E_MONEY_DECIMALS", "price_override")},
      {"price range",
       {{"price_override", "1000000000.01"}},
       field_issue("E_MONEY_RANGE", "price_override")},
      {"colour before unknown",
       {{"colour", long_colour}, {"zz", "x"}},
       field_issue("E_TEXT_TOO_LONG", "colour")},
      {"unknown before colour",
       {{"colour", long_colour}, {"a", "x"}},
       field_issue("E_UNKNOWN_FIELD", "a")},
      {"notes limit", {{"notes", std::string(2001, 'n')}}, field_issue("E_TEXT_TOO_LONG", "notes")},
  };
  for (const Case &c : cases) {
    // Every case starts from a fresh fixture row or the manual one.
    f.row = c.on_manual ? manual : Fields().row;
    auto out = f.apply(c.fields);
    ASSERT_FALSE(out.has_value()) << c.what;
    EXPECT_EQ(out.error(), c.error) << c.what;
  }
  // A valid field still succeeds on the last case's row, and an id absent from the span is not
  // found.
  EXPECT_EQ(f.apply({{"glass_item_id", "1"}}).has_value(), true);
  EXPECT_EQ(apply_update_fields(f.ctx, std::span(&f.row, 1), 99, {}).error(),
            store::not_found_error(99));
}

TEST(FieldUpdates, NoChangeUnlessTheRowOrItsInputsTextChanges) {
  Fields f;
  f.row.colour = "white";
  f.row.inputs = R"({"H":"1000mm","W":"800mm"})";
  // A trimmed value equal to the stored one, or no fields at all, reports no change.
  EXPECT_TRUE(f.apply({{"colour", " white "}})->changes.empty());
  EXPECT_TRUE(f.apply({})->changes.empty());
  // The same inputs written another way are rewritten in the one form.
  f.row.inputs = R"({ "W": "800mm", "H":"1000mm" })";
  // Only the inputs text differs here, and rewriting it in its one form is itself a change.
  EXPECT_EQ(f.updated({}).inputs, R"({"H":"1000mm","W":"800mm"})");
}

// A unit price typed, changed or cleared alone leaves the stamp and the
// inputs text as stored (both count for the plan); with anything else it
// is an edit like any other.
TEST(FieldUpdates, APriceAloneKeepsTheStampAndTheInputsText) {
  struct Case {
    const char *what;
    std::optional<std::int64_t> stored_price;
    EditFields fields;
    std::optional<std::int64_t> price;
    bool stamped;
  };
  // The stored inputs text is not in its one form, so only a price-alone update keeps it as
  // written. A colour equal to the stored white still counts as a price alone.
  const std::vector<Case> cases = {
      {"typed", std::nullopt, {{"price_override", "250.50"}}, 25050, false},
      {"changed", 100, {{"price_override", "3"}}, 300, false},
      {"cleared", 100, {{"price_override", " "}}, std::nullopt, false},
      {"typed with the colour it has",
       std::nullopt,
       {{"price_override", "2"}, {"colour", "white"}},
       200,
       false},
      {"typed with a new colour",
       std::nullopt,
       {{"price_override", "2"}, {"colour", "red"}},
       200,
       true},
      {"typed with a quantity",
       std::nullopt,
       {{"price_override", "2"}, {"quantity", "3"}},
       200,
       true},
  };
  for (const auto &c : cases) {
    Fields f;
    f.row.colour = "white";
    f.row.inputs = R"({ "W": "800mm", "H":"1000mm" })";
    f.row.price_override_centimes = c.stored_price;
    const auto out = f.apply(c.fields);
    ASSERT_TRUE(out.has_value()) << c.what;
    ASSERT_EQ(out->changes.size(), 1u) << c.what;
    const auto &after = std::get<Construction>(*out->changes[0].after);
    EXPECT_EQ(after.price_override_centimes, c.price) << c.what;
    // A stamped row carries the context's "now", and an unstamped one the stored "then".
    EXPECT_EQ(after.updated_at, c.stamped ? "now" : "then") << c.what;
    if (!c.stamped) {
      EXPECT_EQ(after.inputs, f.row.inputs) << c.what;
    }
  }
}

} // namespace
} // namespace tobrek::app::lines
