/*
 * Tests system_from_json on fixture files and on variants of the minimal fixture made by editing
 * its text. It checks round trips through both writer forms, how optional members read, the order
 * in which refusal steps fire, the size limit, and the exact wording of typed-pass faults. The
 * helpers change one member of the minimal document and leave the rest as written. refusal and
 * description then pull out the single diagnostic and check the shape every refusal must have.
 * Expected columns count into the minimal fixture's bytes, so editing that file moves them.
 */
#include "catalog/reader.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "catalog/writer.hpp"
#include "json/writer.hpp"

namespace tobrek::core::catalog {
namespace {

// Opens the file in binary mode so the bytes reach the reader unchanged, with no newline
// translation. A file that cannot be opened leaves the result empty.
std::string fixture(const std::string &name) {
  std::ifstream in(std::string(TOBREK_SOURCE_DIR) + "/core/catalog/testdata/" + name,
                   std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Read once, at static initialisation; every builder below starts from a copy of this text.
const std::string kMinimal = fixture("minimal.json");

// The minimal document with one of its members given another value.
std::string with_member(const std::string &member, const std::string &value) {
  std::string doc = kMinimal;
  const std::string key = "\"" + member + "\":";
  const std::size_t at = doc.find(key);
  const std::size_t end = doc.find_first_of(",}", at);
  return doc.replace(at + key.size(), end - at - key.size(), value);
}

// A document whose one typology holds `typology_members` after its id.
std::string typology_doc(const std::string &typology_members) {
  return with_member("typologies", R"([{"id":"t",)" + typology_members + "}]");
}

// A complete profile target, appended by the rule cases that fault some other member.
const std::string kTarget = R"("target":{"kind":"profile","id":"frame"})";
// A document with one rule: id, role, output kind, formula and source, then
// `members`.
std::string rule_doc(const std::string &members) {
  return typology_doc(R"("name":"T","inputs":[],"roles":[],"rules":[{"id":"r","role":"x",)"
                      R"("output_kind":"cut_length","formula":"W","source":{"kind":"fictional"},)" +
                      members + "}]");
}

// The one diagnostic of a refused document.
Diagnostic refusal(const std::string &doc) {
  const auto read = system_from_json(doc);
  if (read) {
    ADD_FAILURE() << "accepted: " << doc;
    return {};
  }
  EXPECT_EQ(read.error().size(), 1u);
  const Diagnostic &d = read.error().front();
  EXPECT_FALSE(d.span.has_value());
  EXPECT_LE(d.details.size(), 1u);
  return d;
}

// The description of a refused document's JSON fault, without its place.
std::string description(const std::string &doc) {
  const Diagnostic d = refusal(doc);
  EXPECT_EQ(d.code, DiagnosticCode::E_STRUCTURE) << doc;
  const std::string message = d.details.contains("message") ? d.details.at("message") : "";
  return message.substr(0, message.rfind(" at line "));
}

// Each fixture is read, then written back twice: as text by system_to_text, and as compact JSON of
// system_to_value. Both writings must read back equal to the first read, which shows the reader
// accepts each writer's form.
TEST(SystemFromJson, FixturesSurviveBothWrittenForms) {
  for (const char *name : {"minimal.json", "full.json"}) {
    const auto read = system_from_json(fixture(name));
    ASSERT_TRUE(read) << name << ": " << to_debug_text(read.error().front());
    const auto again = system_from_json(system_to_text(*read));
    ASSERT_TRUE(again) << to_debug_text(again.error().front());
    EXPECT_EQ(*again, *read) << name;
    const auto from_value = system_from_json(json::write_compact(system_to_value(*read)));
    ASSERT_TRUE(from_value);
    EXPECT_EQ(*from_value, *read) << name;
  }
}

TEST(SystemFromJson, ReadsWhatTheDocumentSays) {
  // The indices below follow the arrangement of full.json; reordering that fixture's lists breaks
  // these checks.
  const auto s = system_from_json(fixture("full.json"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "Alu 70 \"Plus\"");
  EXPECT_EQ(s->supplier_name, "Fournisseur \xC3\xA9");
  // "kind" last reads as "kind" first; absent and null optional members are none.
  const auto &late = std::get<SourceDocument>(s->sources[1]);
  EXPECT_EQ(late.date, "2024-03-01");
  EXPECT_EQ(std::get<SourceDocument>(s->sources[0]).date, std::nullopt);
  EXPECT_EQ(s->rounding_defaults[1].output_kind, OutputKind::gasket_length);
  EXPECT_TRUE(
      std::holds_alternative<SystemDefaultSupplierSilent>(s->rounding_defaults[1].default_value));
  const Typology &t = s->typologies[0];
  EXPECT_EQ(t.inputs[1].min, "2"); // min above max: validation's business
  EXPECT_EQ(t.roles[0].outputs[0], (RoleOutput{OutputKind::cut_length, {}, {}}));
  EXPECT_EQ(t.roles[1].outputs[1].name, "");
  EXPECT_FALSE(t.roles[1].names.has_value());
  EXPECT_EQ(t.roles[0].names->ar, "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD8\xB1\xD8\xB6\xD8\xA9 "
                                  "\xD8\xA7\xD9\x84\xD8\xB9\xD9\x84\xD9\x88\xD9\x8A\xD8\xA9");
  const Rule &minimal_rule = t.rules[1];
  EXPECT_FALSE(minimal_rule.condition || minimal_rule.rounding || minimal_rule.ends ||
               minimal_rule.measuring || minimal_rule.bounds);
  EXPECT_TRUE(minimal_rule.allow_zero);
  EXPECT_TRUE(minimal_rule.acknowledgements.empty());
  EXPECT_FALSE(t.rules[0].count_policy.has_value());
  EXPECT_EQ(t.rules[3].condition, ""); // an empty condition is present
  const Rule &glass = t.rules[2];
  EXPECT_EQ(glass.formula, "W +");
  EXPECT_EQ(std::get<CountPolicyRounded>(*glass.count_policy).mode, RoundingMode::floor);
  EXPECT_EQ(glass.bounds->max, "-3mm");
  // The span reads over its undeclared member and keeps start after end.
  EXPECT_EQ(glass.acknowledgements[0].span, (Span{9, 3}));
  const auto &leaves = t.drawing->leaves;
  EXPECT_EQ(leaves[2], (Leaf{LeafKind::sliding, std::nullopt, OpenDirection::left}));
  EXPECT_EQ(leaves[3], (Leaf{LeafKind::door, Hinge::right, OpenDirection::right}));
  EXPECT_FALSE(s->typologies[1].drawing || s->typologies[1].names);
}

// A null measuring_default must read exactly as an absent one. Revision 0 is still a value, not
// taken as absent.
TEST(SystemFromJson, AbsentAndNullOptionalMembersAreEqual) {
  const auto absent = system_from_json(kMinimal);
  const auto null = system_from_json(with_member("revision", "3,\"measuring_default\":null"));
  ASSERT_TRUE(absent && null);
  EXPECT_EQ(*absent, *null);
  const auto zero = system_from_json(with_member("revision", "0"));
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->revision, 0u);
}

// Each case is built to be faulty at more than one step, so the earlier step has to win.
// v2_missing has schema version 2 and lacks name, and the typed pass reports the missing name
// before the version is checked. fraction_missing adds a fraction, which the strict JSON pass
// reports first. fixture_v7 has a test_fixture origin and version 7, and the version is refused
// before the origin.
TEST(SystemFromJson, StepsRefuseInOrderWithOneDiagnostic) {
  struct Case {
    std::string doc;
    DiagnosticCode code;
    std::string location;
    std::string message; // the "message" detail, empty when none
  };
  const std::string bom = "\xEF\xBB\xBF";
  const std::string floats = "expected a JSON value without floats or duplicate keys";
  std::string v2_missing = with_member("schema_version", "2");
  // 11 is the length of `"name":"S",`; removing it leaves the System record without its name.
  v2_missing.replace(v2_missing.find("\"name\":\"S\","), 11, "");
  std::string fraction_missing = with_member("revision", "3.0");
  fraction_missing.replace(fraction_missing.find("\"name\":\"S\","), 11, "");
  std::string fixture_v7 = with_member("origin", "\"test_fixture\"");
  // 18 is the length of `"schema_version":1`, replaced by the same member with 7.
  fixture_v7.replace(fixture_v7.find("\"schema_version\":1"), 18, "\"schema_version\":7");
  const Case cases[] = {
      {"", DiagnosticCode::E_STRUCTURE, "1:0", "EOF while parsing a value at line 1 column 0"},
      {bom, DiagnosticCode::E_STRUCTURE, "1:0", "EOF while parsing a value at line 1 column 0"},
      {bom + bom + kMinimal, DiagnosticCode::E_STRUCTURE, "1:1",
       "expected value at line 1 column 1"},
      {"{\"id\":\"\xC3\x28\"}", DiagnosticCode::E_STRUCTURE, "",
       "invalid utf-8 sequence of 1 bytes from index 7"},
      {bom + "{\"id\":\"\xF0\x9F", DiagnosticCode::E_STRUCTURE, "",
       "incomplete utf-8 byte sequence from index 7"},
      {kMinimal + "\n x", DiagnosticCode::E_STRUCTURE, "3:2",
       "trailing characters at line 3 column 2"},
      {fraction_missing, DiagnosticCode::E_STRUCTURE, "1:94",
       "invalid type: floating point `3.0`, " + floats + " at line 1 column 94"},
      {with_member("sources", "[{\"a\":-0}]"), DiagnosticCode::E_STRUCTURE, "1:97",
       "invalid type: floating point `-0`, " + floats + " at line 1 column 97"},
      {with_member("sources", R"([{"a":1,"\u0061":2}])"), DiagnosticCode::E_STRUCTURE, "1:99",
       "duplicate key `a` at line 1 column 99"},
      {v2_missing, DiagnosticCode::E_STRUCTURE, "1:237",
       "missing field `name` at line 1 column 237"},
      {with_member("schema_version", "2"), DiagnosticCode::E_STRUCTURE, "schema_version",
       "unsupported schema_version 2; this engine supports only 1"},
      {with_member("origin", "\"test_fixture\""), DiagnosticCode::E_TEST_FIXTURE_NOT_LOADABLE, "",
       ""},
      {fixture_v7, DiagnosticCode::E_STRUCTURE, "schema_version",
       "unsupported schema_version 7; this engine supports only 1"},
  };
  // An empty expected message means the diagnostic must carry no detail at all, as with
  // E_TEST_FIXTURE_NOT_LOADABLE.
  for (const Case &c : cases) {
    const Diagnostic d = refusal(c.doc);
    EXPECT_EQ(d.code, c.code) << c.doc;
    EXPECT_EQ(d.path, c.location) << c.doc;
    if (c.message.empty()) {
      EXPECT_TRUE(d.details.empty()) << c.doc;
    } else {
      EXPECT_EQ(d.details, (std::map<std::string, std::string>{{"message", c.message}})) << c.doc;
    }
  }
}

// Padding with spaces works because only whitespace follows the value, so a document of exactly
// kMaxDocumentBytes is accepted and one more byte is refused. resize only pads if kMinimal is
// shorter than the limit. The "max" detail is the limit written in decimal.
TEST(SystemFromJson, SizeLimitCountsTheInputBytes) {
  std::string exact = kMinimal;
  exact.resize(kMaxDocumentBytes, ' ');
  EXPECT_TRUE(system_from_json(exact).has_value());
  const Diagnostic d = refusal(exact + " ");
  EXPECT_EQ(d.code, DiagnosticCode::E_CATALOGUE_TOO_LARGE);
  EXPECT_EQ(d.path, "");
  EXPECT_EQ(d.details, (std::map<std::string, std::string>{{"max", "6291456"}}));
  // Never decoded: invalid bytes do not matter over the limit.
  EXPECT_EQ(refusal(std::string(kMaxDocumentBytes + 1, '\xFF')).code,
            DiagnosticCode::E_CATALOGUE_TOO_LARGE);
}

TEST(SystemFromJson, MissingMembersAreBlamedAtTheClosingBrace) {
  const std::string doc =
      with_member("constants", "[\n  {\"id\": \"JOINT\",\n   \"value\": \"6mm\"\n  }\n]");
  const Diagnostic d = refusal(doc);
  EXPECT_EQ(d.path, "4:3");
  EXPECT_EQ(d.details.at("message"), "missing field `dim` at line 4 column 3");
}

TEST(SystemFromJson, RefusesRecordsOfTheWrongShape) {
  const std::string fictional = R"({"kind":"fictional"})";
  // Every declared member of System, in declaration order, as the typed pass lists them for an
  // unknown field. Adding or moving a member changes this text.
  const std::string system_members =
      "one of `schema_version`, `id`, `name`, `supplier_name`, `origin`, `sources`, `revision`, "
      "`status`, `validation`, `constants`, `derived`, `rounding_defaults`, "
      "`measuring_default`, `profiles`, `accessories`, `typologies`";
  // The same list for a rule record; the `Formula` case depends on its exact order.
  const std::string rule_members =
      "one of `id`, `role`, `output_kind`, `formula`, `condition`, `target`, `count_policy`, "
      "`allow_zero`, `rounding`, `ends`, `measuring`, `bounds`, `acknowledgements`, `source`";
  // Builds a document whose constants list holds one object made of `members`.
  const auto constant = [&](const std::string &members) {
    return with_member("constants", "[{" + members + "}]");
  };
  // Builds one cut_length rounding default whose "default" member is `def`, written as given.
  const auto rounding_default = [&](const std::string &def) {
    return with_member("rounding_defaults",
                       R"([{"output_kind":"cut_length","default":)" + def + "}]");
  };
  // Builds a role inside an otherwise empty typology; `members` follows the role's id.
  const auto role = [&](const std::string &members) {
    return typology_doc(R"("name":"T","inputs":[],"rules":[],"roles":[{"id":"r",)" + members +
                        "}]");
  };
  // Builds a sources list holding the one source `s`, written as given.
  const auto source = [&](const std::string &s) { return with_member("sources", "[" + s + "]"); };
  struct Case {
    std::string doc;
    std::string description;
  };
  // Grouped by record. Integers are refused where strings are expected, arrays where records are
  // expected, and objects where plain enumerations are expected. Null is refused for required
  // lists and booleans, and integers above or below the u32 range are refused. A tagged variant
  // without members answers "there are no fields".
  const Case cases[] = {
      // The System record and its header.
      {with_member("revision", "3,\"extra\":1"),
       "unknown field `extra`, expected " + system_members},
      {with_member("revision", "-1"), "invalid value: integer `-1`, expected u32"},
      {with_member("revision", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
      {with_member("revision", "18446744073709551615"),
       "invalid value: integer `18446744073709551615`, expected u32"},
      {with_member("origin", "\"Example\""),
       "unknown variant `Example`, expected one of `supplier`, `example`, `test_fixture`"},
      {with_member("status", "{\"draft\":null}"),
       "invalid type: map, expected enum RevisionStatus"},
      {with_member("constants", "null"), "invalid type: null, expected a sequence"},
      {"[1]", "invalid type: sequence, expected struct System"},
      // Sources.
      {source(R"({"kind":"fictional","title":"T"})"), "unknown field `title`, there are no fields"},
      {source(R"({"kind":"document","title":"T","revision":"B"})"), "missing field `pages`"},
      {source(R"({"kind":"document","title":"T","revision":"B","pages":12})"),
       "invalid type: integer `12`, expected a string"},
      {source(R"({"kind":"Document"})"),
       "unknown variant `Document`, expected `document` or `fictional`"},
      {source(R"({"title":"T"})"), "missing field `kind`"},
      {source(R"({"kind":7})"), "invalid type: integer `7`, expected variant identifier"},
      // Constants and the other lists of the system.
      {constant(R"("id":"A","dim":"Length","value":"1mm","source":{"kind":"fictional"})"),
       "unknown variant `Length`, expected one of `length`, `area`, `dimensionless`, `boolean`"},
      {constant(R"("id":"A","dim":2)"), "invalid type: integer `2`, expected enum Dim"},
      {constant(R"("id":"A","note":"x")"),
       "unknown field `note`, expected one of `id`, `dim`, `value`, `source`"},
      {constant(R"("id":"A","value":"1mm")"), "missing field `dim`"},
      {with_member("constants", R"([["A","length","6mm",{"kind":"fictional"}]])"),
       "invalid type: sequence, expected struct Constant"},
      {with_member("profiles", R"([{"id":"f","code":"c","name":"n","bar_lengths":[6500]}])"),
       "invalid type: integer `6500`, expected a string"},
      {with_member("accessories", R"([{"id":"k","code":"c","name":"n","unit":"pieces"}])"),
       "unknown variant `pieces`, expected `piece` or `length`"},
      {with_member("revision", R"(3,"measuring_default":{"convention":"square","source":{}})"),
       "unknown variant `square`, expected `long_point` or `short_point`"},
      {rounding_default(R"({"kind":"supplier_silent","source":)" + fictional +
                        R"(,"policy":{"mode":"floor","increment":"1mm"}})"),
       "unknown field `policy`, expected `source`"},
      {rounding_default(R"({"source":)" + fictional + "}"), "missing field `kind`"},
      {rounding_default(R"({"kind":"none"})"),
       "unknown variant `none`, expected `policy` or `supplier_silent`"},
      {rounding_default("null"),
       "invalid type: null, expected internally tagged enum SystemDefaultAuthored"},
      {rounding_default(R"({"kind":"policy","source":)" + fictional +
                        R"(,"policy":{"mode":"Floor","increment":"1mm"}})"),
       "unknown variant `Floor`, expected one of `half_even`, `half_away_from_zero`, `floor`, "
       "`ceil`"},
      {rounding_default(R"({"kind":"policy","source":)" + fictional +
                        R"(,"policy":{"mode":"floor"}})"),
       "missing field `increment`"},
      {rounding_default(R"({"kind":"policy","source":)" + fictional +
                        R"(,"policy":{"mode":"floor","increment":"1mm","step":1}})"),
       "unknown field `step`, expected `mode` or `increment`"},
      // Rules.
      {rule_doc(kTarget + R"(,"allow_zero":null)"), "invalid type: null, expected a boolean"},
      {rule_doc(kTarget + R"(,"acknowledgements":null)"),
       "invalid type: null, expected a sequence"},
      {rule_doc(kTarget + R"(,"Formula":"W")"),
       "unknown field `Formula`, expected " + rule_members},
      {typology_doc(R"("name":"T","inputs":[],"roles":[],"rules":[{"id":"r","formula":"W"}])"),
       "missing field `role`"},
      {typology_doc(R"("name":"T","inputs":[],"roles":[],"rules":[{"id":"r","role":"x",)"
                    R"("output_kind":"cut_length","formula":"W",)" +
                    kTarget + "}]"),
       "missing field `source`"},
      {rule_doc(R"("target":{"kind":"profile"})"), "missing field `id`"},
      {rule_doc(R"("target":{"kind":"profile","id":"f","position":"width"})"),
       "unknown field `position`, expected `id`"},
      {rule_doc(R"("target":{"kind":"door"})"),
       "unknown variant `door`, expected one of `profile`, `accessory`, `glass`"},
      {rule_doc(R"("target":"frame")"),
       "invalid type: string \"frame\", expected internally tagged enum Target"},
      {rule_doc(R"("target":["profile","frame"])"),
       "invalid type: sequence, expected internally tagged enum Target"},
      {rule_doc(kTarget + R"(,"count_policy":{"kind":"exact","mode":"floor"})"),
       "unknown field `mode`, there are no fields"},
      {rule_doc(kTarget + R"(,"count_policy":{"kind":"rounded","source":)" + fictional + "}"),
       "missing field `mode`"},
      {rule_doc(kTarget + R"(,"count_policy":"exact")"),
       "invalid type: string \"exact\", expected internally tagged enum CountPolicy"},
      {rule_doc(kTarget + R"(,"output_kind":5)")
           .replace(rule_doc("").find(R"("output_kind":"cut_length",)"), 27, ""),
       "invalid type: integer `5`, expected enum OutputKind"},
      {rule_doc(kTarget + R"(,"ends":{"start":"45"})"), "missing field `end`"},
      {rule_doc(kTarget + R"(,"bounds":{"min":"1mm"})"), "missing field `source`"},
      {rule_doc(kTarget + R"(,"acknowledgements":[{"reason":"","condition_text":"",)"
                          R"("binding_hash":"","span":{"start":-1,"end":2}}])"),
       "invalid value: integer `-1`, expected u32"},
      {rule_doc(kTarget + R"(,"acknowledgements":[{"reason":"","condition_text":"",)"
                          R"("binding_hash":"","span":{"start":4294967296,"end":2}}])"),
       "invalid value: integer `4294967296`, expected u32"},
      // Typologies, inputs, roles, names, drawings.
      {typology_doc(R"("name":"T","roles":[],"rules":[],)"
                    R"("inputs":[{"name":"W","dim":"length","min":300,"max":"3000mm"}])"),
       "invalid type: integer `300`, expected a string"},
      {typology_doc(R"("name":"T","roles":[],"rules":[],)"
                    R"("inputs":[{"name":"W","dim":"area","min":"1","max":"2"}])"),
       "unknown variant `area`, expected `length` or `count`"},
      {typology_doc(R"("name":"T","roles":[],"rules":[],"inputs":null)"),
       "invalid type: null, expected a sequence"},
      {role(R"("outputs":[])"), "missing field `optional`"},
      {role(R"("outputs":[],"optional":"yes")"),
       "invalid type: string \"yes\", expected a boolean"},
      {role(R"("outputs":[],"optional":1)"), "invalid type: integer `1`, expected a boolean"},
      {role(R"("outputs":[],"optional":false,"names":{"fr":"a","en":"b"})"), "missing field `ar`"},
      {role(R"("outputs":[],"Optional":false)"),
       "unknown field `Optional`, expected one of `id`, `outputs`, `optional`, `names`"},
      {role(R"("outputs":[{"kind":"cut_length","position":"depth"}],"optional":false)"),
       "unknown variant `depth`, expected `width` or `height`"},
      {typology_doc(R"("name":"T","inputs":[],"roles":[],"rules":[],"drawing":{"width_input":"W",)"
                    R"("height_input":"H","source":{"kind":"fictional"},)"
                    R"("leaves":[{"kind":"fixed","hinge":"up"}]})"),
       "unknown variant `up`, expected one of `left`, `right`, `handed`"},
  };
  // Only the description is compared; the place is cut off by description, so these cases do not
  // depend on columns.
  for (const Case &c : cases) {
    EXPECT_EQ(description(c.doc), c.description) << c.doc;
  }
}

// Within one record the first fault met in the text is the one reported; later members are never
// judged.
TEST(SystemFromJson, FaultsComeInTextOrderWithinARecord) {
  // An undeclared member before a missing one; a bad value before an
  // undeclared member.
  EXPECT_EQ(description(with_member("constants", R"([{"note":1}])")),
            "unknown field `note`, expected one of `id`, `dim`, `value`, `source`");
  // dim comes before note, so the bad value wins over the unknown field after it.
  EXPECT_EQ(description(with_member("constants", R"([{"dim":2,"note":1}])")),
            "invalid type: integer `2`, expected enum Dim");
  // A tagged record judges a bad tag when it meets it, its members after the end.
  EXPECT_EQ(description(with_member("sources", R"([{"pages":1,"kind":"nope"}])")),
            "unknown variant `nope`, expected `document` or `fictional`");
  // With a valid tag, the untagged member read before it is judged only at the record's end,
  // against the variant's shape: pages must be a string.
  EXPECT_EQ(description(with_member("sources", R"([{"pages":1,"kind":"document"}])")),
            "invalid type: integer `1`, expected a string");
}

} // namespace
} // namespace tobrek::core::catalog
