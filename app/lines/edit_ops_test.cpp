/*
 * Exercises the row operations and their helpers through apply_row_edit_op, using a fixture that
 * holds the loaded example system. Each test checks the order and content of the returned changes:
 * shifted rows, the created or edited row, copied or removed manual lines and, last, the project
 * header change. The position code and quantity parsers are checked on their own with fixed
 * tables.
 */
#include "lines/edit_ops.hpp"

#include <gtest/gtest.h>

#include "catalogue/published.hpp"

namespace tobrek::app::lines {
namespace {

// Registers the example system under the id that the rows and the default both use. New ids start
// at 10 and 20, so created constructions and lines are easy to tell from the fixture's own ids.
struct Fixture {
  catalogue::LoadedSystem example = *catalogue::load_example_system();
  ProjectRow project{1, "Villa", 1, std::nullopt, std::nullopt, std::nullopt, "c", "old"};
  EditContext ctx;

  Fixture() {
    ctx.systems.emplace("example_system", example);
    ctx.default_system_id = "example_system";
    ctx.now = "now";
    ctx.next_construction_id = 10;
    ctx.next_manual_line_id = 20;
  }

  // Rows carry updated_at "then", so a moved row that still shows it proves that renumbering does
  // not stamp it.
  static Construction row(std::int64_t id, std::int64_t sort_key, std::string code,
                          std::optional<std::string> typology = std::nullopt) {
    Construction c;
    c.id = id;
    c.project_id = 1;
    c.sort_key = sort_key;
    c.position_code = std::move(code);
    c.system_id = "example_system";
    c.typology_id = std::move(typology);
    c.updated_at = "then";
    return c;
  }
};

// Only for changes whose after state is a Construction.
const Construction &after_row(const RowChange &change) {
  return std::get<Construction>(*change.after);
}

TEST(EditOps, InsertIntoEmptyAndBetweenRows) {
  Fixture f;
  // An empty span gives two changes, the new row and the header; with zero rows the code is P1 and
  // the sort key is 0.
  auto first = apply_row_edit_op(f.ctx, f.project, {}, InsertAfter{std::nullopt}).value();
  ASSERT_EQ(first.changes.size(), 2u);
  const Construction &created = after_row(first.changes[0]);
  EXPECT_EQ(created.position_code, "P1");
  EXPECT_EQ(created.sort_key, 0);
  EXPECT_EQ(created.system_id, "example_system");
  EXPECT_EQ(created.inputs, "{}");
  EXPECT_EQ(created.updated_at, "now");
  EXPECT_EQ(first.changes[1].kind, RowKind::project);
  EXPECT_EQ(std::get<ProjectRow>(*first.changes[1].after).updated_at, "now");
  EXPECT_EQ(first.focus, (Focus{10, "positionCode"}));
  EXPECT_EQ(first.label, "insert");

  std::vector<Construction> rows{Fixture::row(1, 0, "A1"), Fixture::row(2, 1, "A2", "sliding_2"),
                                 Fixture::row(3, 2, "A3")};
  rows[1].colour = "white";
  // Inserting after id 2 (index 1) moves row 3 from key 2 to 3 and gives the new row key 2. The
  // new row continues A2 as A3, the same code row 3 already has, and takes its typology and colour
  // from row 2.
  auto between = apply_row_edit_op(f.ctx, f.project, rows, InsertAfter{2}).value();
  ASSERT_EQ(between.changes.size(), 3u);
  EXPECT_EQ(after_row(between.changes[0]).id, 3);
  EXPECT_EQ(after_row(between.changes[0]).sort_key, 3);
  EXPECT_EQ(after_row(between.changes[0]).updated_at, "then");
  const Construction &inserted = after_row(between.changes[1]);
  EXPECT_EQ(inserted.position_code, "A3");
  EXPECT_EQ(inserted.sort_key, 2);
  EXPECT_EQ(inserted.typology_id, "sliding_2");
  EXPECT_EQ(inserted.colour, "white");

  // The manual insert copies the colour but not the typology.
  auto manual = apply_row_edit_op(f.ctx, f.project, rows, InsertManual{2}).value();
  EXPECT_EQ(after_row(manual.changes[1]).kind, lines::ConstructionKind::manual);
  EXPECT_EQ(after_row(manual.changes[1]).typology_id, std::nullopt);
  EXPECT_EQ(after_row(manual.changes[1]).colour, "white");

  // An unknown `after` id is passed out unchanged as not_found_error.
  EXPECT_EQ(apply_row_edit_op(f.ctx, f.project, rows, InsertAfter{99}).error(),
            store::not_found_error(99));
}

TEST(EditOps, FixedInputsAreFilledOnInsert) {
  Fixture f;
  std::vector<core::catalog::Input> inputs{
      {"depth", core::catalog::InputDim::length, "20mm", "20mm"},
      {"W", core::catalog::InputDim::length, "400mm", "2400mm"},
      {"n", core::catalog::InputDim::count, "2", "2"}};
  // Only depth is added: W has different bounds, and n is already set to 3 even though its bounds
  // are 2..2.
  InputsMap map{{"n", "3"}};
  fill_fixed_inputs(inputs, map);
  EXPECT_EQ(map, (InputsMap{{"depth", "20mm"}, {"n", "3"}}));
  EXPECT_EQ(inputs_to_json(map), R"({"depth":"20mm","n":"3"})");
  // Valid JSON that is not an object reads as an empty map.
  EXPECT_TRUE(read_inputs_map("[1]").empty());
  InputsMap sized{{"W", "1"}, {"H", "2"}, {"x", "3"}};
  keep_size_inputs(sized);
  EXPECT_EQ(sized, (InputsMap{{"H", "2"}, {"W", "1"}}));
}

TEST(EditOps, DuplicateAndDeleteCarryTheManualLines) {
  Fixture f;
  // Row 1 is manual with three lines, ids 5 to 7. Duplicating it shifts row 2 to key 2 and places
  // the copy at key 1 as M2. The lines are copied to ids 20 to 22 on construction 10, keeping
  // their sort keys.
  std::vector<Construction> rows{Fixture::row(1, 0, "M1"), Fixture::row(2, 1, "X")};
  rows[0].kind = lines::ConstructionKind::manual;
  for (std::int64_t i = 0; i < 3; ++i) {
    ManualLine m;
    m.id = 5 + i;
    m.construction_id = 1;
    m.sort_key = i;
    m.kind = ManualLineKind::other;
    m.updated_at = "then";
    f.ctx.lines.push_back(m);
  }
  auto dup = apply_row_edit_op(f.ctx, f.project, rows, Duplicate{1}).value();
  ASSERT_EQ(dup.changes.size(), 6u); // moved row, copy, three lines, header
  EXPECT_EQ(after_row(dup.changes[0]).sort_key, 2);
  EXPECT_EQ(after_row(dup.changes[1]).sort_key, 1);
  EXPECT_EQ(after_row(dup.changes[1]).position_code, "M2");
  for (int k = 0; k < 3; ++k) {
    const auto &line = std::get<ManualLine>(*dup.changes[2 + k].after);
    EXPECT_EQ(line.id, 20 + k);
    EXPECT_EQ(line.construction_id, 10);
    EXPECT_EQ(line.sort_key, k);
  }

  // Deleting row 1 lists its lines, then the row, then row 2 moving up to key 0, then the header.
  auto del = apply_row_edit_op(f.ctx, f.project, rows, Delete{1}).value();
  std::vector<std::pair<RowKind, std::int64_t>> order;
  for (const auto &c : del.changes)
    order.emplace_back(c.kind, c.id);
  EXPECT_EQ(order, (std::vector<std::pair<RowKind, std::int64_t>>{{RowKind::manual_line, 5},
                                                                  {RowKind::manual_line, 6},
                                                                  {RowKind::manual_line, 7},
                                                                  {RowKind::construction, 1},
                                                                  {RowKind::construction, 2},
                                                                  {RowKind::project, 1}}));
  EXPECT_EQ(after_row(del.changes[4]).sort_key, 0);
  EXPECT_EQ(del.focus, std::nullopt);
}

TEST(EditOps, SetSizeReadsBothLengths) {
  Fixture f;
  Construction window = Fixture::row(1, 0, "A", "fixed_window");
  Construction bare = Fixture::row(2, 1, "B");
  Construction manual = Fixture::row(3, 2, "C");
  manual.kind = lines::ConstructionKind::manual;
  std::vector<Construction> rows{window, bare, manual};
  auto field = [](const char *code) {
    return store::AppError{store::IssueError{code, {{"field", "size"}}}};
  };
  struct Case {
    std::int64_t id;
    const char *text;
    std::optional<store::AppError> error;
  };
  // Accepted cases cover every separator, including one on a manual row. Refused ones show a
  // missing separator, a missing width, a third part, an ambiguous length that the parser reports
  // itself, and a catalogue row with no typology.
  const Case cases[] = {
      {1, "1200 x 1400", std::nullopt},
      {1, "1200*1400", std::nullopt},
      {1, "1200\u00D71400", std::nullopt},
      {3, "1200X1400", std::nullopt},
      {1, "1200", field("E_ENTRY_INVALID")},
      {1, "x1400", field("E_ENTRY_INVALID")},
      {1, "1200x1400x5", field("E_ENTRY_INVALID")},
      {1, "1.200x1400", field("E_ENTRY_AMBIGUOUS")},
      {2, "1200x1400", store::coded_error(store::ErrorCode::E_NO_TYPOLOGY)},
  };
  for (const auto &c : cases) {
    auto out = apply_row_edit_op(f.ctx, f.project, rows, SetSize{c.id, c.text});
    if (c.error) {
      EXPECT_EQ(out.error(), *c.error) << c.text;
      continue;
    }
    ASSERT_TRUE(out.has_value()) << c.text;
    ASSERT_EQ(out->changes.size(), 2u) << c.text;
    // Every accepted text is stored in millimetres with the names sorted, H before W.
    EXPECT_EQ(after_row(out->changes[0]).inputs, R"({"H":"1400mm","W":"1200mm"})");
    EXPECT_EQ(out->label, "set_size");
  }
  // Writing the stored values again changes nothing, not even the header.
  rows[0].inputs = R"({"H":"1400mm","W":"1200mm"})";
  auto same = apply_row_edit_op(f.ctx, f.project, rows, SetSize{1, "1200x1400"}).value();
  EXPECT_TRUE(same.changes.empty());
}

TEST(EditOps, PositionCodesAndQuantities) {
  // Exactly 32 characters long, so its next code, with the 9 becoming 10, would have 33.
  const std::string long_code = std::string(31, 'A') + "9";
  // With row_count 3 every fallback is P4. The last code is the largest uint128 value, which
  // cannot be increased.
  const std::pair<std::string, std::string> codes[] = {
      {"A9", "A10"},  {"F09", "F10"},    {"P007", "P008"},
      {"12", "13"},   {"X-5", "X-6"},    {"", "P4"},
      {"Door", "P4"}, {long_code, "P4"}, {"340282366920938463463374607431768211455", "P4"}};
  for (const auto &[code, next] : codes)
    EXPECT_EQ(next_position_code(code, 3), next) << code;

  // Surrounding space and leading zeros are accepted; a sign, a decimal point or an inner space is
  // not.
  EXPECT_EQ(parse_quantity_entry(" 007 ").value(), 7);
  EXPECT_EQ(parse_quantity_entry("1000").value(), 1000);
  for (const char *bad : {"", "-1", "1.5", "1 0", "+2"})
    EXPECT_EQ(parse_quantity_entry(bad).error(), store::ErrorCode::E_ENTRY_INVALID) << bad;
  // The 20-digit value is refused by its length before any conversion.
  for (const char *range : {"0", "1001", "99999999999999999999"})
    EXPECT_EQ(parse_quantity_entry(range).error(), store::ErrorCode::E_QUANTITY_RANGE) << range;
}

} // namespace
} // namespace tobrek::app::lines
