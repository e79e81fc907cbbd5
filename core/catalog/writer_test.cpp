/*
 * Tests pin the catalogue writer's output against literal text. They check that the text form
 * keeps each record's declared member order and leaves out the absent optional members it omits.
 * They check that the value form orders members by bytes and gives the canonical text the content
 * hash digests, and that the member writers give equal results in both forms. Two small builders,
 * a rule and a header-only system, give each test a starting record that it then changes. Other
 * tests cover the fictional-source search at every depth and which system changes move the content
 * hash.
 */
#include "catalog/writer.hpp"

#include <gtest/gtest.h>

#include "catalog/hash.hpp"
#include "json/reader.hpp"
#include "json/sha256.hpp"

namespace tobrek::core::catalog {
namespace {

// Non-ASCII UTF-8 bytes for the middle name of a Names record. The expected text splices them in
// unchanged, so the text form must pass such bytes through without escaping them.
const std::string kArabic = "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD8\xB1\xD8\xB6\xD8\xA9";

// A rule with only its required members set. Every optional member stays absent, so the first
// expectation shows each one written as null in declared order. Its fictional source makes any
// value holding it count as fictional.
Rule first_example_rule() {
  Rule r;
  r.id = "ft_len";
  r.role = "frame_top";
  r.output_kind = OutputKind::cut_length;
  r.formula = "W - JOINT";
  r.target = TargetProfile{"frame"};
  r.ends = EndsAuthored{"45", "45"};
  r.source = SourceFictional{};
  return r;
}

// A system with header members only. Its lists are empty and its measuring default is absent,
// which the hash test's literal input and the starts_with and ends_with checks rely on.
System empty_system() {
  System s;
  s.id = "s1";
  s.name = "S";
  s.origin = Origin::supplier;
  s.revision = 3;
  return s;
}

TEST(TextForm, WritesRecordsInDeclaredOrder) {
  EXPECT_EQ(
      rule_to_text(first_example_rule()),
      R"({"id":"ft_len","role":"frame_top","output_kind":"cut_length","formula":"W - JOINT",)"
      R"("condition":null,"target":{"kind":"profile","id":"frame"},"count_policy":null,)"
      R"("allow_zero":false,"rounding":null,"ends":{"start":"45","end":"45"},)"
      R"("measuring":null,"bounds":null,"acknowledgements":[],"source":{"kind":"fictional"}})");

  Role role{"frame_top",
            {{OutputKind::cut_length, {}, {}}, {OutputKind::piece_count, {}, {}}},
            false,
            Names{"Traverse haute", kArabic, "Frame top"}};
  EXPECT_EQ(role_to_text(role),
            R"({"id":"frame_top","outputs":[{"kind":"cut_length","position":null,"name":null},)"
            R"({"kind":"piece_count","position":null,"name":null}],"optional":false,)"
            R"("names":{"fr":"Traverse haute","ar":")" +
                kArabic + R"(","en":"Frame top"}})");
  // With names reset, the member is left out entirely rather than written as null, unlike the
  // outputs' absent position and name, which still appear as null.
  role.names.reset();
  role.outputs.resize(1);
  EXPECT_EQ(role_to_text(role), R"({"id":"frame_top","outputs":[{"kind":"cut_length",)"
                                R"("position":null,"name":null}],"optional":false})");

  // With drawing and names both absent, the typology ends after rules. Once both are set, drawing
  // comes before names, and a leaf's absent hinge and opens are left out, so the fixed leaf is
  // just its kind.
  Typology t{"t", "T", {}, {}, {}, std::nullopt, std::nullopt};
  EXPECT_EQ(typology_to_text(t), R"({"id":"t","name":"T","inputs":[],"roles":[],"rules":[]})");
  t.drawing =
      DrawingDescriptor{"W",
                        "H",
                        {{LeafKind::fixed, {}, {}}, {LeafKind::sliding, {}, OpenDirection::left}},
                        SourceFictional{}};
  t.names = Names{"a", "b", "c"};
  EXPECT_EQ(
      typology_to_text(t),
      R"({"id":"t","name":"T","inputs":[],"roles":[],"rules":[],"drawing":{"width_input":"W",)"
      R"("height_input":"H","leaves":[{"kind":"fixed"},{"kind":"sliding","opens":"left"}],)"
      R"("source":{"kind":"fictional"}},"names":{"fr":"a","ar":"b","en":"c"}})");

  // The absent max is written as null inside the bounds object, since members of bounds are not
  // among those left out.
  Rule bounded = first_example_rule();
  bounded.bounds = BoundsAuthored{"250mm", std::nullopt, SourceFictional{}};
  EXPECT_NE(rule_to_text(bounded).find(
                R"("bounds":{"min":"250mm","max":null,"source":{"kind":"fictional"}})"),
            std::string::npos);

  // The title holds a quote, a backslash, a tab, a slash and a 0x7f byte. Only the first three are
  // escaped; the slash and 0x7f come out as they are. The absent date and url become null.
  EXPECT_EQ(source_to_text(SourceDocument{"T\"\\\t/\x7f", "B", {}, "12", {}}),
            "{\"kind\":\"document\",\"title\":\"T\\\"\\\\\\t/\x7f\",\"revision\":\"B\","
            "\"date\":null,\"pages\":\"12\",\"url\":null}");
}

