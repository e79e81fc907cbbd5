/*
 * Drives the workspace thread end to end through the RunningWorkspace fixture. Each test seeds the
 * workspace file with SQL before start(), sends requests over the channel, and then checks the
 * replies, the rows left in the file, the notes gathered at start-up, captured standard error or
 * the process's thread names. Requests queued before start() show that messages are served in
 * queue order and that a later request can cancel an earlier one. Replacing the fixture's
 * unstarted handle lets a second thread start on the same file.
 */
#include "workspace/actor.hpp"

#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "pricing/items.hpp"
#include "workspace/testdata/running_workspace.hpp"

namespace tobrek::app::workspace {
namespace {

using testing::error_text;
using testing::fixed_stamp;
using testing::RunningWorkspace;

// A request of every kind the switch knows, so requests added later are
// covered too.
std::vector<WorkspaceRequest> one_of_each_request() {
  // The templated lambda expands every alternative index of the WorkspaceRequest variant into one
  // value-initialised request, so the vector holds exactly one default request per alternative and
  // a new alternative joins the test with no edit here.
  return []<std::size_t... I>(std::index_sequence<I...>) {
    return std::vector<WorkspaceRequest>{std::variant_alternative_t<I, WorkspaceRequest>{}...};
  }
  (std::make_index_sequence<std::variant_size_v<WorkspaceRequest>>());
}

std::int64_t count(store::Connection &conn, std::string_view sql) {
  // -1 stands for a failed query, so a broken statement fails the comparison instead of passing as
  // a real count.
  return conn.query_int(sql).value_or(-1);
}

TEST(WorkspaceActor, AFileOfAnotherVersionGetsTheSameAnswerForEveryRequest) {
  RunningWorkspace ws;
  // The file's user_version is set to 5 before start-up; the expected error text shows the build
  // needs 6, so start-up fails and every request kind must get that same failure.
  ws.exec("PRAGMA user_version = 5");
  ws.start();
  for (auto &request : one_of_each_request()) {
    const auto kind = request_kind(request);
    auto result = ws.call(std::move(request));
    // The request's kind name is streamed with each assertion so a failure names the request that
    // broke it.
    ASSERT_FALSE(result.has_value()) << core::enum_name(kind);
    EXPECT_EQ(result.error(),
              store::AppError::other("workspace database is version 5, this build needs 6"))
        << core::enum_name(kind);
  }
  // Exactly one note for the whole run: the version refusal is noted once at start-up, not once
  // per answered request.
  const auto notes = ws.handle().notes->all();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("version 5"), std::string::npos);
}

TEST(WorkspaceActor, ARefusedExampleCatalogueFailsEveryRequest) {
  RunningWorkspace ws;
  auto unstarted = std::move(ws.unstarted);
  // The example catalogue document is "{}", so start-up is refused with a coded error; the thread
  // itself still starts, which is why start_workspace_thread succeeds.
  auto started = shell::start_workspace_thread(std::move(unstarted.receiver), unstarted.handle,
                                               {ws.file(), "{}", &testing::fixed_clock(), {}});
  ASSERT_TRUE(started.has_value());
  // GetRounding reads only memory, yet it still fails with the start-up error's text.
  auto result =
      shell::wait_workspace_reply(shell::send_workspace_request(unstarted.handle, GetRounding{}));
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(error_text(result).starts_with("catalogue refused: E_")) << error_text(result);
}

TEST(WorkspaceActor, RunsOnAThreadNamedWorkspace) {
  RunningWorkspace ws;
  ws.start();
  ASSERT_TRUE(ws.call(GetRounding{}).has_value());
  std::multiset<std::string> names;
  // Each thread's name is read from /proc/self/task/<id>/comm, a Linux interface; exactly one
  // thread must be named "workspace".
  for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  EXPECT_EQ(names.count("workspace"), 1u);
}

TEST(WorkspaceActor, StartUpCopiesTheExampleArticlesAndLinksOldOffcutsOnce) {
  RunningWorkspace ws;
  const std::string offcut = "INSERT INTO offcuts (code, system_id, profile_id, colour, "
                             "length_nm, status, created_at, updated_at, item_id) VALUES ";
  // One user article with origin 'quick' and two offcuts: C1 has no article, C2 is already linked
  // to article 1.
  ws.exec("INSERT INTO items (kind, supplier, code, name, price_unit, origin, created_at, "
          "updated_at) VALUES ('profile', 'Other', 'X1', 'x', 'm', 'quick', 't', 't')");
  ws.exec(offcut + "('C1', 'example_system', 'sash', 'white', 1000, 'available', 't', 't', NULL),"
                   "('C2', 'example_system', 'frame', 'white', 1000, 'available', 't', 't', 1)");
  ws.start();
  ASSERT_TRUE(ws.call(GetRounding{}).has_value());
  ASSERT_TRUE(ws.stop());

  auto conn = ws.open();
  // Nine articles with origin 'catalogue' are the example catalogue's articles copied in by
  // start-up.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM items WHERE origin = 'catalogue'"), 9);
  auto sash = pricing::find_item_by_code(conn, "Example Profiles", "EX-200");
  ASSERT_TRUE(sash.has_value() && sash->has_value());
  // C1, a sash offcut with no article, is linked to the example's EX-200 article; C2 keeps article
  // 1, so offcuts that already had one are left alone.
  EXPECT_EQ(count(conn, "SELECT item_id FROM offcuts WHERE code = 'C1'"), (*sash)->id);
  EXPECT_EQ(count(conn, "SELECT item_id FROM offcuts WHERE code = 'C2'"), 1);
  {
    // The backfill flag row holds "1" and the fixed clock's stamp as its update time.
    auto flag = conn.prepare("SELECT value, updated_at FROM kv WHERE key = ?1");
    flag->bind(1, offcut_backfill_key);
    ASSERT_TRUE(flag->step().value_or(false));
    EXPECT_EQ(flag->column_text(0), "1");
    EXPECT_EQ(flag->column_text(1), fixed_stamp);
  }

  // A second start finds its flag: an offcut recorded since stays unlinked.
  ws.exec(offcut + "('C3', 'example_system', 'meeting', 'white', 1000, 'available', 't', 't', "
                   "NULL)");
  // A fresh handle is needed because the previous one belonged to the stopped thread.
  ws.unstarted = shell::make_workspace_handle();
  ws.start();
  ASSERT_TRUE(ws.call(GetRounding{}).has_value());
  // C3 was added after the first run; the flag stored by that run stops the backfill, so C3 stays
  // unlinked.
  EXPECT_EQ(count(conn, "SELECT item_id IS NULL FROM offcuts WHERE code = 'C3'"), 1);
}

TEST(WorkspaceActor, AKindClashAtStartUpIsRolledBackNotedAndServingGoesOn) {
  RunningWorkspace ws;
  // An accessory with code EX-100 from the example's supplier clashes with the example's article
  // of another kind.
  ws.exec("INSERT INTO items (kind, supplier, code, name, measure, price_unit, origin, "
          "created_at, updated_at) VALUES ('accessory', 'Example Profiles', 'EX-100', 'x', "
          "'piece', 'piece', 'quick', 't', 't')");
  ::testing::internal::CaptureStderr();
  ws.start();
  auto answer = ws.call(GetRounding{});
  const std::string stderr_text = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.has_value()) << error_text(answer);

