/*
 * Tests build_cutting_job, which turns paired construction rows and their evaluations, per-system
 * profile articles, cutting settings, manual inputs and stored offcuts into an optimiser job, a
 * JSON snapshot, an input digest and offcut caps. SyntheticJob builds those inputs in memory. Its
 * SetUp evaluates one real fixed window, and add or add_row clone that evaluation into rows that
 * point into a deque. Its cases check demand quantities, the size limits and which error wins,
 * excluded rows and duplicate codes, group and offcut ordering, and the merged policy pin.
 * ProjectJob loads everything from a workspace database instead and checks that the job's digest
 * equals current_plan_input_digest, whether the row-digest cache starts cold or warm.
 */
#include "cutting/job.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "cutting/input_digest.hpp"
#include "cutting/settings.hpp"
#include "lines/testdata/workspace.hpp"
#include "testdata/errors.hpp"
#include "json/reader.hpp"

namespace tobrek::app::cutting {
namespace {

namespace calc = core::calc;
using store::AppError;
using store::IssueError;

using tobrek::app::testdata::issue;

// One policy, for gasket lengths only: round to a 1 mm increment with ties to even. SetUp's
// evaluation and every build receive this same map.
calc::WorkshopPolicies gasket_rounding() {
  calc::WorkshopPolicies policies;
  policies.emplace(
      core::catalog::OutputKind::gasket_length,
      calc::WorkshopPolicy{calc::workshop_policy_key(core::catalog::OutputKind::gasket_length),
                           *calc::parse_increment("1mm"), core::numbers::RoundingMode::half_even});
  return policies;
}

// Settings as stored, with units. The first test expects them in nanometres: kerf, start trim, end
// trim and minimum offcut become 3'000'000, 10'000'000, 0 and 300'000'000.
const CuttingSettings stored_settings{
    {"kerf", "3mm"}, {"start_trim", "10mm"}, {"end_trim", "0mm"}, {"min_offcut", "300mm"}};

// The job building over rows and evaluations held in memory: one system
// (the example) whose frame profile is article 17, evaluations made from
// one real calculation and changed where a case needs it.
class SyntheticJob : public ::testing::Test {
public:
  lines::testdata::Workspace ws;
  catalogue::LoadedSystem example = *catalogue::load_example_system();
  catalogue::PublishedSystems published;
  calc::WorkshopPolicies rounding = gasket_rounding();
  // The one real evaluation that every synthetic row is cloned from.
  lines::EvaluatedConstruction ready;
  std::vector<SystemArticles> systems;
  // A deque rather than a vector, because push_back keeps references to earlier elements valid.
  // The pointers stored in `pairs` therefore stay good as more rows are added.
  std::deque<lines::EvaluatedConstruction> evaluations;
  std::vector<ConstructionPair> pairs;
  CuttingSettings job_settings = stored_settings;
  lines::ProjectManualLines manual_lines;
  lines::LineItems manual_articles;
  // Stored offcuts offered to the build; they only count when build is called with true.
  std::vector<OffcutRow> offcuts;

  void SetUp() override {
    // Evaluates one real row once. The asserts below stop the test unless the example system
    // yields a ready result made only of frame pieces.
    lines::EvalContext ctx{ws.conn, {example, published}, rounding};
    ready = lines::evaluate_construction(
        ctx, ws.row(1, "fixed_window", R"({"H":"1000mm","W":"1200mm"})"), nullptr);
    ASSERT_EQ(ready.status, lines::RowStatus::ready);
    ASSERT_TRUE(ready.result.has_value());
    // Only frame pieces: one profile, one group per colour.
    for (const auto &piece : ready.result->pieces)
      ASSERT_EQ(piece.profile, "frame");
    // Maps the frame profile to article 17 with one 6000mm bar. This gives the group key "17" and
    // the single bar length the first test expects.
    systems.push_back(SystemArticles{
        example,
        {{"frame", ProfileArticle{17, "EX-100", "Frame", "Example Profiles", {"6000mm"}}}},
        {{"key", 40}}});
  }