TEST(TextForm, SystemBeginsWithItsDeclaredHeaderAndValueFormWithByteOrder) {
  System s = empty_system();
  SystemRounding silent;
  silent.output_kind = OutputKind::gasket_length;
  // The default is a variant. Emplacing the supplier_silent alternative and setting its source
  // gives the nested object checked below, and the absent measuring default after it is written as
  // null.
  silent.default_value.emplace<SystemDefaultSupplierSilent>().source = SourceFictional{};
  s.rounding_defaults.push_back(silent);
  const std::string text = system_to_text(s);
  EXPECT_TRUE(text.starts_with(R"({"schema_version":1,"id":"s1","name":"S","supplier_name":"",)"
                               R"("origin":"supplier","sources":[],"revision":3,)"))
      << text;
  EXPECT_NE(text.find(R"("rounding_defaults":[{"output_kind":"gasket_length","default":)"
                      R"({"kind":"supplier_silent","source":{"kind":"fictional"}}}],)"
                      R"("measuring_default":null,)"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with(R"("profiles":[],"accessories":[],"typologies":[]})"));
  // The value form holds members in byte order, so its compact text starts with accessories rather
  // than the declared first member schema_version.
  EXPECT_TRUE(json::write_compact(system_to_value(s)).starts_with(R"({"accessories":)"));
}

// Each member writer is called once per form with the same inputs. Absent names, drawing and opens
// come out as null here, unlike in the record writers. Parsing the text and comparing it with the
// object shows the two forms agree.
TEST(MemberWriters, BothFormsAgreeAndAnswersWriteNull) {
  json::TextWriter w;
  w.begin_object();
  names_field_to_json(w, std::nullopt);
  drawing_field_to_json(w, std::nullopt);
  side_field_to_json(w, "opens", std::optional<OpenDirection>{});
  side_field_to_json(w, "hinge", std::optional<Hinge>{Hinge::handed});
  position_field_to_json(w, GlassPosition::height);
  output_kind_field_to_json(w, "kind", OutputKind::accessory_count);
  rounding_mode_field_to_json(w, RoundingMode::half_away_from_zero);
  origin_field_to_json(w, Origin::example);
  // span_to_json writes only the object, so the key must be written first; span_field_to_value
  // adds the key itself.
  w.key("span");
  span_to_json(w, Span{3, 9});
  w.end_object();

  json::Object o;
  names_field_to_value(o, std::nullopt);
  drawing_field_to_value(o, std::nullopt);
  side_field_to_value(o, "opens", std::optional<OpenDirection>{});
  side_field_to_value(o, "hinge", std::optional<Hinge>{Hinge::handed});
  position_field_to_value(o, GlassPosition::height);
  output_kind_field_to_value(o, "kind", OutputKind::accessory_count);
  rounding_mode_field_to_value(o, RoundingMode::half_away_from_zero);
  origin_field_to_value(o, Origin::example);
  span_field_to_value(o, Span{3, 9});

  EXPECT_EQ(w.text(), R"({"names":null,"drawing":null,"opens":null,"hinge":"handed",)"
                      R"("position":"height","kind":"accessory_count",)"
                      R"("mode":"half_away_from_zero","origin":"example",)"
                      R"("span":{"start":3,"end":9}})");
  EXPECT_EQ(json::parse_json(w.text()).value(), json::Value(o));
  // Writing an existing member again replaces it, so span becomes null instead of a second span
  // member.
  span_field_to_value(o, std::nullopt); // replaces the member
  EXPECT_TRUE(o.at("span").is_null());
}

TEST(ContainsFictionalSource, LooksAtEveryDepthForTheExactTag) {
  struct Case {
    const char *json;
    bool fictional;
  };
  // Only the exact lowercase string under a member named kind counts. A capitalised tag, the tag
  // inside an array, or the word under another member all give false.
  const Case cases[] = {
      {R"([{"kind":"fictional"}])", true},
      {R"({"a":{"b":[1,{"bounds":{"source":{"kind":"fictional"}}}]}})", true},
      {R"({"kind":"Fictional"})", false},
      {R"({"kind":["fictional"]})", false},
      {R"({"title":"fictional"})", false},
      {R"({"sources":[{"kind":"document","title":"t"}]})", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(contains_fictional_source(json::parse_json(c.json).value()), c.fictional) << c.json;
  }
  // An empty system has nothing fictional, and one fictional citation in its sources is enough for
  // the whole value to give true.
  System s = empty_system();
  EXPECT_FALSE(contains_fictional_source(system_to_value(s)));
  s.sources.push_back(SourceFictional{});
  EXPECT_TRUE(contains_fictional_source(system_to_value(s)));
}

TEST(ContentHash, HashesTheCanonicalValueFormWithoutStatusAndValidation) {
  const System s = empty_system();
  // The hash input has neither status nor validation, and its keys are in byte order, as
  // canonical_json writes them.
  EXPECT_EQ(content_hash_input(s),
            R"({"accessories":[],"constants":[],"derived":[],"id":"s1","measuring_default":null,)"
            R"("name":"S","origin":"supplier","profiles":[],"revision":3,"rounding_defaults":[],)"
            R"("schema_version":1,"sources":[],"supplier_name":"","typologies":[]})");
  // Pins the digest of this exact input, so any change in this system's canonical text fails here.
  EXPECT_EQ(system_content_hash(s),
            "d1eb25a1c8bbb6cb00e68f43a4318510fa4d00d8f45638d74756d214c5cf809c");

  struct Change {
    const char *what;
    void (*apply)(System &);
    bool changes_hash;
  };
  const Change changes[] = {
      {"status", [](System &x) { x.status = RevisionStatus::published; }, false},
      {"validation", [](System &x) { x.validation = Validation::validated; }, false},
      {"revision", [](System &x) { x.revision = 4; }, true},
      {"a source citation",
       [](System &x) {
         x.sources.push_back(SourceDocument{"T", "B", {}, "1", {}});
       },
       true},
      {"a constant written otherwise",
       [](System &x) {
         x.constants.push_back({"JOINT", Dim::length, "6.0mm", SourceFictional{}});
       },
       true},
  };
  // Each change is applied to a fresh copy of s. Status and validation must leave the hash alone,
  // while revision, a source or a constant must move it.
  for (const Change &c : changes) {
    System changed = s;
    c.apply(changed);
    EXPECT_EQ(system_content_hash(changed) != system_content_hash(s), c.changes_hash) << c.what;
  }
}

// One typology has a role without names and a rule; the other has nothing optional. The checks
// look for exact pieces of canonical text: null for absent bounds, rounding and measuring default,
// and no names, drawing, hinge or opens member where those are absent.
TEST(ValueForm, LeavesOutFiveMembersAndWritesOtherAbsencesAsNull) {
  System s = empty_system();
  Rule r = first_example_rule();
  Typology t{"t", "T", {}, {Role{"r", {}, false, std::nullopt}}, {r}, std::nullopt, std::nullopt};
  t.drawing = DrawingDescriptor{"W", "H", {{LeafKind::fixed, {}, {}}}, SourceFictional{}};
  s.typologies.push_back(t);
  s.typologies.push_back(Typology{"u", "U", {}, {}, {}, std::nullopt, std::nullopt});
  s.sources.push_back(SourceDocument{"T", "B", {}, "12", {}});
  // canonical_json sorts keys, so each piece below lists its members in byte order, for example
  // the role as id, optional, outputs.
  const std::string canonical = json::canonical_json(system_to_value(s));
  for (const char *piece : {
           R"("bounds":null)",
           R"("rounding":null)",
           R"("measuring_default":null)",
           R"("leaves":[{"kind":"fixed"}])",
           R"({"id":"r","optional":false,"outputs":[]})",
           R"({"id":"u","inputs":[],"name":"U","roles":[],"rules":[]})",
           R"({"date":null,"kind":"document","pages":"12","revision":"B","title":"T","url":null})",
       }) {
    EXPECT_NE(canonical.find(piece), std::string::npos) << piece << " in " << canonical;
  }
}

} // namespace
} // namespace tobrek::core::catalog
