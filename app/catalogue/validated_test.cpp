/*
 * Tests the validated digest over a workspace prepared by Scene. Scene holds a published revision
 * 1 and a draft revision 2 of "sup", two cases of "sup", one case of "other", and two rounding
 * settings. The tests check the digest text's exact layout, canonical key order inside embedded
 * inputs, equality across a second connection, and, edit by edit from a fresh scene, which stored
 * or rounding changes alter the digest and which do not.
 */
#include "catalogue/validated.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "catalogue/revisions.hpp"
#include "lines/testdata/workspace.hpp"
#include "json/sha256.hpp"

namespace tobrek::app::catalogue {
namespace {

using core::catalog::OutputKind;
using core::numbers::RoundingMode;
using records::RoundingSetting;

// The published row's content hash, so it is the first line of every expected text.
const std::string hash_a(64, 'a');

// A published revision of "sup" with two cases, a case of another system
// and a draft: what the digest of "sup" is computed over.
struct Scene {
  Scene() {
    // The draft has its own content hash, 'd'. The digest must ignore it and use only the
    // published revision.
    ws.exec("INSERT INTO catalogue_revisions (system_id, revision, status, json, content_hash, "
            "created_at, updated_at) VALUES ('sup', 1, 'published', '{}', '" +
            hash_a + "', 't', 't'), ('sup', 2, 'draft', '{}', 'd', 't', 't')");
    // The edits below address these three cases as ids 1, 2 and 3, in insertion order.
    add_case("sup", "Window", R"({"H":"1000mm","W":"1200mm"})",
             R"([{"role":"top","kind":"cut_length","position":null,"value":"1194mm"}])");
    add_case("sup", "Door", R"({"W":"900mm"})", "[]", "'a note'");
    add_case("other", "Other", "{}", "[]");
  }

  // The note is spliced in as raw SQL, so callers pass it quoted ("'a note'") or leave it as NULL.
  // Every case shares typology 'fixed', document 'Catalogue' and page '12'.
  void add_case(const std::string &system, const std::string &name, const std::string &inputs,
                const std::string &expected, const std::string &note = "NULL") {
    ws.exec("INSERT INTO catalogue_tests (system_id, typology_id, name, inputs, expected, "
            "source_document, source_page, note, created_at, updated_at) VALUES ('" +
            system + "', 'fixed', '" + name + "', '" + inputs + "', '" + expected +
            "', 'Catalogue', '12', " + note + ", 't', 't')");
  }

  // Takes the connection as an argument so a second connection can be compared. On failure it
  // reports the error and returns an empty text.
  std::string digest(store::Connection &conn) {
    auto row = load_published_revision(conn, "sup");
    EXPECT_TRUE(row.has_value() && row->has_value());
    auto digest = validated_digest(conn, **row, rounding);
    EXPECT_TRUE(digest.has_value()) << store::fmt_app_error(digest.error());
    return digest.value_or("");
  }
  // Uses value(), so a missing row or an unreadable case throws and fails the test.
  std::string text() {
    auto row = load_published_revision(ws.conn, "sup").value().value();
    return validated_digest_text(ws.conn, row, rounding).value();
  }

