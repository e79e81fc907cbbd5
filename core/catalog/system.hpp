// The catalogue document of one profile system: the `System` record and every
// record inside it, as plain values. Authored numbers and formulas stay the
// text the author wrote; validation and calculation parse them where they use
// them. Member order in each struct is the declared order of the document
// (the order missing members are reported in and the text form's order).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/diagnostic.hpp"
#include "base/enum_names.hpp"
#include "numbers/quantity.hpp"
#include "numbers/rational.hpp"

namespace tobrek::core::catalog {

using numbers::Dim;
using numbers::RoundingMode;

// Enumerations, values in declared order, with their JSON names.
enum class Origin : std::uint8_t { supplier, example, test_fixture };
// system.cpp repeats each of these name lists, in the same order, for its enum_names
// specializations. A new enumerator needs its name at the same position in both places.
TOBREK_ENUM_NAMES(Origin, "supplier", "example", "test_fixture")
enum class RevisionStatus : std::uint8_t { draft, published };
TOBREK_ENUM_NAMES(RevisionStatus, "draft", "published")
enum class Validation : std::uint8_t { unvalidated, validated };
TOBREK_ENUM_NAMES(Validation, "unvalidated", "validated")
enum class OutputKind : std::uint8_t {
  cut_length,
  glass_dimension,
  gasket_length,
  piece_count,
  accessory_count
};
TOBREK_ENUM_NAMES(OutputKind, "cut_length", "glass_dimension", "gasket_length", "piece_count",
                  "accessory_count")
enum class MeasuringConvention : std::uint8_t { long_point, short_point };
TOBREK_ENUM_NAMES(MeasuringConvention, "long_point", "short_point")
enum class AccessoryUnit : std::uint8_t { piece, length };
TOBREK_ENUM_NAMES(AccessoryUnit, "piece", "length")
enum class InputDim : std::uint8_t { length, count };
TOBREK_ENUM_NAMES(InputDim, "length", "count")
enum class LeafKind : std::uint8_t { fixed, casement, door, sliding };
TOBREK_ENUM_NAMES(LeafKind, "fixed", "casement", "door", "sliding")
enum class Hinge : std::uint8_t { left, right, handed };
TOBREK_ENUM_NAMES(Hinge, "left", "right", "handed")
enum class OpenDirection : std::uint8_t { left, right };
TOBREK_ENUM_NAMES(OpenDirection, "left", "right")
enum class GlassPosition : std::uint8_t { width, height };
TOBREK_ENUM_NAMES(GlassPosition, "width", "height")

// Where a catalogue value was taken from: a supplier document, or none
// (invented data such as the built-in example).
struct SourceDocument {
  // The writer always writes title, revision and pages, even when they are empty.
  std::string title;
  std::string revision; // the document's own revision mark, free text
  // When absent, this and url are written as JSON null rather than left out.
  std::optional<std::string> date;
  std::string pages;
  std::optional<std::string> url;
  friend bool operator==(const SourceDocument &, const SourceDocument &) = default;
};
// Has no members, so any two values compare equal. The writer emits only {"kind":"fictional"}.
struct SourceFictional {
  friend bool operator==(const SourceFictional &, const SourceFictional &) = default;
};
using Source = std::variant<SourceDocument, SourceFictional>;

// dim defaults to length. value keeps the author's text unparsed.
struct Constant {
  std::string id;
  Dim dim = Dim::length;
  std::string value; // authored quantity, e.g. "6mm"
  Source source;
  friend bool operator==(const Constant &, const Constant &) = default;
};

struct Derived {
  std::string id;
  Dim dim = Dim::length;
  // Kept as the author's text, for example "2*BEAD + JOINT". It is parsed only where it is used.
  std::string formula;
  Source source;
  friend bool operator==(const Derived &, const Derived &) = default;
};

struct LengthPolicyAuthored {
  RoundingMode mode = RoundingMode::half_even;
  // Stays text here. Nothing in this struct requires it to be positive.
  std::string increment; // authored length, e.g. "1mm"
  friend bool operator==(const LengthPolicyAuthored &, const LengthPolicyAuthored &) = default;
};

// The supplier's rounding for an output kind ("policy"), or a cited
// statement that the supplier gives none ("supplier_silent").
struct SystemDefaultPolicy {
  LengthPolicyAuthored policy;
  Source source;
  friend bool operator==(const SystemDefaultPolicy &, const SystemDefaultPolicy &) = default;
};
struct SystemDefaultSupplierSilent {
  Source source;
  friend bool operator==(const SystemDefaultSupplierSilent &,
                         const SystemDefaultSupplierSilent &) = default;
};
using SystemDefaultAuthored = std::variant<SystemDefaultPolicy, SystemDefaultSupplierSilent>;

// System keeps these in document order. Nothing here stops two entries with the same output_kind.
struct SystemRounding {
  OutputKind output_kind = OutputKind::cut_length;
  // Named default_value because default is a reserved word in C++. The writer maps it back to
  // "default".
  SystemDefaultAuthored default_value; // JSON member "default"
  friend bool operator==(const SystemRounding &, const SystemRounding &) = default;
};

struct MeasuringAuthored {
  MeasuringConvention convention = MeasuringConvention::long_point;
  Source source;
  friend bool operator==(const MeasuringAuthored &, const MeasuringAuthored &) = default;
};

struct Profile {
  std::string id;
  std::string code;
  std::string name;
  // May be empty. Each entry is the author's text, not a parsed length.
  std::vector<std::string> bar_lengths; // authored lengths, e.g. "6000mm"
  friend bool operator==(const Profile &, const Profile &) = default;
};

struct Accessory {
  std::string id;
  std::string code;
  std::string name;
  AccessoryUnit unit = AccessoryUnit::piece;
  friend bool operator==(const Accessory &, const Accessory &) = default;
};

// Rule records.
struct TargetProfile {
  // The writer emits it as {"kind":"profile","id":...}. The accessory target uses the same shape
  // with kind "accessory".
  std::string id;
  friend bool operator==(const TargetProfile &, const TargetProfile &) = default;
};
struct TargetAccessory {
  std::string id;
  friend bool operator==(const TargetAccessory &, const TargetAccessory &) = default;
};
struct TargetGlass {
  GlassPosition position = GlassPosition::width;
  friend bool operator==(const TargetGlass &, const TargetGlass &) = default;
};
using Target = std::variant<TargetProfile, TargetAccessory, TargetGlass>;

// Has no members. It is written as {"kind":"exact"} only.
struct CountPolicyExact {
  friend bool operator==(const CountPolicyExact &, const CountPolicyExact &) = default;
};
struct CountPolicyRounded {
  RoundingMode mode = RoundingMode::half_even;
  Source source;
  friend bool operator==(const CountPolicyRounded &, const CountPolicyRounded &) = default;
};
using CountPolicy = std::variant<CountPolicyExact, CountPolicyRounded>;

struct RuleRounding {
  RoundingMode mode = RoundingMode::half_even;
  std::string increment;
  Source source;
  friend bool operator==(const RuleRounding &, const RuleRounding &) = default;
};

struct EndsAuthored {
  // Angles stay text, like every authored number in this file.
  std::string start; // authored angles, e.g. "45"
  std::string end;
  friend bool operator==(const EndsAuthored &, const EndsAuthored &) = default;
};

struct BoundsAuthored {
  // min and max are each written as null when absent. Both may be absent at once.
  std::optional<std::string> min;
  std::optional<std::string> max;
  Source source;
  friend bool operator==(const BoundsAuthored &, const BoundsAuthored &) = default;
};

struct Acknowledgement {
  std::string reason;
  std::string condition_text;
  // Written as an object with start and end members.
  Span span;
  std::string binding_hash;
  friend bool operator==(const Acknowledgement &, const Acknowledgement &) = default;
};

// Every optional member below is written as null when empty, so each rule object in text carries
// all 14 members.
struct Rule {
  std::string id;
  std::string role;
  OutputKind output_kind = OutputKind::cut_length;
  std::string formula;
  std::optional<std::string> condition;
  Target target;
  std::optional<CountPolicy> count_policy;
  // Defaults to false. It is always written.
  bool allow_zero = false;
  std::optional<RuleRounding> rounding;
  std::optional<EndsAuthored> ends;
  std::optional<MeasuringAuthored> measuring;
  std::optional<BoundsAuthored> bounds;
  // Always written as a list, which may be empty.
  std::vector<Acknowledgement> acknowledgements;
  Source source;
  friend bool operator==(const Rule &, const Rule &) = default;
};

// Typology records.
struct Names {
  // All three languages are always written. Any of them may be an empty string.
  std::string fr;
  std::string ar;
  std::string en;
  friend bool operator==(const Names &, const Names &) = default;
};

struct Input {
  std::string name;
  InputDim dim = InputDim::length;
  // Kept as text. Nothing here requires min to be at most max.
  std::string min; // authored quantities, e.g. "300mm" or "2"
  std::string max;
  friend bool operator==(const Input &, const Input &) = default;
};

struct RoleOutput {
  OutputKind kind = OutputKind::cut_length;
  // Written as null when absent. Role.names, by contrast, is left out entirely.
  std::optional<GlassPosition> position;
  std::optional<std::string> name;
  friend bool operator==(const RoleOutput &, const RoleOutput &) = default;
};

struct Role {
  std::string id;
  std::vector<RoleOutput> outputs;
  bool optional = false;
  // When absent, the member is omitted from the text form instead of being written as null.
  std::optional<Names> names;
  friend bool operator==(const Role &, const Role &) = default;
};

struct Leaf {
  LeafKind kind = LeafKind::fixed;
  // hinge and opens are each omitted from the text form when absent.
  std::optional<Hinge> hinge;
  std::optional<OpenDirection> opens;
  friend bool operator==(const Leaf &, const Leaf &) = default;
};

struct DrawingDescriptor {
  std::string width_input;
  std::string height_input;
  // Leaves are written in vector order, which is their left-to-right order.
  std::vector<Leaf> leaves; // left to right
  Source source;
  friend bool operator==(const DrawingDescriptor &, const DrawingDescriptor &) = default;
};

struct Typology {
  std::string id;
  std::string name;
  std::vector<Input> inputs;
  std::vector<Role> roles;
  std::vector<Rule> rules;
  // drawing and names are omitted from the text form when absent.
  std::optional<DrawingDescriptor> drawing;
  std::optional<Names> names;
  friend bool operator==(const Typology &, const Typology &) = default;
};

// The whole document. Lists keep document order; identifiers may repeat
// (validation judges them).
struct System {
  // Defaults to the same value as kSchemaVersion.
  std::uint32_t schema_version = 1;
  std::string id;
  std::string name;
  std::string supplier_name;
  Origin origin = Origin::supplier;
  std::vector<Source> sources;
  std::uint32_t revision = 0;
  RevisionStatus status = RevisionStatus::draft;
  Validation validation = Validation::unvalidated;
  std::vector<Constant> constants;
  std::vector<Derived> derived;
  std::vector<SystemRounding> rounding_defaults;
  // Written as null when absent.
  std::optional<MeasuringAuthored> measuring_default;
  std::vector<Profile> profiles;
  std::vector<Accessory> accessories;
  std::vector<Typology> typologies;
  // Compares every member in declaration order, through nested vectors, optionals and variants.
  // The round-trip check relies on this.
  friend bool operator==(const System &, const System &) = default;
};

// The only document format version this program reads.
inline constexpr std::uint32_t kSchemaVersion = 1;

} // namespace tobrek::core::catalog