  // A ready row of `pieces` frame pieces of the given counts.
  void add(std::int64_t id, std::string code, std::vector<std::uint64_t> counts,
           std::optional<std::string> colour = std::nullopt, std::int64_t quantity = 1) {
    // Keeps the real evaluation's identity and uses its first piece as a template, so each count
    // becomes one piece of the same role and length. For example, counts {2} with row quantity 3
    // give one demand of 6.
    lines::EvaluatedConstruction e = ready;
    const calc::CutPiece piece = e.result->pieces.front();
    e.result->pieces.clear();
    for (auto count : counts) {
      e.result->pieces.push_back(piece);
      e.result->pieces.back().quantity = count;
    }
    add_row(id, std::move(code), std::move(e), std::move(colour), quantity);
  }

  void add_row(std::int64_t id, std::string code, lines::EvaluatedConstruction e,
               std::optional<std::string> colour = std::nullopt, std::int64_t quantity = 1) {
    // Every row gets the same real type and inputs and differs only in code, colour and quantity,
    // so the evaluation passed in decides what the job sees.
    lines::Construction row = ws.row(id, "fixed_window", R"({"H":"1000mm","W":"1200mm"})");
    row.position_code = std::move(code);
    row.colour = std::move(colour);
    row.quantity = quantity;
    evaluations.push_back(std::move(e));
    pairs.push_back(ConstructionPair{std::move(row), &evaluations.back()});
  }