  lines::testdata::Workspace ws;
  // This order is the order the digest holds; the edits below swap and shrink it.
  std::vector<RoundingSetting> rounding{{OutputKind::cut_length, RoundingMode::half_even, "1mm"},
                                        {OutputKind::gasket_length, RoundingMode::ceil, "5mm"}};
};

// The expected text shows a missing note as null, "position" kept as null, and each object's keys
// sorted.
TEST(Digest, HashesTheContentHashTheCasesAndTheRounding) {
  Scene d;
  EXPECT_EQ(d.text(), hash_a + "\n" +
                          R"([{"expected":[{"kind":"cut_length","position":null,"role":"top",)"
                          R"("value":"1194mm"}],"inputs":{"H":"1000mm","W":"1200mm"},)"
                          R"("name":"Window","note":null,"source_document":"Catalogue",)"
                          R"("source_page":"12","typology":"fixed"},)"
                          R"({"expected":[],"inputs":{"W":"900mm"},"name":"Door","note":"a note",)"
                          R"("source_document":"Catalogue","source_page":"12","typology":"fixed"}])"
                          "\n"
                          R"([{"increment":"1mm","mode":"half_even","outputKind":"cut_length"},)"
                          R"({"increment":"5mm","mode":"ceil","outputKind":"gasket_length"}])");
  EXPECT_EQ(d.digest(d.ws.conn), core::json::sha256_hex(d.text()));

  // With no cases and no rounding, both lists are written as "[]" after the content hash.
  d.ws.exec("DELETE FROM catalogue_tests");
  d.rounding.clear();
  EXPECT_EQ(d.digest(d.ws.conn), core::json::sha256_hex(hash_a + "\n[]\n[]"));
}

// The cases' stored texts are embedded as values, their keys in UTF-16 order:
// a key beyond the basic plane sorts before U+FF01, which its bytes follow.
TEST(Digest, OrdersKeysAsCanonicalJsonDoes) {
  Scene d;
  d.ws.exec("DELETE FROM catalogue_tests");
  // The stored key order is the plane-0 key first. The expected text puts the four-byte key first
  // even though its first byte is larger.
  d.add_case("sup", "Keys", "{\"\xEF\xBC\x81\":\"1\",\"\xF0\x9F\x98\x80\":\"2\"}", "[]");
  EXPECT_NE(d.text().find("\"inputs\":{\"\xF0\x9F\x98\x80\":\"2\",\"\xEF\xBC\x81\":\"1\"}"),
            std::string::npos)
      << d.text();
}

TEST(Digest, StableAcrossAReopenedWorkspace) {
  Scene d;
  const std::string before = d.digest(d.ws.conn);
  // A freshly opened connection to the same workspace must give the identical digest.
  store::Connection again = d.ws.fresh.open_as_workspace_thread();
  EXPECT_EQ(d.digest(again), before);
}

// Each edit from the same start: whether the digest of "sup" changes.
TEST(Digest, ChangesWithEveryEditThatMattersAndNoOther) {
  struct Edit {
    const char *what;
    std::function<void(Scene &)> apply;
    bool changes;
  };
  // Captures the statement by value, because the returned applier outlives the argument.
  const auto sql = [](std::string statement) {
    return [statement](Scene &d) { d.ws.exec(statement); };
  };
  const Edit edits[] = {
      {"a case renamed", sql("UPDATE catalogue_tests SET name = 'Window 2' WHERE id = 1"), true},
      {"a case's typology", sql("UPDATE catalogue_tests SET typology_id = 'door' WHERE id = 1"),
       true},
      {"an input typed differently",
       sql(R"(UPDATE catalogue_tests SET inputs = '{"H":"1000mm","W":"1.2m"}' WHERE id = 1)"),
       true},
      {"an expected value typed differently",
       sql("UPDATE catalogue_tests SET expected = replace(expected, '1194mm', '1.194m') "
           "WHERE id = 1"),
       true},
      {"ends added",
       sql(R"(UPDATE catalogue_tests SET expected = '[{"role":"top","kind":"cut_length",)"
           R"("position":null,"value":"1194mm","ends":["45","45"]}]' WHERE id = 1)"),
       true},
      {"the source document", sql("UPDATE catalogue_tests SET source_document = 'C2' WHERE id = 1"),
       true},
      {"the source page", sql("UPDATE catalogue_tests SET source_page = '13' WHERE id = 1"), true},
      {"a note added", sql("UPDATE catalogue_tests SET note = 'x' WHERE id = 1"), true},
      {"a note removed", sql("UPDATE catalogue_tests SET note = NULL WHERE id = 2"), true},
      {"a case added", [](Scene &d) { d.add_case("sup", "New", "{}", "[]"); }, true},
      {"a case deleted", sql("DELETE FROM catalogue_tests WHERE id = 2"), true},
      {"the cases in the other order",
       [](Scene &d) {
         // Re-adding Window gives it a higher id, so Door now precedes it in the case list.
         d.ws.exec("DELETE FROM catalogue_tests WHERE id = 1");
         d.add_case("sup", "Window", R"({"H":"1000mm","W":"1200mm"})",
                    R"([{"role":"top","kind":"cut_length","position":null,"value":"1194mm"}])");
       },
       true},
      {"a newer revision's hash",
       sql("INSERT INTO catalogue_revisions (system_id, revision, status, json, content_hash, "
           "created_at, updated_at) VALUES ('sup', 3, 'published', '{}', 'c', 't', 't')"),
       true},
      {"a rounding increment", [](Scene &d) { d.rounding[1].increment = "5.0mm"; }, true},
      {"a rounding mode", [](Scene &d) { d.rounding[0].mode = RoundingMode::floor; }, true},
      {"a rounding setting removed", [](Scene &d) { d.rounding.pop_back(); }, true},
      {"the rounding in another order", [](Scene &d) { std::swap(d.rounding[0], d.rounding[1]); },
       true},
      // Edits that do not matter to it.
      {"the inputs stored with blanks and in another order",
       sql(R"(UPDATE catalogue_tests SET inputs = '{ "W": "1200mm", "H": "1000mm" }' WHERE id = 1)"),
       false},
      {"the time stamps", sql("UPDATE catalogue_tests SET created_at = 'u', updated_at = 'u'"),
       false},
      {"the case ids", sql("UPDATE catalogue_tests SET id = id + 10 WHERE system_id = 'sup'"),
       false},
      {"another system's case", sql("UPDATE catalogue_tests SET name = 'x' WHERE id = 3"), false},
      {"another system's new case", [](Scene &d) { d.add_case("other", "New", "{}", "[]"); },
       false},
      {"the draft",
       sql("UPDATE catalogue_revisions SET json = '{\"a\":1}', content_hash = 'e' "
           "WHERE status = 'draft'"),
       false},
      {"the stored mark and the row's time",
       sql("UPDATE catalogue_revisions SET validated_digest = 'x', updated_at = 'u' WHERE id = 1"),
       false},
      {"the same rounding set again", [](Scene &d) { d.rounding = std::vector(d.rounding); },
       false},
  };
  // Each edit starts from a new Scene, so one edit never carries over into the next.
  for (const Edit &edit : edits) {
    Scene d;
    const std::string before = d.digest(d.ws.conn);
    edit.apply(d);
    // The case's description is printed when the expectation about change is wrong.
    EXPECT_EQ(d.digest(d.ws.conn) != before, edit.changes) << edit.what;
  }
}

} // namespace
} // namespace tobrek::app::catalogue
