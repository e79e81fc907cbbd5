/*
 * Checks the plan input digest against a hand-written canonical document for an empty project. It
 * also checks that a setting's text and a length-kind rounding policy change the digest, while a
 * non-length kind does not. The fixture asks about project 1 of a test workspace, with the example
 * system and an empty rounding map, and keeps one row digest cache across calls.
 */
#include "cutting/input_digest.hpp"

#include <gtest/gtest.h>

#include "lines/testdata/workspace.hpp"
#include "json/sha256.hpp"

namespace tobrek::app::cutting {
namespace {

namespace calc = core::calc;

class InputDigest : public ::testing::Test {
protected:
  lines::testdata::Workspace ws;
  catalogue::LoadedSystem example = *catalogue::load_example_system();
  catalogue::PublishedSystems published;
  catalogue::Systems systems{example, published};
  calc::WorkshopPolicies rounding;
  RowDigestCache row_digests;

  // value() throws when any load fails, so a load error fails the test instead of yielding a
  // digest.
  std::string digest(bool use_offcuts = false) {
    return current_plan_input_digest(ws.conn, systems, rounding, row_digests, 1, use_offcuts)
        .value();
  }
};

// The digest document of a project without rows, settings or rounding,
// written out: the digest is the SHA-256 of exactly these bytes.
TEST_F(InputDigest, AnEmptyProjectsDocument) {
  // The expectation is the hash of this exact string, so key order, nulls and the absence of
  // spaces must match the canonical writer byte for byte.
  const std::string document =
      R"({"articles":[],"catalogues":[],"engineVersion":"0.1.0",)"
      R"("manual":{"items":[],"lines":[]},"optimizerVersion":"0.2.0","rounding":[],"rows":[],)"
      R"("settings":{"end_trim":null,"kerf":null,"min_offcut":null,"start_trim":null},)"
      R"("useOffcuts":false})";
  EXPECT_EQ(digest(), core::json::sha256_hex(document));
  // Even a project without rows leaves a cache entry, an empty map.
  EXPECT_EQ(row_digests.at(1), RowDigests{});
  std::string with_offcuts = document;
  // "false" appears once in the document, as the useOffcuts value, so this yields the document for
  // use_offcuts = true.
  with_offcuts.replace(with_offcuts.find("false"), 5, "true");
  EXPECT_EQ(digest(true), core::json::sha256_hex(with_offcuts));
}

TEST_F(InputDigest, SettingsRoundingAndRowsChangeIt) {
  const std::string empty = digest();
  // A stored setting replaces a null in the settings object.
  ws.exec("INSERT INTO cutting_settings (key, value) VALUES ('kerf', '3mm')");
  const std::string mm = digest();
  // 3mm and 0.003m name one length but differ as text, and the digest hashes the text, so it moves
  // again.
  ws.exec("UPDATE cutting_settings SET value = '0.003m'");
  const std::string m = digest();
  EXPECT_NE(mm, empty);
  EXPECT_NE(m, mm);

  // Only the three length kinds enter, each as [kind, mode, increment as typed].
  rounding.emplace(
      core::catalog::OutputKind::piece_count,
      calc::WorkshopPolicy{calc::workshop_policy_key(core::catalog::OutputKind::piece_count),
                           *calc::parse_increment("1mm"), core::numbers::RoundingMode::ceil});
  // piece_count is not a length kind, so the rounding array stays empty and the digest matches the
  // previous one.
  EXPECT_EQ(digest(), m);
  rounding.emplace(
      core::catalog::OutputKind::cut_length,
      calc::WorkshopPolicy{calc::workshop_policy_key(core::catalog::OutputKind::cut_length),
                           *calc::parse_increment("0.5mm"), core::numbers::RoundingMode::floor});
  // The increment appears as typed, "0.5mm".
  EXPECT_EQ(
      rounding_digest_value(rounding),
      core::json::Value(core::json::Array{core::json::Array{"cut_length", "floor", "0.5mm"}}));
  EXPECT_NE(digest(), m);
}

} // namespace
} // namespace tobrek::app::cutting
