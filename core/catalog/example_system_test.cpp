/*
 * Checks the built-in example catalogue from its bytes to its calculated lines. The compiled-in
 * text must match the JSON file on disk, read cleanly and come back equal from both written forms.
 * Its header, constants, articles, typologies and first typology must hold the expected values,
 * and every source must be the bare fictional object. Both the shipped catalogue and a copy with
 * document sources and supplier origin must validate without a single finding. Calculations at
 * listed sizes must give the expected lines, and every piece must fit its profile's shortest bar.
 * example() and loaded() keep the read and validated catalogue in function statics, so each is
 * built once per test process.
 */
#include "catalog/example_system.hpp"

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/line.hpp"
#include "catalog/reader.hpp"
#include "catalog/writer.hpp"
#include "numbers/quantity.hpp"
#include "validate/names.hpp"
#include "validate/validate_system.hpp"
#include "json/writer.hpp"

namespace tobrek::core::catalog {
namespace {

using numbers::Rational;

const System &example() {
  // Initialised once. If the read fails, a non-fatal failure is recorded and an empty System is
  // kept, which the callers' own expectations then run into.
  static const System system = [] {
    auto read = example_system();
    if (!read) {
      ADD_FAILURE() << "the example does not read: " << to_debug_text(read.error().front());
      return System{};
    }
    return *read;
  }();
  return system;
}

TEST(ExampleSystem, CarriesItsJsonFileUnchanged) {
  // TOBREK_SOURCE_DIR must be defined by the build; binary mode keeps the bytes untranslated for
  // an exact comparison.
  std::ifstream in(std::string(TOBREK_SOURCE_DIR) + "/core/catalog/example_system.json",
                   std::ios::binary);
  std::ostringstream file;
  file << in.rdbuf();
  // An unopened file leaves the text empty; without this check that case would only show up as a
  // mismatch with the compiled-in text.
  ASSERT_FALSE(file.str().empty());
  EXPECT_EQ(example_system_json(), file.str());
}

TEST(ExampleSystem, ReadsAndSurvivesBothWrittenForms) {
  const auto read = example_system();
  ASSERT_TRUE(read) << to_debug_text(read.error().front());
  // Both writers must give text that reads back to an equal System: system_to_text, and
  // system_to_value written compactly.
  const auto from_text = system_from_json(system_to_text(*read));
  ASSERT_TRUE(from_text);
  EXPECT_EQ(*from_text, *read);
  const auto from_value = system_from_json(json::write_compact(system_to_value(*read)));
  ASSERT_TRUE(from_value);
  EXPECT_EQ(*from_value, *read);
}

TEST(ExampleSystem, HeaderConstantsAndArticles) {
  const System &s = example();
  EXPECT_EQ(s.schema_version, 1u);
  EXPECT_EQ(s.id, "example_system");
  EXPECT_EQ(s.name, "Example system");
  EXPECT_EQ(s.origin, Origin::example);
  EXPECT_EQ(s.revision, 2u);
  EXPECT_EQ(s.status, RevisionStatus::draft);
  EXPECT_EQ(s.validation, Validation::unvalidated);

  std::vector<std::string> constants;
  for (const Constant &c : s.constants)
    constants.push_back(c.id + "=" + c.value);
  EXPECT_EQ(constants, (std::vector<std::string>{"JOINT=6mm", "BEAD=10mm", "BOTTOM_RAIL=100mm"}));
  ASSERT_EQ(s.derived.size(), 1u);
  EXPECT_EQ(s.derived[0].id, "GLASS_ALLOWANCE");
  EXPECT_EQ(s.derived[0].formula, "2*BEAD + JOINT");

  std::vector<std::string> profiles;
  for (const Profile &p : s.profiles) {
    std::string entry = p.id + " " + p.code;
    for (const std::string &bar : p.bar_lengths)
      entry += " " + bar;
    profiles.push_back(entry);
  }
  EXPECT_EQ(profiles,
            (std::vector<std::string>{"frame EX-100 6000mm 6500mm", "sash EX-200 6000mm 6500mm",
                                      "meeting EX-300 6000mm"}));
  std::vector<std::string> accessories;
  for (const Accessory &a : s.accessories)
    accessories.push_back(a.id + " " + a.code + " " + std::string(enum_name(a.unit)));
  EXPECT_EQ(accessories, (std::vector<std::string>{"gasket_x EX-G1 length", "key EX-K1 piece",
                                                   "roller EX-R1 piece", "clip EX-C1 piece",
                                                   "hinge_x EX-H1 piece", "handle_x EX-H2 piece"}));
  std::vector<std::string> typologies;
  for (const Typology &t : s.typologies)
    typologies.push_back(t.id);
  EXPECT_EQ(typologies, (std::vector<std::string>{"fixed_window", "sliding_2", "casement_1",
                                                  "casement_2", "door_1", "door_2"}));
}

// Copies of the example are turned into supplier systems by replacing every
// source object, which must therefore be exactly {"kind":"fictional"}.
TEST(ExampleSystem, EverySourceIsTheBareFictionalObject) {
  // Counts bare fictional sources; a fictional object with extra members, or any document source,
  // is collected as text instead.
  int fictional = 0;
  std::vector<std::string> others;
  auto walk = [&](const json::Value &v, const auto &self) -> void {
    if (const auto *array = v.as_array()) {
      for (const json::Value &item : *array)
        self(item, self);
    } else if (const auto *object = v.as_object()) {
      const auto kind = object->find("kind");
      // A member "kind" of "fictional" or "document" marks a source; objects with other kinds,
      // such as a target {"kind":"profile"}, are walked into like any other object.
      if (kind != object->end() && kind->second.as_string() &&
          (*kind->second.as_string() == "fictional" || *kind->second.as_string() == "document")) {
        if (*kind->second.as_string() == "fictional" && object->size() == 1)
          ++fictional;
        else
          others.push_back(json::write_compact(v));
        // A source's own members are not walked.
        return;
      }
      for (const auto &[name, member] : *object)
        self(member, self);
    }
  };
  walk(system_to_value(example()), walk);
  // gtest evaluates the streamed message only on failure, so front() is reached only when `others`
  // is not empty.
  EXPECT_TRUE(others.empty()) << others.front();
  EXPECT_GT(fictional, 100);
}

// The first typology is what a copied system's first test case and formula
// checks are built from.
TEST(ExampleSystem, FirstTypologyAsCopiesExpectIt) {
  const Typology &t = example().typologies.at(0);
  ASSERT_EQ(t.inputs.size(), 2u);
  EXPECT_EQ(t.inputs[0].name, "W");
  EXPECT_EQ(t.inputs[0].min, "300mm");
  EXPECT_EQ(t.inputs[1].name, "H");
  EXPECT_EQ(t.inputs[1].min, "300mm");
  // The exact serialised text, including member order and explicit nulls for unset fields.
  EXPECT_EQ(
      rule_to_text(t.rules.at(0)),
      R"({"id":"ft_len","role":"frame_top","output_kind":"cut_length","formula":"W - JOINT",)"
      R"("condition":null,"target":{"kind":"profile","id":"frame"},"count_policy":null,)"
      R"("allow_zero":false,"rounding":null,"ends":{"start":"45","end":"45"},)"
      R"("measuring":null,"bounds":null,"acknowledgements":[],"source":{"kind":"fictional"}})");
  EXPECT_EQ(role_to_text(t.roles.at(0)),
            R"({"id":"frame_top","outputs":[{"kind":"cut_length","position":null,"name":null},)"
            R"({"kind":"piece_count","position":null,"name":null}],"optional":false,)"
            R"("names":{"fr":"Traverse haute","ar":"العارضة العلوية","en":"Frame top"}})");
}

// The example as a workshop's copy of it becomes publishable: origin
// supplier and every fictional source replaced by a document.
System documented_copy() {
  json::Value value = system_to_value(example());
  // Uses the same recognition as the walk above: only an object whose single member is kind
  // "fictional" is replaced, here by a document source with null date and url.
  auto replace = [](json::Value &v, const auto &self) -> void {
    if (auto *array = v.as_array()) {
      for (json::Value &item : *array)
        self(item, self);
    } else if (auto *object = v.as_object()) {
      if (object->size() == 1 && object->contains("kind") &&
          object->at("kind") == json::Value("fictional")) {
        *object = json::Object{{"kind", json::Value("document")}, {"title", json::Value("Sheet")},
                               {"revision", json::Value("1")},    {"date", json::Value()},
                               {"pages", json::Value("1")},       {"url", json::Value()}};
        return;
      }
      for (auto &[name, member] : *object)
        self(member, self);
    }
  };
  replace(value, replace);
  (*value.as_object())["origin"] = json::Value("supplier");
  // Reading the edited value back puts the copy through the reader's own checks.
  auto read = system_from_json(json::write_compact(value));
  if (!read) {
    ADD_FAILURE() << to_debug_text(read.error().front());
    return {};
  }
  return *read;
}

std::string problems(const std::vector<Diagnostic> &diagnostics) {
  std::string text;
  for (const Diagnostic &d : diagnostics)
    text += to_debug_text(d) + "\n";
  return text;
}

// Shipped, the example loads at every start; a workshop's copy of it must
// validate and publish. Both pass without a single finding, warnings
// included, and without falling back from the full sampling grid.
TEST(ExampleSystem, ValidatesWithoutAFindingAsShippedAndAsADocumentedCopy) {
  const System copy = documented_copy();
  ASSERT_EQ(copy.origin, Origin::supplier);
  // Both catalogues go through the same three checks: names present, validation succeeding, and no
  // findings or sampling fallback.
  for (const System *system : {&example(), &copy}) {
    SCOPED_TRACE(std::string(enum_name(system->origin)));
    const auto unnamed = validate::check_names_present(system->typologies);
    EXPECT_TRUE(unnamed.empty()) << problems(unnamed);
    const auto validated = validate::validate_system(*system, make_cancel_flag());
    ASSERT_TRUE(validated) << problems(validated.error().diagnostics);
    EXPECT_TRUE(validated->findings.diagnostics.empty())
        << problems(validated->findings.diagnostics);
    // Validation must have sampled on its full grid rather than fallen back.
    EXPECT_FALSE(validated->findings.sampling_fallback);
    EXPECT_EQ(validated->typologies.size(), system->typologies.size());
  }
}

// ---- Calculation at the sizes the program's own checks use. ----

Rational length(std::string_view text) {
  return numbers::parse_quantity(text, numbers::Dim::length, true).value().value;
}

// The workshop rounding the self-test sets: half-even to 1 mm for every
// length kind.
calc::WorkshopPolicies workshop() {
  calc::WorkshopPolicies policies;
  // Only the three length kinds get a workshop policy; count kinds have none.
  for (OutputKind kind :
       {OutputKind::cut_length, OutputKind::glass_dimension, OutputKind::gasket_length})
    policies.emplace(kind, calc::WorkshopPolicy{"workshop:" + std::string(enum_name(kind)),
                                                calc::parse_increment("1mm").value(),
                                                RoundingMode::half_even});
  return policies;
}

const calc::ValidatedSystem &loaded() {
  static const calc::ValidatedSystem system = [] {
    auto validated = validate::validate_system(example(), make_cancel_flag());
    if (!validated) {
      ADD_FAILURE() << "the example does not validate: " << problems(validated.error().diagnostics);
      return calc::ValidatedSystem{};
    }
    return std::move(*validated);
  }();
  return system;
}

// "994" for 994 mm.
std::string mm(const numbers::BoundedFraction &nm) {
  // Nanometres to millimetres: 994,000,000/1 nm divided by 1,000,000 gives "994".
  return rational_to_text(Rational::from_fraction(nm.numerator, nm.denominator) /
                          Rational(1000000));
}

// The line in one text: cuts ("role length xqty"), panes ("role w by h
// xqty"), gaskets ("role length") and counts ("role accessory n").
std::string summary(const calc::LineResult &line) {
  std::vector<std::string> parts;
  for (const calc::CutPiece &p : line.pieces)
    parts.push_back(p.role + " " + mm(p.output.value) + " x" + std::to_string(p.quantity));
  for (const calc::GlassPane &g : line.glass)
    parts.push_back(g.role + " " + mm(g.width.value) + " by " + mm(g.height.value) + " x" +
                    std::to_string(g.quantity));
  for (const calc::LengthAccessory &a : line.length_accessories)
    parts.push_back(a.role + " " + mm(a.output.value));
  for (const calc::AccessoryCount &a : line.accessories)
    parts.push_back(a.role + " " + a.accessory + " " + std::to_string(a.count));
  std::string text;
  for (const std::string &part : parts)
    text += (text.empty() ? "" : ", ") + part;
  return text;
}

std::expected<calc::LineResult, std::vector<Diagnostic>>
calculate(std::string_view typology, std::string_view w, std::string_view h) {
  // Each call builds a new workshop set and cancel flag and reuses the cached validated catalogue.
  return calc::calculate_line(loaded(), typology, {{"H", length(h)}, {"W", length(w)}}, workshop(),
                              make_cancel_flag());
}

TEST(ExampleSystem, LinesAtWorkedSizes) {
  struct Case {
    const char *typology;
    const char *w;
    const char *h;
    const char *expected;
  };
  // The first rule of fixed_window cuts W − JOINT, so a width of 1000 mm gives the 994 mm frame
  // top.
  const Case cases[] = {
      // Four frame cuts of 994 mm, four corner keys and 3920 mm of gasket:
      // the hand-worked costing of a 1000 mm square fixed window rests on these.
      {"fixed_window", "1000mm", "1000mm",
       "frame_bottom 994 x1, frame_side 994 x2, frame_top 994 x1, glass 914 by 914 x1, "
       "frame_gasket 3920, corner_keys key 4"},
      // The smallest fixed window, the size of a copied system's first test case.
      {"fixed_window", "300mm", "300mm",
       "frame_bottom 294 x1, frame_side 294 x2, frame_top 294 x1, glass 214 by 214 x1, "
       "frame_gasket 1120, corner_keys key 4"},
      {"sliding_2", "3000mm", "2200mm",
       "frame_bottom 2994 x1, frame_side 2194 x2, frame_top 2994 x1, meeting 2132 x2, "
       "sash_rail 1484 x4, sash_stile 2144 x4, glass 1414 by 2068 x2, glazing_gasket 13928, "
       "corner_keys key 12, meeting_clips clip 4, rollers roller 4"},
      {"casement_1", "600mm", "1200mm",
       "frame_bottom 594 x1, frame_side 1194 x2, frame_top 594 x1, sash_rail 522 x2, "
       "sash_stile 1122 x2, glass 426 by 1026 x1, glazing_gasket 2904, weather_gasket 3520, "
       "corner_keys key 8, handle handle_x 1, hinges hinge_x 2"},
      // A sash of exactly 1550 mm keeps two hinges; one millimetre more takes
      // three. The glass width 825 mm goes to the even 824 mm.
      {"casement_1", "999mm", "1628mm",
       "frame_bottom 993 x1, frame_side 1622 x2, frame_top 993 x1, sash_rail 921 x2, "
       "sash_stile 1550 x2, glass 824 by 1454 x1, glazing_gasket 4558, weather_gasket 5174, "
       "corner_keys key 8, handle handle_x 1, hinges hinge_x 2"},
      {"casement_1", "999mm", "1629mm",
       "frame_bottom 993 x1, frame_side 1623 x2, frame_top 993 x1, sash_rail 921 x2, "
       "sash_stile 1551 x2, glass 824 by 1456 x1, glazing_gasket 4560, weather_gasket 5176, "
       "corner_keys key 8, handle handle_x 1, hinges hinge_x 3"},
      {"casement_2", "1200mm", "1400mm",
       "frame_bottom 1194 x1, frame_side 1394 x2, frame_top 1194 x1, meeting 1310 x1, "
       "sash_rail 555 x4, sash_stile 1322 x4, glass 460 by 1226 x2, glazing_gasket 6740, "
       "weather_gasket 5120, corner_keys key 12, handle handle_x 1, hinges hinge_x 4, "
       "meeting_clips clip 2"},
      // A door sash of exactly 2100 mm keeps three hinges.
      {"door_1", "751mm", "2164mm",
       "frame_side 2161 x2, frame_top 745 x1, sash_rail 673 x2, sash_stile 2100 x2, "
       "glass 576 by 1904 x1, glazing_gasket 4962, weather_gasket 5039, corner_keys key 6, "
       "handle handle_x 1, hinges hinge_x 3"},
      {"door_1", "1000mm", "2200mm",
       "frame_side 2197 x2, frame_top 994 x1, sash_rail 922 x2, sash_stile 2136 x2, "
       "glass 826 by 1940 x1, glazing_gasket 5532, weather_gasket 5360, corner_keys key 6, "
       "handle handle_x 1, hinges hinge_x 4"},
      {"door_2", "1800mm", "2200mm",
       "frame_side 2197 x2, frame_top 1794 x1, meeting 2124 x1, sash_rail 855 x4, "
       "sash_stile 2136 x4, glass 760 by 1940 x2, glazing_gasket 10796, weather_gasket 6160, "
       "corner_keys key 10, handle handle_x 1, hinges hinge_x 8, meeting_clips clip 2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.typology) + " " + c.w + " x " + c.h);
    const auto line = calculate(c.typology, c.w, c.h);
    ASSERT_TRUE(line) << problems(line.error());
    // A line can come back with diagnostics, so the ok flag is checked apart from the expected
    // return.
    EXPECT_TRUE(line->ok) << problems(line->diagnostics);
    EXPECT_EQ(summary(*line), c.expected);
  }
}

// Every size that the program's self-check enters, and the ends of its run of
// growing casements, evaluate to a line without a single diagnostic.
TEST(ExampleSystem, EverySelfCheckSizeIsReady) {
  const std::array<std::string, 3> sizes[] = {
      {"fixed_window", "1200mm", "1000mm"}, {"fixed_window", "800mm", "600mm"},
      {"sliding_2", "2400mm", "2100mm"},    {"sliding_2", "3000mm", "2200mm"},
      {"casement_1", "600mm", "1200mm"},    {"casement_1", "800mm", "1400mm"},
      {"casement_1", "900mm", "1400mm"},    {"casement_2", "1200mm", "1400mm"},
      {"casement_2", "1600mm", "1200mm"},   {"casement_2", "2000mm", "1500mm"},
      {"door_1", "900mm", "2100mm"},        {"door_1", "1000mm", "2200mm"},
      {"door_1", "800mm", "2000mm"},        {"door_2", "1600mm", "2100mm"},
      {"door_2", "1800mm", "2200mm"},       {"casement_1", "500mm", "900mm"},
      {"casement_2", "1000mm", "1000mm"},   {"fixed_window", "1500mm", "1500mm"},
      {"sliding_2", "2000mm", "1800mm"},    {"door_1", "750mm", "2000mm"},
      {"fixed_window", "1000mm", "1000mm"}, {"fixed_window", "300mm", "300mm"},
      {"casement_1", "500mm", "600mm"},     {"casement_1", "999mm", "1099mm"},
      {"casement_1", "510mm", "610mm"},     {"casement_1", "609mm", "709mm"},
      {"casement_1", "999mm", "1400mm"},
  };
  for (const auto &[typology, w, h] : sizes) {
    SCOPED_TRACE(typology + " " + w + " x " + h);
    const auto line = calculate(typology, w, h);
    ASSERT_TRUE(line) << problems(line.error());
    EXPECT_TRUE(line->ok) << problems(line->diagnostics);
    EXPECT_FALSE(line->pieces.empty());
    // Each listed size yields exactly one glass entry; a pair of panes counts as one entry with
    // quantity 2.
    EXPECT_EQ(line->glass.size(), 1u);
  }
}

// Every cut of every typology grows with the width and the height, so at the
// largest size of each typology every piece must still fit on the shortest
// stock bar of its profile, or a cutting plan could never place it.
TEST(ExampleSystem, EveryPieceFitsTheShortestBarOfItsProfile) {
  std::map<std::string, Rational> shortest;
  for (const Profile &p : example().profiles)
    for (const std::string &bar : p.bar_lengths) {
      const Rational nm = length(bar);
      // The minimum bar per profile: for frame, bars of 6000 mm and 6500 mm give 6000 mm.
      if (!shortest.contains(p.id) || nm < shortest.at(p.id))
        shortest[p.id] = nm;
    }
  for (const Typology &t : example().typologies) {
    SCOPED_TRACE(t.id);
    // The typology's first and second input maxima are passed as width and height, texts as
    // authored.
    const auto line = calculate(t.id, t.inputs.at(0).max, t.inputs.at(1).max);
    ASSERT_TRUE(line) << problems(line.error());
    for (const calc::CutPiece &piece : line->pieces)
      EXPECT_LE(
          Rational::from_fraction(piece.output.value.numerator, piece.output.value.denominator),
          shortest.at(piece.profile))
          << piece.role;
  }
}

} // namespace
} // namespace tobrek::core::catalog
