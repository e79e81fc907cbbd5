/*
 * Tests the history helpers on plain values: trimming by count and by bytes, a new push emptying
 * redo, shifting in both directions, the flags of a present and an absent system, and renaming
 * onto a taken, the same or an absent id.
 */
#include "catalogue/draft_history.hpp"

#include <gtest/gtest.h>

namespace tobrek::app::catalogue {
namespace {

std::vector<std::string> befores(const std::vector<DraftHistoryEntry> &list) {
  std::vector<std::string> out;
  for (const auto &e : list)
    out.push_back(e.before);
  return out;
}

TEST(DraftHistory, PushEmptiesRedoAndKeepsTheNewestWithinBothBounds) {
  DraftHistory h;
  // There are 1001 pushes against a bound of 1000, so only the first, whose before is "0", is
  // dropped, and the front becomes "1".
  for (int i = 0; i < 1001; ++i)
    push_draft_history(h, std::to_string(i), "a", "catalogue_set");
  ASSERT_EQ(h.undo.size(), max_history_entries);
  EXPECT_EQ(h.undo.front().before, "1");

  shift_draft_history(h, true);
  EXPECT_EQ(h.redo.size(), 1u);
  push_draft_history(h, "x", "y", "catalogue_insert");
  EXPECT_TRUE(h.redo.empty());

  // Bytes: two entries of half the bound and a bit fit no longer together.
  DraftHistory big;
  // Each entry weighs 1 + half bytes, so two come to the bound plus 2 and the older one is
  // trimmed.
  const std::string half(max_history_bytes / 2, 'b');
  push_draft_history(big, "1", half, "catalogue_set");
  push_draft_history(big, "2", half, "catalogue_set");
  EXPECT_EQ(befores(big.undo), (std::vector<std::string>{"2"}));
  // The newest stays even alone over the bound.
  push_draft_history(big, "3", half + half, "catalogue_set");
  // Alone, entry "3" weighs the bound plus 1, yet it stays because the loop never drops the last
  // entry.
  EXPECT_EQ(befores(big.undo), (std::vector<std::string>{"3"}));
}

TEST(DraftHistory, ShiftFlagsAndRename) {
  DraftHistories all;
  push_draft_history(all["s"], "a", "b", "catalogue_set");
  push_draft_history(all["s"], "b", "c", "catalogue_insert");
  shift_draft_history(all["s"], true);
  // After one undo, the set entry is newest in undo and the insert newest in redo, so each label
  // comes from its own list.
  EXPECT_EQ(draft_history_flags(all, "s"),
            (HistoryFlags{true, true, "catalogue_set", "catalogue_insert"}));
  shift_draft_history(all["s"], false);
  // The second redo finds redo empty and changes nothing, leaving both entries in undo.
  shift_draft_history(all["s"], false); // nothing left to redo
  EXPECT_EQ(all["s"].undo.size(), 2u);
  EXPECT_EQ(draft_history_flags(all, "none"), HistoryFlags{});

  push_draft_history(all["t"], "old", "old", "catalogue_move");
  EXPECT_EQ(rename_draft_history(all, "s", "s"), "s");
  EXPECT_EQ(rename_draft_history(all, "s", "t"), "t");
  EXPECT_FALSE(all.contains("s"));
  EXPECT_EQ(all["t"].undo.size(), 2u); // the moved history replaced t's own
  // Renaming from an id with no history still creates an empty history under the new id.
  EXPECT_EQ(rename_draft_history(all, "gone", "u"), "u");
  EXPECT_TRUE(all.at("u").undo.empty());
}

} // namespace
} // namespace tobrek::app::catalogue
