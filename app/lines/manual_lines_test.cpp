/*
 * Exercises the manual-line edits, the field checks and the line list. The Lines fixture sets up
 * manual construction 3, non-manual construction 4 and count lines with ids from 10 and sort keys
 * from 0, with 50 as the next new id. apply never changes ctx, so every call in a test sees the
 * original lines. summary reduces each change to its id, sort key, updated_at and '+', '-' or '~'
 * for insert, delete or update, checking the row kind and id along the way.
 */
#include "lines/manual_lines.hpp"

#include <gtest/gtest.h>

#include "lines/testdata/workspace.hpp"
#include "testdata/errors.hpp"

namespace tobrek::app::lines {
namespace {

using tobrek::app::testdata::field_issue;

struct Lines {
  EditContext ctx;
  std::vector<Construction> rows;

  explicit Lines(std::size_t count, ManualLineKind kind = ManualLineKind::piece) {
    ctx.now = "now";
    ctx.next_manual_line_id = 50;
    Construction manual;
    manual.id = 3;
    manual.kind = lines::ConstructionKind::manual;
    Construction catalogue;
    catalogue.id = 4;
    rows = {manual, catalogue};
    for (std::size_t i = 0; i < count; ++i) {
      ManualLine line;
      line.id = 10 + static_cast<std::int64_t>(i);
      line.construction_id = 3;
      line.sort_key = static_cast<std::int64_t>(i);
      line.kind = kind;
      line.updated_at = "then";
      ctx.lines.push_back(line);
    }
  }

  std::expected<EditOutcome, store::AppError> apply(const LineOp &op, std::int64_t on = 3) {
    return apply_manual_line_op(ctx, rows, on, op);
  }