  auto conn = ws.open();
  // Only the seeded article remains: the whole article sync was rolled back, not just the clashing
  // code.
  EXPECT_EQ(count(conn, "SELECT count(*) FROM items"), 1);
  const std::string expected = "the example catalogue's articles were left as they were: "
                               "E_ITEM_KIND_CONFLICT (codes: EX-100, supplier: Example Profiles)";
  EXPECT_EQ(ws.handle().notes->all(), std::vector<std::string>{expected});
  EXPECT_NE(stderr_text.find(expected), std::string::npos) << stderr_text;
}

TEST(WorkspaceActor, StoredRoundingRowsThatMakeNoPolicyAreLeftOutAndNoted) {
  RunningWorkspace ws;
  // Four stored rows, each failing in its own way except glass_dimension: an unknown mode, a
  // non-length kind and a refused zero increment.
  ws.exec("INSERT INTO workshop_rounding (output_kind, mode, increment) VALUES "
          "('cut_length', 'HALF_EVEN', '1mm'), ('piece_count', 'floor', '1mm'), "
          "('gasket_length', 'ceil', '0mm'), ('glass_dimension', 'half_away_from_zero', '1mm')");
  ws.start();
  auto answer = ws.call(GetRounding{});
  ASSERT_TRUE(answer.has_value()) << error_text(answer);
  EXPECT_EQ(std::get<reply::Rounding>(*answer).value,
            (std::vector<RoundingSetting>{
                {OutputKind::glass_dimension, RoundingMode::half_away_from_zero, "1mm"}}));
  const auto notes = ws.handle().notes->all();
  ASSERT_EQ(notes.size(), 3u);
  // The notes come in output-kind name order (cut_length, gasket_length, piece_count), not in the
  // order the rows were inserted.
  EXPECT_EQ(notes[0], "workshop rounding for \"cut_length\" ignored (unknown mode \"HALF_EVEN\"); "
                      "the next rounding save removes it");
  EXPECT_EQ(notes[1], "workshop rounding for \"gasket_length\" ignored (increment \"0mm\" refused: "
                      "E_INVALID_INCREMENT); the next rounding save removes it");
  EXPECT_EQ(notes[2], "workshop rounding for \"piece_count\" ignored (not a length kind); the "
                      "next rounding save removes it");
}

TEST(WorkspaceActor, TakesMessagesInQueueOrderWithSupersededOnesCancelled) {
  RunningWorkspace ws;
  std::vector<ReplyReceiver> replies;
  // Three Set/Get pairs are queued before the thread starts, so all six messages are waiting when
  // serving begins.
  for (const char *increment : {"1mm", "2mm", "3mm"}) {
    replies.push_back(shell::send_workspace_request(
        ws.handle(), SetRounding{{{OutputKind::cut_length, RoundingMode::floor, increment}}}));
    replies.push_back(shell::send_workspace_request(ws.handle(), GetRounding{}));
  }
  ws.start();
  // Each Get sees the Set queued just before it; earlier Sets were
  // superseded before they ran.
  const char *seen[] = {"1mm", "2mm", "3mm"};
  // Pairs sit at i = 0, 2 and 4; the first two Sets answer E_CANCELLED and their Gets see no
  // settings, and only the last pair (i + 2 == 6) succeeds, its Get reading seen[4 / 2], "3mm".
  for (std::size_t i = 0; i < replies.size(); i += 2) {
    auto set = shell::wait_workspace_reply(std::move(replies[i]));
    auto get = shell::wait_workspace_reply(std::move(replies[i + 1]));
    ASSERT_TRUE(get.has_value());
    if (i + 2 < replies.size()) {
      EXPECT_EQ(testing::issue_of(set).code, "E_CANCELLED");
      EXPECT_TRUE(std::get<reply::Rounding>(*get).value.empty());
    } else {
      ASSERT_TRUE(set.has_value()) << error_text(set);
      EXPECT_EQ(std::get<reply::Rounding>(*get).value.at(0).increment, seen[i / 2]);
    }
  }
}

} // namespace
} // namespace tobrek::app::workspace