  // The job id is always "p1". The use_offcuts flag decides whether offcuts are offered, and the
  // group test shows it also changes the input digest.
  std::expected<PreparedJob, AppError> build(bool use_offcuts = false) {
    return build_cutting_job(JobBuildInputs{systems, pairs, job_settings, rounding, manual_lines,
                                            manual_articles, offcuts, "p1", use_offcuts});
  }
};

TEST_F(SyntheticJob, DemandsOfAReadyRowAndItsGroupStock) {
  add(3, "A1", {2}, std::nullopt, 3);
  auto job = build();
  ASSERT_TRUE(job.has_value()) << store::fmt_app_error(job.error());
  EXPECT_EQ(job->job.id, "p1");
  EXPECT_EQ(job->job.settings, (opt::JobSettings{3'000'000, 10'000'000, 0, 300'000'000}));
  ASSERT_EQ(job->job.demands.size(), 1u);
  const auto &demand = job->job.demands.front();
  // The label is the construction id, an en dash and the piece role; the position code is not
  // used.
  EXPECT_EQ(demand.label, "3 \u2013 " + ready.result->pieces.front().role);
  // Piece quantity 2 times row quantity 3.
  EXPECT_EQ(demand.quantity, 6u);
  // The group is the article id in decimal, with an empty colour for a row that has none.
  EXPECT_EQ(demand.group, (opt::GroupKey{"17", ""}));
  ASSERT_EQ(job->job.stock.size(), 1u);
  // 6000mm becomes 6'000'000'000 nm, held as a ratio with denominator 1.
  EXPECT_EQ(job->job.stock.begin()->second.bar_lengths,
            (std::vector<opt::LengthRatio>{{6'000'000'000, 1}}));
  EXPECT_TRUE(job->offcut_caps.empty());
  // The digest is a text of 64 characters.
  EXPECT_EQ(job->input_digest.size(), 64u);
  // The same inputs give the same snapshot, byte for byte.
  EXPECT_EQ(build()->snapshot, job->snapshot);
  // The snapshot text opens on the accessories array.
  EXPECT_TRUE(job->snapshot.starts_with(R"({"accessories":[)")) << job->snapshot.substr(0, 40);
}

TEST_F(SyntheticJob, TheLimitsInTheirOrderWithTheirParams) {
  struct Case {
    std::string name;
    std::function<void(SyntheticJob &)> arrange;
    AppError error;
  };
  // Builds the expected E_JOB_TOO_LARGE error, with limit, value and what given as texts.
  const auto too_large = [](const char *what, const char *value, const char *limit) {
    return issue("E_JOB_TOO_LARGE", {{"limit", limit}, {"value", value}, {"what", what}});
  };
  // Each case breaks one rule, starting from the fixture's clean state. In "pieces saturate", 2^63
  // pieces times row quantity 2 would wrap to 0 in 64 bits, yet the reported value is UINT64_MAX,
  // so the piece total saturates instead of wrapping.
  const Case cases[] = {
      {"demands", [](SyntheticJob &t) { t.add(1, "A", std::vector<std::uint64_t>(4097, 1)); },
       too_large("demands", "4097", "4096")},
      {"pieces",
       [](SyntheticJob &t) {
         // 4095 ones plus 5906 make 10001 pieces while demands stay at the 4096 limit, so only the
         // pieces limit is crossed.
         std::vector<std::uint64_t> counts(4096, 1);
         counts.back() = 5906;
         t.add(1, "A", counts);
       },
       too_large("pieces", "10001", "10000")},
      {"pieces saturate",
       [](SyntheticJob &t) { t.add(1, "A", {UINT64_MAX / 2 + 1}, std::nullopt, 2); },
       too_large("pieces", "18446744073709551615", "10000")},
      {"groups",
       [](SyntheticJob &t) {
         // 1025 rows with distinct colours open 1025 groups of article 17, one over the limit.
         for (int i = 0; i < 1025; ++i)
           t.add(i + 1, "A" + std::to_string(i), {1}, "c" + std::to_string(i));
       },
       too_large("groups", "1025", "1024")},
      {"bar lengths",
       [](SyntheticJob &t) {
         t.add(1, "A", {1});
         // Gives the one article 33 bar lengths, one over the limit.
         t.systems[0].profile_articles.at("frame").bar_lengths =
             std::vector<std::string>(33, "6000mm");
       },
       too_large("bar_lengths", "33", "32")},
      {"text", [](SyntheticJob &t) { t.add(1, "A", {1}, std::string(257, 'w')); },
       too_large("text", "257", "256")},
      {"no bar length",
       [](SyntheticJob &t) {
         t.add(1, "A", {1});
         // Having no bar length at all is its own user error, named by the article code.
         t.systems[0].profile_articles.at("frame").bar_lengths.clear();
       },
       issue("E_NO_BAR_LENGTH", {{"article", "EX-100"}})},
      {"unreadable bar length",
       [](SyntheticJob &t) {
         t.add(1, "A", {1});
         // A length without a unit does not parse. It is reported as internal, with the article
         // code as the field.
         t.systems[0].profile_articles.at("frame").bar_lengths = {"6000"};
       },
       issue("E_INTERNAL", {{"field", "EX-100"}})},
      {"no article",
       [](SyntheticJob &t) {
         t.add(1, "A", {1});
         t.systems[0].profile_articles.clear();
       },
       issue("E_ARTICLE_MISSING", {{"profile", "EX-100"}})},
      {"setting missing", [](SyntheticJob &t) { t.job_settings.erase("start_trim"); },
       issue("E_CUTTING_SETTING_MISSING", {{"field", "start_trim"}})},
      {"setting damaged", [](SyntheticJob &t) { t.job_settings["min_offcut"] = "3"; },
       issue("E_INTERNAL", {{"field", "min_offcut"}})},
      {"system not loaded",
       [](SyntheticJob &t) {
         t.add(1, "A", {1});
         // A row whose system is not among `systems` is reported as an internal error, not as a
         // user issue.
         t.pairs.back().row.system_id = "acme";
       },
       issue("E_INTERNAL", {{"field", "system"}})},
      {"another revision",
       [](SyntheticJob &t) {
         auto e = t.ready;
         // Both provenance cases also change the engine version, yet the error names revision or
         // content_hash. So those two are compared before the engine version.
         e.result->identity.revision += 1;
         e.result->identity.engine_version = "9";
         t.add_row(1, "A", std::move(e));
       },
       issue("E_PROVENANCE", {{"field", "revision"}, {"reason", "result from another catalogue"}})},
      {"another content",
       [](SyntheticJob &t) {
         auto e = t.ready;
         e.result->identity.content_hash = "0";
         e.result->identity.engine_version = "9";
         t.add_row(1, "A", std::move(e));
       },
       issue("E_PROVENANCE",
             {{"field", "content_hash"}, {"reason", "result from another catalogue"}})},
  };
  const std::vector<SystemArticles> initial = systems;
  // Rows, evaluations, articles and settings are reset before each case, so no arrangement leaks
  // into the next case. The two setting cases add no row, which shows settings are checked even
  // for an empty job.
  for (const auto &c : cases) {
    pairs.clear();
    evaluations.clear();
    systems = initial;
    job_settings = stored_settings;
    c.arrange(*this);
    auto job = build();
    ASSERT_FALSE(job.has_value()) << c.name;
    EXPECT_EQ(job.error(), c.error) << c.name << ": " << store::fmt_app_error(job.error());
  }
  // At each limit the job is built.
  pairs.clear();
  evaluations.clear();
  systems = initial;
  job_settings = stored_settings;
  // 4095 + 5905 = 10000 pieces over 4096 demands, each exactly at its limit.
  std::vector<std::uint64_t> counts(4096, 1);
  counts.back() = 5905;
  // A 256-character colour sits at the text limit; the "text" case above is refused at 257.
  add(1, "A", counts, std::string(256, 'w'));
  // 32 bar lengths, also exactly at the limit.
  systems[0].profile_articles.at("frame").bar_lengths = std::vector<std::string>(32, "6000mm");
  EXPECT_TRUE(build().has_value());
}

TEST_F(SyntheticJob, ExclusionsAndDuplicateCodes) {
  add(1, "A1", {1});
  // Incomplete with one issue; that issue becomes the row's firstIssue in the snapshot.
  lines::EvaluatedConstruction incomplete{
      lines::RowStatus::incomplete, {{"E_INPUT_MISSING", {{"name", "H"}}}}, {}};
  add_row(2, "A2", incomplete);
  add(3, "A1", {1});
  // Errors but no issues, so its firstIssue is null.
  add_row(4, "A2", lines::EvaluatedConstruction{lines::RowStatus::errors, {}, {}});
  // Ready but not calculated: left out as "ready".
  add_row(5, "B", lines::EvaluatedConstruction{lines::RowStatus::ready, {}, {}});
  // A manual row without lines is incomplete.
  lines::Construction manual = ws.row(6, "", "{}");
  manual.kind = lines::ConstructionKind::manual;
  manual.position_code = "A1";
  // add_row always builds a fixed_window row, so the manual row is paired with its evaluation here
  // by hand.
  evaluations.push_back(lines::EvaluatedConstruction{lines::RowStatus::incomplete, {}, {}});
  pairs.push_back(ConstructionPair{manual, &evaluations.back()});

  auto job = build();
  ASSERT_TRUE(job.has_value()) << store::fmt_app_error(job.error());
  // Only rows 1 and 3 give demands, one piece each.
  EXPECT_EQ(job->job.demands.size(), 2u);
  auto snapshot = core::json::parse_json(job->snapshot).value();
  // A1 is listed because rows 1 and 3 are both in the job. A2 also appears twice, but only on
  // excluded rows, so it is not listed.
  EXPECT_EQ(*snapshot.find("duplicateCodes"), core::json::parse_json(R"(["A1"])").value());
  std::string excluded;
  core::json::write_canonical_json(*snapshot.find("excluded"), excluded);
  // Excluded rows keep their input order, each with its code, id and status.
  EXPECT_EQ(excluded,
            R"([{"code":"A2","firstIssue":{"code":"E_INPUT_MISSING","params":{"name":"H"}},"id":2,)"
            R"("status":"incomplete"},{"code":"A2","firstIssue":null,"id":4,"status":"errors"},)"
            R"({"code":"B","firstIssue":null,"id":5,"status":"ready"},)"
            R"({"code":"A1","firstIssue":null,"id":6,"status":"incomplete"}])");
  std::vector<std::int64_t> ids;
  for (const auto &c : *snapshot.find("constructions")->as_array())
    ids.push_back(*c.find("id")->as_number()->as_i64());
  // Only the rows that give demands appear as snapshot constructions.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 3}));
}

TEST_F(SyntheticJob, GroupsInByteOrderAndTheOffcutsOfEach) {
  // Article 9 for the sash, 10 for the frame: "10" sorts before "9".
  systems[0].profile_articles.at("frame").id = 10;
  // A (white) and B (no colour) both use the frame article, so they make two groups of article 10.
  add(1, "A", {1}, "white");
  add(2, "B", {1});
  lines::EvaluatedConstruction sash = ready;
  for (auto &piece : sash.result->pieces)
    piece.profile = "sash";
  systems[0].profile_articles.emplace(
      "sash", ProfileArticle{9, "EX-200", "Sash", "Example Profiles", {"6500mm", "6000mm"}});
  add_row(3, "C", sash);
  // A group of quantity 0 opens no group.
  add(4, "D", {0}, "black");

  auto offcut = [&](std::int64_t id, std::string code, std::optional<std::int64_t> item,
                    std::string colour, std::int64_t nm) {
    offcuts.push_back(OffcutRow{id, std::move(code), "", "", std::move(colour), nm,
                                OffcutStatus::available, std::nullopt, std::nullopt, item});
  };
  // M3 has no article and so matches no group. The others match a group by article id and colour.
  offcut(1, "M1", 10, "", 900'000'000);
  offcut(2, "M2", 10, "white", 800'000'000);
  offcut(3, "M3", std::nullopt, "", 700'000'000);
  offcut(4, "M4", 10, "", 950'000'000);
  offcut(5, "M0", 10, "", 900'000'000);
  offcut(6, "M6", 9, "", 600'000'000);

  auto job = build(true);
  ASSERT_TRUE(job.has_value()) << store::fmt_app_error(job.error());
  std::vector<opt::GroupKey> keys;
  for (const auto &[key, stock] : job->job.stock)
    keys.push_back(key);
  // Keys compare by bytes: "10" sorts before "9", and the empty colour before "white".
  EXPECT_EQ(keys, (std::vector<opt::GroupKey>{{"10", ""}, {"10", "white"}, {"9", ""}}));
  auto ids = [&](const opt::GroupKey &key) {
    std::vector<std::string> out;
    for (const auto &o : job->job.stock.at(key).offcuts)
      out.push_back(o.id);
    return out;
  };
  // Longest first: M4 at 950 mm, then the two 900 mm offcuts by code, M0 before M1.
  EXPECT_EQ(ids({"10", ""}), (std::vector<std::string>{"M4", "M0", "M1"}));
  EXPECT_EQ(ids({"10", "white"}), (std::vector<std::string>{"M2"}));
  EXPECT_EQ(ids({"9", ""}), (std::vector<std::string>{"M6"}));
  // Bar lengths keep the article's listed order, 6500 mm first; they are not sorted.
  EXPECT_EQ(job->job.stock.at({"9", ""}).bar_lengths,
            (std::vector<opt::LengthRatio>{{6'500'000'000, 1}, {6'000'000'000, 1}}));
  auto snapshot = core::json::parse_json(job->snapshot).value();
  std::vector<std::string> profile_ids;
  for (const auto &p : *snapshot.find("profiles")->as_array())
    profile_ids.push_back(*p.find("id")->as_string());
  // The snapshot's profiles follow the same byte order as the stock groups.
  EXPECT_EQ(profile_ids, (std::vector<std::string>{"10", "9"}));

  // Without offcuts no offcut is offered, and the digest differs.
  auto without = build(false);
  ASSERT_TRUE(without.has_value());
  EXPECT_TRUE(without->job.stock.at({"10", ""}).offcuts.empty());
  EXPECT_NE(without->input_digest, job->input_digest);
}

TEST_F(SyntheticJob, AThousandOffcutsAtMostPerGroup) {
  add(1, "A", {1});
  // 1200 offcuts of article 17 with no colour, whose lengths run from 1'000'000 to 1'000'006 nm by
  // i % 7.
  for (std::int64_t i = 1; i <= 1200; ++i)
    offcuts.push_back(OffcutRow{i, "M" + std::to_string(i), "", "", "", 1'000'000 + i % 7,
                                OffcutStatus::available, std::nullopt, std::nullopt, 17});
  auto job = build(true);
  ASSERT_TRUE(job.has_value());
  // The cap is expected as the article code, the empty colour, then 1000 and 1200.
  EXPECT_EQ(job->offcut_caps, (std::vector<OffcutCap>{{"EX-100", "", 1000, 1200}}));
  const auto &kept = job->job.stock.begin()->second.offcuts;
  ASSERT_EQ(kept.size(), 1000u);
  // Longest first, equal lengths by code in byte order ("M1000" < "M104").
  EXPECT_EQ(kept[0].id, "M1000");
  // 1000 % 7 is 6, so M1000 has the longest length, 1'000'006 nm.
  EXPECT_EQ(kept[0].length.numerator, 1'000'006);
  for (std::size_t i = 1; i < kept.size(); ++i) {
    EXPECT_GE(kept[i - 1].length.numerator, kept[i].length.numerator);
    if (kept[i - 1].length.numerator == kept[i].length.numerator) {
      EXPECT_LT(kept[i - 1].id, kept[i].id);
    }
  }

  // With exactly 1000 offered, no cap is reported and all of them are kept.
  offcuts.resize(1000);
  job = build(true);
  ASSERT_TRUE(job.has_value());
  EXPECT_TRUE(job->offcut_caps.empty());
  EXPECT_EQ(job->job.stock.begin()->second.offcuts.size(), 1000u);
}

TEST_F(SyntheticJob, TheSystemsPinMergesThePoliciesOfItsRows) {
  auto policies_of = [&](const PreparedJob &job) {
    auto snapshot = core::json::parse_json(job.snapshot).value();
    // The first system's pin; it is null when none of that system's rows are in the job.
    const auto &pin = *snapshot.find("systems")->as_array()->at(0).find("pin");
    std::vector<std::string> keys;
    if (pin.is_null())
      return std::optional<std::vector<std::string>>{};
    for (const auto &p : *pin.find("workshop_policies_used")->as_array())
      keys.push_back(*p.find("key")->as_string());
    return std::optional(keys);
  };
  // Every row of the system left out: the system is listed without a pin.
  add_row(1, "A", lines::EvaluatedConstruction{lines::RowStatus::incomplete, {}, {}});
  EXPECT_EQ(policies_of(build().value()), std::nullopt);

  // The real result used the gasket policy. A cut-length policy is derived from it here under its
  // own key.
  const calc::WorkshopPolicyUsed gasket = ready.result->identity.workshop_policies_used.at(0);
  calc::WorkshopPolicyUsed cut = gasket;
  cut.output_kind = core::catalog::OutputKind::cut_length;
  cut.key = calc::workshop_policy_key(core::catalog::OutputKind::cut_length);
  auto first = ready;
  first.result->identity.workshop_policies_used = {gasket};
  auto second = ready;
  second.result->identity.workshop_policies_used = {cut, gasket};
  add_row(2, "B", first);
  add_row(3, "C", second);
  // The gasket policy is used by both rows but appears only once in the pin.
  EXPECT_EQ(policies_of(build().value()), (std::vector<std::string>{gasket.key, cut.key}));
}

// The job of a real project: its digest is the one a stored plan is judged
// by, whether or not the row digests were cached before.
class ProjectJob : public ::testing::Test {
protected:
  lines::testdata::Workspace ws;
  catalogue::LoadedSystem example = *catalogue::load_example_system();
  catalogue::PublishedSystems published;
  catalogue::Systems systems{example, published};
  calc::WorkshopPolicies rounding = gasket_rounding();
  RowDigestCache row_digests;

  // Runs the whole chain from the database: load the rows, evaluate, pair, load systems, settings,
  // manual inputs and available offcuts, then build. Each .value() throws if its step fails.
  std::expected<PreparedJob, AppError> build(bool use_offcuts) {
    auto rows = lines::load_project_constructions(ws.conn, 1).value();
    lines::EvalContext ctx{ws.conn, systems, rounding};
    auto state = lines::evaluate_constructions_cancellable(ctx, rows, nullptr).value();
    auto pairs = pair_constructions_with_evaluations(rows, state).value();
    auto loaded = load_project_systems(ws.conn, systems, 1).value();
    auto stored = load_cutting_settings(ws.conn).value();
    auto manual = load_manual_job_inputs(ws.conn, 1).value();
    auto offcuts = list_offcut_rows(ws.conn, OffcutStatus::available).value();
    return build_cutting_job(JobBuildInputs{loaded, pairs, stored, rounding, manual.lines,
                                            manual.articles, offcuts, "p1", use_offcuts});
  }
};

TEST_F(ProjectJob, TheJobsDigestIsTheCurrentDigest) {
  // Two profile items and one accessory item. Row 3 lacks H.
  ws.item(10, "profile", "EX-100", R"(["6000mm","6500mm"])", "Example Profiles");
  ws.item(11, "profile", "EX-200", R"(["6000mm"])", "Example Profiles");
  ws.item(12, "accessory", "EX-K1", std::nullopt, "Example Profiles");
  ws.insert(ws.row(1, "fixed_window", R"({"H":"1000mm","W":"1200mm"})"));
  ws.insert(ws.row(2, "casement_1", R"({"H":"1000mm","W":"800mm"})"));
  ws.insert(ws.row(3, "fixed_window", R"({"W":"1200mm"})"));
  ASSERT_TRUE(set_cutting_settings(ws.conn, {"3", "0", "0", "300"}).has_value());

  for (bool use_offcuts : {false, true}) {
    auto job = build(use_offcuts);
    ASSERT_TRUE(job.has_value()) << store::fmt_app_error(job.error());
    // Cleared so that the first digest is computed from scratch and the second comes from the
    // cache the first one filled.
    row_digests.clear();
    auto cold = current_plan_input_digest(ws.conn, systems, rounding, row_digests, 1, use_offcuts);
    auto warm = current_plan_input_digest(ws.conn, systems, rounding, row_digests, 1, use_offcuts);
    EXPECT_EQ(cold.value(), job->input_digest);
    EXPECT_EQ(warm.value(), job->input_digest);
    EXPECT_EQ(build(use_offcuts)->snapshot, job->snapshot);
  }
  auto job = build(false).value();
  EXPECT_EQ(job.job.demands.size() > 0, true);
  auto snapshot = core::json::parse_json(job.snapshot).value();
  EXPECT_EQ(*snapshot.find("format"), core::json::Value(std::uint64_t{1}));
  const auto &system = snapshot.find("systems")->as_array()->at(0);
  EXPECT_EQ(*system.find("view")->find("id")->as_string(), "example_system");
  EXPECT_EQ(*system.find("pin")->find("revision"), core::json::Value(std::uint64_t{2}));
  // The corner key has its article; the other accessories are keyed by the
  // system and their id, in byte order.
  std::vector<std::string> keys;
  for (const auto &a : *snapshot.find("accessories")->as_array())
    keys.push_back(*a.find("id")->as_string());
  EXPECT_EQ(keys, (std::vector<std::string>{"12", "example_system/clip", "example_system/gasket_x",
                                            "example_system/handle_x", "example_system/hinge_x",
                                            "example_system/roller"}));
}

} // namespace
} // namespace tobrek::app::cutting