  // (id, sort key, updated_at, inserted/deleted) of each change, in order.
  static std::vector<std::tuple<std::int64_t, std::int64_t, std::string, char>>
  summary(const EditOutcome &out) {
    std::vector<std::tuple<std::int64_t, std::int64_t, std::string, char>> s;
    for (const auto &c : out.changes) {
      EXPECT_EQ(c.kind, RowKind::manual_line);
      // An insert has only an after state and a delete only a before state, so the line is taken
      // from whichever one exists.
      const auto &line = std::get<ManualLine>(c.after ? *c.after : *c.before);
      EXPECT_EQ(line.id, c.id);
      s.emplace_back(line.id, line.sort_key, line.updated_at,
                     !c.before  ? '+'
                     : !c.after ? '-'
                                : '~');
    }
    return s;
  }
};

using Summary = std::vector<std::tuple<std::int64_t, std::int64_t, std::string, char>>;

TEST(ManualLineOps, AddDeleteAndMoveRenumberWithMinimalChanges) {
  Lines l(3);
  // Adding kind other with no anchor appends the line at key 3, and its quantity defaults to 1000
  // thousandths, one unit.
  auto at_end = l.apply(AddLine{3, std::nullopt, "other", {}}).value();
  EXPECT_EQ(Lines::summary(at_end), (Summary{{50, 3, "now", '+'}}));
  EXPECT_EQ(std::get<ManualLine>(*at_end.changes[0].after).quantity, 1000);
  EXPECT_EQ(at_end.label, "add_line");
  EXPECT_EQ(at_end.focus, std::nullopt);

  // Inserting after id 10 takes key 1 and pushes 11 and 12 to keys 2 and 3; the insert comes last.
  auto after_first = l.apply(AddLine{3, 10, "glass", {{"quantity", "3"}}}).value();
  EXPECT_EQ(Lines::summary(after_first),
            (Summary{{11, 2, "now", '~'}, {12, 3, "now", '~'}, {50, 1, "now", '+'}}));
  EXPECT_EQ(std::get<ManualLine>(*after_first.changes[2].after).quantity, 3);
  // An unknown anchor id is reported as not found.
  EXPECT_EQ(l.apply(AddLine{3, 99, "glass", {}}).error(), store::not_found_error(99));

  // The deleted line keeps its old key and timestamp, and the two lines after it move up.
  auto removed = l.apply(DeleteLine{3, 10}).value();
  EXPECT_EQ(Lines::summary(removed),
            (Summary{{10, 0, "then", '-'}, {11, 0, "now", '~'}, {12, 1, "now", '~'}}));
  EXPECT_EQ(removed.label, "delete_line");

  // Moving id 12 to the front renumbers all three lines, listed in their new order.
  auto moved = l.apply(MoveLine{3, 12, 0}).value();
  EXPECT_EQ(Lines::summary(moved),
            (Summary{{12, 0, "now", '~'}, {10, 1, "now", '~'}, {11, 2, "now", '~'}}));
  // Moving id 10 to index 1 swaps it with 11 and leaves 12 untouched.
  auto swap = l.apply(MoveLine{3, 10, 1}).value();
  EXPECT_EQ(Lines::summary(swap), (Summary{{11, 0, "now", '~'}, {10, 1, "now", '~'}}));
  // Id 11 already sits at index 1, so nothing changes.
  EXPECT_TRUE(l.apply(MoveLine{3, 11, 1})->changes.empty());
  // Index 3 lies past the last of three lines.
  EXPECT_EQ(l.apply(MoveLine{3, 11, 3}).error(), field_issue("E_ENTRY_INVALID", "to"));
  EXPECT_EQ(l.apply(MoveLine{3, 99, 0}).error(), store::not_found_error(99));
}

TEST(ManualLineOps, TheConstructionAndTheLimitAreCheckedFirst) {
  // 500 lines is the limit, so the error reports 501 as the value.
  Lines full(500);
  const store::AppError too_large{store::IssueError{
      "E_JOB_TOO_LARGE", {{"what", "lines"}, {"value", "501"}, {"limit", "500"}}}};
  EXPECT_EQ(full.apply(AddLine{3, std::nullopt, "piece", {}}).error(), too_large);
  // The kind is checked before the limit.
  EXPECT_EQ(full.apply(AddLine{3, std::nullopt, "profile", {}}).error(),
            field_issue("E_ENTRY_INVALID", "kind"));
  Lines almost(499);
  EXPECT_TRUE(almost.apply(AddLine{3, std::nullopt, "piece", {}}).has_value());
  // Construction 4 exists but is not manual, while construction 8 is not in rows at all.
  EXPECT_EQ(almost.apply(DeleteLine{4, 10}, 4).error(),
            store::coded_error(store::ErrorCode::E_NOT_MANUAL));
  EXPECT_EQ(almost.apply(DeleteLine{8, 10}, 8).error(), store::not_found_error(8));
}

TEST(ManualLineOps, FieldsAreCheckedByNameInByteOrder) {
  ManualLine piece;
  piece.kind = ManualLineKind::piece;
  ManualLine accessory;
  accessory.kind = ManualLineKind::accessory;
  ManualLine other;
  other.kind = ManualLineKind::other;
  const std::string long_label(121, 'l');
  struct Case {
    const ManualLine *line;
    EditFields fields;
    store::AppError error;
  };
  // Each case has one failing field, or two where byte order decides which one is reported; a
  // piece refuses width, an accessory refuses length and kind other refuses item_id.
  const Case refused[] = {
      {&accessory, {{"length", "1200"}}, field_issue("E_UNKNOWN_FIELD", "length")},
      {&piece, {{"width", "1200"}}, field_issue("E_UNKNOWN_FIELD", "width")},
      {&piece, {{"quantity", "0"}}, field_issue("E_QUANTITY_RANGE", "quantity")},
      {&piece, {{"quantity", "1001"}}, field_issue("E_QUANTITY_RANGE", "quantity")},
      {&piece, {{"quantity", "2.5"}}, field_issue("E_ENTRY_INVALID", "quantity")},
      {&piece, {{"quantity", "12 kg"}}, field_issue("E_ENTRY_INVALID", "quantity")},
      {&piece, {{"quantity", std::nullopt}}, field_issue("E_ENTRY_INVALID", "quantity")},
      {&piece,
       {{"convention", "pointy"}, {"quantity", "0"}},
       field_issue("E_ENTRY_INVALID", "convention")},
      {&piece, {{"label", long_label}}, field_issue("E_TEXT_TOO_LONG", "label")},
      {&piece, {{"item_id", "-"}}, field_issue("E_ENTRY_INVALID", "item_id")},
      {&piece, {{"start_angle", "45deg"}}, field_issue("E_ENTRY_INVALID", "start_angle")},
      {&piece, {{"length", "1.200"}}, field_issue("E_ENTRY_AMBIGUOUS", "length")},
      {&other, {{"item_id", "5"}}, field_issue("E_UNKNOWN_FIELD", "item_id")},
  };
  for (const Case &c : refused)
    EXPECT_EQ(validate_manual_line(*c.line, c.fields).error(), c.error) << c.fields.begin()->first;

  // Values are trimmed, the length comes back normalised with a unit, and item_id accepts an
  // explicit plus sign.
  ManualLine angled = validate_manual_line(piece, {{"start_angle", " 45 "},
                                                   {"convention", "short_point"},
                                                   {"length", "1200"},
                                                   {"item_id", " +7 "}})
                          .value();
  EXPECT_EQ(angled.start_angle, "45");
  EXPECT_EQ(angled.convention, "short_point");
  EXPECT_EQ(angled.length, "1200mm");
  EXPECT_EQ(angled.item_id, 7);
  // Clearing the only non-square angle makes both ends square, so the convention is dropped too.
  ManualLine squared = validate_manual_line(angled, {{"start_angle", std::nullopt}}).value();
  EXPECT_EQ(squared.start_angle, std::nullopt);
  EXPECT_EQ(squared.convention, std::nullopt);
  // A convention is dropped in the same edit that sets it when both angles are 90, however they
  // are written.
  ManualLine ninety =
      validate_manual_line(
          piece, {{"start_angle", "90.0"}, {"end_angle", "90"}, {"convention", "long_point"}})
          .value();
  EXPECT_EQ(ninety.start_angle, "90.0");
  EXPECT_EQ(ninety.end_angle, "90");
  EXPECT_EQ(ninety.convention, std::nullopt);
  // 120 two-byte characters still fit, because the limit counts characters rather than bytes.
  std::string label;
  for (int i = 0; i < 120; ++i)
    label += "\u0639";
  EXPECT_EQ(validate_manual_line(piece, {{"label", label}})->label, label);
  EXPECT_EQ(validate_manual_line(piece, {{"label", "   "}})->label, std::nullopt);
  // A quantity of 3 on kind other is stored as 3000 thousandths.
  EXPECT_EQ(validate_manual_line(other, {{"quantity", "3"}})->quantity, 3000);

  // Repeating the stored values changes nothing.
  Lines l(1);
  l.ctx.lines[0] = angled;
  l.ctx.lines[0].id = 10;
  l.ctx.lines[0].construction_id = 3;
  // The same start angle and the already normalised length give an identical line, so there is no
  // change and no new timestamp.
  auto same = l.apply(UpdateLine{3, 10, {{"start_angle", "45"}, {"length", "1200mm"}}}).value();
  EXPECT_TRUE(same.changes.empty());
  EXPECT_EQ(same.label, "update_line");
  // A real difference is stamped with the context's now.
  auto changed = l.apply(UpdateLine{3, 10, {{"length", "1300"}}}).value();
  ASSERT_EQ(changed.changes.size(), 1u);
  EXPECT_EQ(std::get<ManualLine>(*changed.changes[0].after).updated_at, "now");
}

TEST(ManualLineViews, ListsTheLinesWithTheirIssues) {
  // The workspace holds manual construction 1 and non-manual construction 2, while id 9 does not
  // exist.
  testdata::Workspace ws;
  Construction manual = ws.row(1, "", "{}");
  manual.kind = lines::ConstructionKind::manual;
  ws.insert(manual);
  ws.insert(ws.row(2, "fixed_window", "{}"));
  // A manual construction with no lines lists as empty.
  EXPECT_TRUE(list_manual_lines(ws.conn, 1)->empty());
  EXPECT_EQ(list_manual_lines(ws.conn, 2).error(),
            store::coded_error(store::ErrorCode::E_NOT_MANUAL));
  EXPECT_EQ(list_manual_lines(ws.conn, 9).error(), store::not_found_error(9));

  ws.item(5, "profile", "P5", R"(["6000mm"])");
  ManualLine piece;
  piece.id = 1;
  piece.construction_id = 1;
  piece.kind = ManualLineKind::piece;
  piece.updated_at = "x";
  ws.insert(piece);
  ManualLine other = piece;
  other.id = 2;
  other.sort_key = 1;
  other.kind = ManualLineKind::other;
  other.quantity = 2500;
  other.label = "Foam";
  ws.insert(other);
  ManualLine cut = piece;
  cut.id = 3;
  cut.sort_key = 2;
  cut.item_id = 5;
  cut.length = "1.5m";
  ws.insert(cut);

  auto views = list_manual_lines(ws.conn, 1).value();
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[0].issues, (std::vector<IssueView>{IssueView{
                                 "E_MANUAL_LINE_INVALID", {{"field", "article"}, {"line", "1"}}}}));
  EXPECT_EQ(views[0].quantity, "1");
  // 2500 thousandths on kind other show as 2.5.
  EXPECT_EQ(views[1].quantity, "2.5");
  EXPECT_EQ(views[1].kind, ManualLineKind::other);
  EXPECT_TRUE(views[1].issues.empty());
  // Article 5 is found, so its reference is filled in and the line has no issue.
  EXPECT_EQ(views[2].item, (ItemRef{5, pricing::ItemKind::profile, "P5", "Name P5"}));
  // The stored length text is shown together with its parsed value.
  EXPECT_EQ(views[2].length, (InputView{"1.5m", "1500"}));
  EXPECT_TRUE(views[2].issues.empty());
}

} // namespace
} // namespace tobrek::app::lines
