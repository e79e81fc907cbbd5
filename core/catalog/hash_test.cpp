#include "catalog/hash.hpp"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "catalog/example_system.hpp"
#include "catalog/reader.hpp"
#include "catalog/writer.hpp"
#include "json/sha256.hpp"
#include "json/writer.hpp"

namespace tobrek::core::catalog {
namespace {

// The hashed bytes as they were first defined: the value form built whole,
// the two members erased, then written canonically.
std::string built_hash_input(const System &system) {
  // Relies on the value form of a System being a JSON object at the top level, since the two
  // members are erased from it directly.
  json::Value value = system_to_value(system);
  json::Object &top = *value.as_object();
  top.erase("status");
  top.erase("validation");
  return json::canonical_json(value);
}

// Two checks per System: the bytes must equal the reference, and the streamed digest must equal
// the digest of the reference taken whole, so hashing in pieces gives the same 64 hex digits as
// hashing the full text.
void expect_same_hash_input(const System &system, const std::string &what) {
  const std::string expected = built_hash_input(system);
  EXPECT_EQ(content_hash_input(system), expected) << what;
  EXPECT_EQ(system_content_hash(system), json::sha256_hex(expected)) << what;
}

// Binary mode hands the bytes to the parser exactly as stored, with no line-ending translation.
std::string read_file(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Walks one level of directories under core in the source tree named by TOBREK_SOURCE_DIR and
// takes each .json file in their testdata folders. Files that system_from_json rejects, such as
// test fixtures, are passed over without failing; only accepted ones are counted.
TEST(ContentHashInput, EqualsTheBuiltValueFormForEveryStoredCatalogue) {
  expect_same_hash_input(example_system().value(), "example");
  int read = 0;
  const std::filesystem::path core = std::filesystem::path(TOBREK_SOURCE_DIR) / "core";
  for (const auto &dir : std::filesystem::directory_iterator(core)) {
    const std::filesystem::path testdata = dir.path() / "testdata";
    if (!std::filesystem::is_directory(testdata)) {
      continue;
    }
    for (const auto &file : std::filesystem::directory_iterator(testdata)) {
      if (file.path().extension() != ".json") {
        continue;
      }
      auto system = system_from_json(read_file(file.path()));
      if (system) {
        ++read;
        expect_same_hash_input(*system, file.path().string());
      }
    }
  }
  // Without this, a walk that found nothing, for example under a wrong source path, would pass
  // with only the example checked.
  EXPECT_GT(read, 0) << "no catalogue under core/*/testdata was read";
}

// Random Systems whose every text is awkward to escape and whose records take
// every shape: present and absent optionals, each variant, empty lists.
class Generator {
public:
  // The engine is seeded explicitly, so with a given standard library each seed yields the same
  // System on every run and a failing seed can be replayed.
  explicit Generator(unsigned seed) : rng_(seed) {}

  System system() {
    System s;
    s.schema_version = pick({0u, 1u, 4294967295u});
    s.id = text();
    s.name = text();
    s.supplier_name = text();
    s.origin = static_cast<Origin>(below(3));
    s.sources = list<Source>([&] { return source(); });
    s.revision = pick({0u, 7u, 4294967295u});
    s.status = static_cast<RevisionStatus>(below(2));
    s.validation = static_cast<Validation>(below(2));
    s.constants = list<Constant>([&] {
      return Constant{text(), static_cast<Dim>(below(4)), text(), source()};
    });
    s.derived = list<Derived>([&] {
      return Derived{text(), static_cast<Dim>(below(4)), text(), source()};
    });
    s.rounding_defaults = list<SystemRounding>([&] {
      // Each rounding default starts as the supplier-silent variant and is replaced by a policy on
      // a coin flip, so both alternatives are generated.
      SystemRounding r{static_cast<OutputKind>(below(5)), SystemDefaultSupplierSilent{source()}};
      if (coin()) {
        r.default_value = SystemDefaultPolicy{{mode(), text()}, source()};
      }
      return r;
    });
    s.measuring_default = maybe<MeasuringAuthored>([&] { return measuring(); });
    s.profiles = list<Profile>([&] {
      return Profile{text(), text(), text(), list<std::string>([&] { return text(); })};
    });
    s.accessories = list<Accessory>([&] {
      return Accessory{text(), text(), text(), static_cast<AccessoryUnit>(below(2))};
    });
    s.typologies = list<Typology>([&] { return typology(); });
    return s;
  }

private:
  // Returns a value from 0 to n - 1 inclusive; every other helper draws through this, so all
  // choices come from the one engine in call order.
  unsigned below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }
  bool coin() { return below(2) == 1; }
  std::uint32_t pick(std::initializer_list<std::uint32_t> values) {
    return values.begin()[below(static_cast<unsigned>(values.size()))];
  }

  // Joins zero to four pieces from the table, so a text may be empty, may repeat a piece, and may
  // mix escapes, control bytes and multi-byte UTF-8 in one string.
  std::string text() {
    using namespace std::literals;
    // The first two entries use the sv suffix so that the second keeps its NUL byte as a one-byte
    // view; built from a plain literal it would stop at the NUL and be empty. The last entry is a
    // backslash followed by u0041 as plain characters, which the writer must escape as text rather
    // than treat as an escape.
    static const std::string_view kPieces[] = {""sv,
                                               "\0"sv,
                                               "a",
                                               "\"",
                                               "\\",
                                               "/",
                                               "\x01",
                                               "\x1f",
                                               "\x7f",
                                               "\b",
                                               "\f",
                                               "\n",
                                               "\r",
                                               "\t",
                                               "\xC3\xA9" /* é */,
                                               "\xD8\xB9" /* Arabic ain */,
                                               "\xEF\xAC\x81" /* U+FB01 */,
                                               "\xF0\x9F\x98\x80" /* U+1F600 */,
                                               "W - JOINT",
                                               "6000mm",
                                               "\\u0041"};
    std::string out;
    for (unsigned n = below(5); n > 0; --n) {
      out += kPieces[below(std::size(kPieces))];
    }
    return out;
  }

  // Makes zero, one or two elements, so empty lists are covered too.
  template <class T, class F> std::vector<T> list(F &&make) {
    std::vector<T> out;
    for (unsigned n = below(3); n > 0; --n) {
      out.push_back(make());
    }
    return out;
  }

  template <class T, class F> std::optional<T> maybe(F &&make) {
    if (coin()) {
      return make();
    }
    return std::nullopt;
  }

  std::optional<std::string> maybe_text() {
    return maybe<std::string>([&] { return text(); });
  }

  RoundingMode mode() { return static_cast<RoundingMode>(below(4)); }

  // Either alternative of Source with equal chance; a document source gets its two optional
  // members set or left empty independently.
  Source source() {
    if (coin()) {
      return SourceFictional{};
    }
    return SourceDocument{text(), text(), maybe_text(), text(), maybe_text()};
  }

  MeasuringAuthored measuring() {
    return MeasuringAuthored{static_cast<MeasuringConvention>(below(2)), source()};
  }

  Names names() { return Names{text(), text(), text()}; }

  // Each optional member of a Rule is filled or left empty on its own coin flip, and the target is
  // one of its three alternatives with equal chance.
  Rule rule() {
    Rule r;
    r.id = text();
    r.role = text();
    r.output_kind = static_cast<OutputKind>(below(5));
    r.formula = text();
    r.condition = maybe_text();
    switch (below(3)) {
    case 0:
      r.target = TargetProfile{text()};
      break;
    case 1:
      r.target = TargetAccessory{text()};
      break;
    default:
      r.target = TargetGlass{static_cast<GlassPosition>(below(2))};
    }
    r.count_policy = maybe<CountPolicy>([&]() -> CountPolicy {
      if (coin()) {
        return CountPolicyExact{};
      }
      return CountPolicyRounded{mode(), source()};
    });
    r.allow_zero = coin();
    r.rounding = maybe<RuleRounding>([&] { return RuleRounding{mode(), text(), source()}; });
    r.ends = maybe<EndsAuthored>([&] { return EndsAuthored{text(), text()}; });
    r.measuring = maybe<MeasuringAuthored>([&] { return measuring(); });
    r.bounds = maybe<BoundsAuthored>([&] {
      return BoundsAuthored{maybe_text(), maybe_text(), source()};
    });
    r.acknowledgements = list<Acknowledgement>([&] {
      // Span bounds include zero and the largest unsigned 32-bit value, so number writing is tried
      // at both ends.
      return Acknowledgement{text(), text(), Span{pick({0u, 3u}), pick({9u, 4294967295u})}, text()};
    });
    r.source = source();
    return r;
  }

  Typology typology() {
    Typology t;
    t.id = text();
    t.name = text();
    t.inputs = list<Input>([&] {
      return Input{text(), static_cast<InputDim>(below(2)), text(), text()};
    });
    t.roles = list<Role>([&] {
      return Role{text(), list<RoleOutput>([&] {
                    return RoleOutput{static_cast<OutputKind>(below(5)), maybe<GlassPosition>([&] {
                                        return static_cast<GlassPosition>(below(2));
                                      }),
                                      maybe_text()};
                  }),
                  coin(), maybe<Names>([&] { return names(); })};
    });
    t.rules = list<Rule>([&] { return rule(); });
    t.drawing = maybe<DrawingDescriptor>([&] {
      return DrawingDescriptor{
          text(), text(), list<Leaf>([&] {
            return Leaf{static_cast<LeafKind>(below(4)),
                        maybe<Hinge>([&] { return static_cast<Hinge>(below(3)); }),
                        maybe<OpenDirection>([&] { return static_cast<OpenDirection>(below(2)); })};
          }),
          source()};
    });
    t.names = maybe<Names>([&] { return names(); });
    return t;
  }

  std::mt19937 rng_;
};

// The default-constructed System is checked first, with every list empty and every optional
// absent.
TEST(ContentHashInput, EqualsTheBuiltValueFormForGeneratedCatalogues) {
  expect_same_hash_input(System{}, "default System");
  // Their typologies together make a text long enough to be hashed in pieces.
  System all;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    const System system = Generator(seed).system();
    expect_same_hash_input(system, "seed " + std::to_string(seed));
    all.typologies.insert(all.typologies.end(), system.typologies.begin(), system.typologies.end());
  }
  // ASSERT rather than EXPECT ends the test here if the combined text is too short, since the last
  // check would then not cover piecewise hashing.
  ASSERT_GT(content_hash_input(all).size(), 100'000u);
  expect_same_hash_input(all, "every typology");
}

} // namespace
} // namespace tobrek::core::catalog
