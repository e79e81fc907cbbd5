/*
 * Turns catalogue document bytes into a System, or into a list holding one diagnostic.
 * system_from_json checks the size, drops a leading three-byte sequence, checks UTF-8, then walks
 * the whole text once with a strict JSON reader before a second reader fills the System through
 * read_system. read_system and every reader below it are table driven: each record lists its
 * members as key, flag and member reader, and read_record or read_tagged matches the document
 * against the table, nesting by calling the next record's reader. After a successful read, the
 * schema version and then the origin are checked.
 */
#include "catalog/reader.hpp"

#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "json/typed.hpp"

namespace tobrek::core::catalog {

namespace {

using json::Reader;
using namespace json::typed;

// Ends the current reader function with the fault of `expr`, if any.
#define TRY TOBREK_JSON_TRY

// The name read from the document is looked up in enum_names<E>() and its position is cast
// straight to E, so that list must be in enumerator order starting at zero; for example a name
// found at position 2 becomes the enumerator with value 2.
template <class E> Status read_enum(Reader &r, E &out) {
  // Spelt once per enumeration, not at every value read.
  static const std::string type_name = "enum " + std::string(enum_type_name<E>());
  std::size_t index = 0;
  TRY(read_name(r, enum_names<E>(), type_name, index));
  out = static_cast<E>(index);
  return {};
}

template <class E> Status read_optional_enum(Reader &r, std::optional<E> &out) {
  return read_optional(r, out, read_enum<E>);
}

// P is a pointer to a member of R; these two adapt read_enum and read_optional_enum to the
// member-reader form the tables use.
template <auto P, class R> Status enumeration(Reader &r, R &out) { return read_enum(r, out.*P); }
template <auto P, class R> Status opt_enumeration(Reader &r, R &out) {
  return read_optional_enum(r, out.*P);
}

// ---- The records, in the order they build on each other. Member tables
// list the members in declared order.

Status read_source(Reader &r, Source &out) {
  // The position in this array is the variant index handed to the lambda: 1 selects fictional, any
  // other index document.
  static constexpr std::string_view kVariants[] = {"document", "fictional"};
  using D = SourceDocument;
  // The flag is false only on date and url, the two members held in std::optional.
  static constexpr Member<D> kDocument[] = {{"title", true, text<&D::title>},
                                            {"revision", true, text<&D::revision>},
                                            {"date", false, opt_text<&D::date>},
                                            {"pages", true, text<&D::pages>},
                                            {"url", false, opt_text<&D::url>}};
  // read_tagged passes the chosen variant and the members it holds; the lambda emplaces that
  // alternative in out first, replacing whatever was there, then reads the held members into it.
  return read_tagged(r, "Source", kVariants, [&](std::size_t variant, const HeldMembers &held) {
    if (variant == 1) {
      // Members<SourceFictional>{} is an empty table, as the fictional variant has no members.
      return held.read(Members<SourceFictional>{}, out.emplace<SourceFictional>());
    }
    return held.read<D>(kDocument, out.emplace<D>());
  });
}

Status read_measuring(Reader &r, MeasuringAuthored &out) {
  using M = MeasuringAuthored;
  static constexpr Member<M> kMembers[] = {{"convention", true, enumeration<&M::convention>},
                                           {"source", true, nested<&M::source, read_source>}};
  return read_record<M>(r, "MeasuringAuthored", kMembers, out);
}

// Wraps read_measuring for a std::optional member; the rule and system tables reach it through
// nested rather than optional.
Status read_optional_measuring(Reader &r, std::optional<MeasuringAuthored> &out) {
  return read_optional(r, out, read_measuring);
}

Status read_constant(Reader &r, Constant &out) {
  using C = Constant;
  static constexpr Member<C> kMembers[] = {{"id", true, text<&C::id>},
                                           {"dim", true, enumeration<&C::dim>},
                                           {"value", true, text<&C::value>},
                                           {"source", true, nested<&C::source, read_source>}};
  return read_record<C>(r, "Constant", kMembers, out);
}

Status read_derived(Reader &r, Derived &out) {
  using D = Derived;
  static constexpr Member<D> kMembers[] = {{"id", true, text<&D::id>},
                                           {"dim", true, enumeration<&D::dim>},
                                           {"formula", true, text<&D::formula>},
                                           {"source", true, nested<&D::source, read_source>}};
  return read_record<D>(r, "Derived", kMembers, out);
}

Status read_length_policy(Reader &r, LengthPolicyAuthored &out) {
  using L = LengthPolicyAuthored;
  static constexpr Member<L> kMembers[] = {{"mode", true, enumeration<&L::mode>},
                                           {"increment", true, text<&L::increment>}};
  return read_record<L>(r, "LengthPolicyAuthored", kMembers, out);
}

// Index 0 is policy and 1 supplier_silent, matching this array; the lambda treats every index
// other than 0 as supplier_silent.
Status read_system_default(Reader &r, SystemDefaultAuthored &out) {
  static constexpr std::string_view kVariants[] = {"policy", "supplier_silent"};
  using P = SystemDefaultPolicy;
  using S = SystemDefaultSupplierSilent;
  static constexpr Member<P> kPolicy[] = {{"policy", true, nested<&P::policy, read_length_policy>},
                                          {"source", true, nested<&P::source, read_source>}};
  static constexpr Member<S> kSilent[] = {{"source", true, nested<&S::source, read_source>}};
  return read_tagged(r, "SystemDefaultAuthored", kVariants,
                     [&](std::size_t variant, const HeldMembers &held) {
                       if (variant == 0) {
                         return held.read<P>(kPolicy, out.emplace<P>());
                       }
                       return held.read<S>(kSilent, out.emplace<S>());
                     });
}

Status read_system_rounding(Reader &r, SystemRounding &out) {
  using S = SystemRounding;
  // The document key is "default" while the member is default_value, so the first entry of each
  // table is the document key, not the C++ member name.
  static constexpr Member<S> kMembers[] = {
      {"output_kind", true, enumeration<&S::output_kind>},
      {"default", true, nested<&S::default_value, read_system_default>}};
  return read_record<S>(r, "SystemRounding", kMembers, out);
}

Status read_profile(Reader &r, Profile &out) {
  using P = Profile;
  static constexpr Member<P> kMembers[] = {{"id", true, text<&P::id>},
                                           {"code", true, text<&P::code>},
                                           {"name", true, text<&P::name>},
                                           {"bar_lengths", true, list<&P::bar_lengths, read_text>}};
  return read_record<P>(r, "Profile", kMembers, out);
}

Status read_accessory(Reader &r, Accessory &out) {
  using A = Accessory;
  static constexpr Member<A> kMembers[] = {{"id", true, text<&A::id>},
                                           {"code", true, text<&A::code>},
                                           {"name", true, text<&A::name>},
                                           {"unit", true, enumeration<&A::unit>}};
  return read_record<A>(r, "Accessory", kMembers, out);
}

Status read_target(Reader &r, Target &out) {
  // The switch sends index 0 to profile, 1 to accessory and any other index to glass.
  static constexpr std::string_view kVariants[] = {"profile", "accessory", "glass"};
  static constexpr Member<TargetProfile> kProfile[] = {{"id", true, text<&TargetProfile::id>}};
  static constexpr Member<TargetAccessory> kAccessory[] = {
      {"id", true, text<&TargetAccessory::id>}};
  static constexpr Member<TargetGlass> kGlass[] = {
      {"position", true, enumeration<&TargetGlass::position>}};
  return read_tagged(r, "Target", kVariants, [&](std::size_t variant, const HeldMembers &held) {
    switch (variant) {
    case 0:
      return held.read<TargetProfile>(kProfile, out.emplace<TargetProfile>());
    case 1:
      return held.read<TargetAccessory>(kAccessory, out.emplace<TargetAccessory>());
    default:
      return held.read<TargetGlass>(kGlass, out.emplace<TargetGlass>());
    }
  });
}

Status read_count_policy(Reader &r, CountPolicy &out) {
  // exact carries no members and reads against an empty table; rounded takes a mode and a source.
  static constexpr std::string_view kVariants[] = {"exact", "rounded"};
  using R = CountPolicyRounded;
  static constexpr Member<R> kRounded[] = {{"mode", true, enumeration<&R::mode>},
                                           {"source", true, nested<&R::source, read_source>}};
  return read_tagged(
      r, "CountPolicy", kVariants, [&](std::size_t variant, const HeldMembers &held) {
        if (variant == 0) {
          return held.read(Members<CountPolicyExact>{}, out.emplace<CountPolicyExact>());
        }
        return held.read<R>(kRounded, out.emplace<R>());
      });
}

Status read_rule_rounding(Reader &r, RuleRounding &out) {
  using R = RuleRounding;
  static constexpr Member<R> kMembers[] = {{"mode", true, enumeration<&R::mode>},
                                           {"increment", true, text<&R::increment>},
                                           {"source", true, nested<&R::source, read_source>}};
  return read_record<R>(r, "RuleRounding", kMembers, out);
}

Status read_ends(Reader &r, EndsAuthored &out) {
  using E = EndsAuthored;
  static constexpr Member<E> kMembers[] = {{"start", true, text<&E::start>},
                                           {"end", true, text<&E::end>}};
  return read_record<E>(r, "EndsAuthored", kMembers, out);
}

Status read_bounds(Reader &r, BoundsAuthored &out) {
  using B = BoundsAuthored;
  // Both limits carry a false flag while source carries true, so a bounds record may appear with
  // neither limit set.
  static constexpr Member<B> kMembers[] = {{"min", false, opt_text<&B::min>},
                                           {"max", false, opt_text<&B::max>},
                                           {"source", true, nested<&B::source, read_source>}};
  return read_record<B>(r, "BoundsAuthored", kMembers, out);
}

// A span reads over members it does not declare.
Status read_span(Reader &r, Span &out) {
  // start and end are read as unsigned 32-bit numbers through u32.
  static constexpr Member<Span> kMembers[] = {{"start", true, u32<&Span::start>},
                                              {"end", true, u32<&Span::end>}};
  return read_record<Span>(r, "Span", kMembers, out, Unknown::skip);
}

Status read_acknowledgement(Reader &r, Acknowledgement &out) {
  using A = Acknowledgement;
  static constexpr Member<A> kMembers[] = {{"reason", true, text<&A::reason>},
                                           {"condition_text", true, text<&A::condition_text>},
                                           {"span", true, nested<&A::span, read_span>},
                                           {"binding_hash", true, text<&A::binding_hash>}};
  return read_record<A>(r, "Acknowledgement", kMembers, out);
}

Status read_rule(Reader &r, Rule &out) {
  using R = Rule;
  // Of the fourteen members, eight carry a false flag, among them allow_zero, a plain bool read
  // through boolean.
  static constexpr Member<R> kMembers[] = {
      {"id", true, text<&R::id>},
      {"role", true, text<&R::role>},
      {"output_kind", true, enumeration<&R::output_kind>},
      {"formula", true, text<&R::formula>},
      {"condition", false, opt_text<&R::condition>},
      {"target", true, nested<&R::target, read_target>},
      {"count_policy", false, optional<&R::count_policy, read_count_policy>},
      {"allow_zero", false, boolean<&R::allow_zero>},
      {"rounding", false, optional<&R::rounding, read_rule_rounding>},
      {"ends", false, optional<&R::ends, read_ends>},
      {"measuring", false, nested<&R::measuring, read_optional_measuring>},
      {"bounds", false, optional<&R::bounds, read_bounds>},
      {"acknowledgements", false, list<&R::acknowledgements, read_acknowledgement>},
      {"source", true, nested<&R::source, read_source>}};
  return read_record<R>(r, "Rule", kMembers, out);
}

Status read_names(Reader &r, Names &out) {
  // All three language entries carry a true flag; the optional part is the whole Names record, as
  // read by the Role and Typology tables.
  static constexpr Member<Names> kMembers[] = {{"fr", true, text<&Names::fr>},
                                               {"ar", true, text<&Names::ar>},
                                               {"en", true, text<&Names::en>}};
  return read_record<Names>(r, "Names", kMembers, out);
}

Status read_input(Reader &r, Input &out) {
  using I = Input;
  static constexpr Member<I> kMembers[] = {{"name", true, text<&I::name>},
                                           {"dim", true, enumeration<&I::dim>},
                                           {"min", true, text<&I::min>},
                                           {"max", true, text<&I::max>}};
  return read_record<I>(r, "Input", kMembers, out);
}

Status read_role_output(Reader &r, RoleOutput &out) {
  using O = RoleOutput;
  static constexpr Member<O> kMembers[] = {{"kind", true, enumeration<&O::kind>},
                                           {"position", false, opt_enumeration<&O::position>},
                                           {"name", false, opt_text<&O::name>}};
  return read_record<O>(r, "RoleOutput", kMembers, out);
}

Status read_role(Reader &r, Role &out) {
  // The member optional carries a true flag, so each role states it explicitly.
  static constexpr Member<Role> kMembers[] = {
      {"id", true, text<&Role::id>},
      {"outputs", true, list<&Role::outputs, read_role_output>},
      {"optional", true, boolean<&Role::optional>},
      {"names", false, optional<&Role::names, read_names>}};
  return read_record<Role>(r, "Role", kMembers, out);
}

Status read_leaf(Reader &r, Leaf &out) {
  static constexpr Member<Leaf> kMembers[] = {{"kind", true, enumeration<&Leaf::kind>},
                                              {"hinge", false, opt_enumeration<&Leaf::hinge>},
                                              {"opens", false, opt_enumeration<&Leaf::opens>}};
  return read_record<Leaf>(r, "Leaf", kMembers, out);
}

Status read_drawing(Reader &r, DrawingDescriptor &out) {
  using D = DrawingDescriptor;
  static constexpr Member<D> kMembers[] = {{"width_input", true, text<&D::width_input>},
                                           {"height_input", true, text<&D::height_input>},
                                           {"leaves", true, list<&D::leaves, read_leaf>},
                                           {"source", true, nested<&D::source, read_source>}};
  return read_record<D>(r, "DrawingDescriptor", kMembers, out);
}

Status read_typology(Reader &r, Typology &out) {
  using T = Typology;
  static constexpr Member<T> kMembers[] = {{"id", true, text<&T::id>},
                                           {"name", true, text<&T::name>},
                                           {"inputs", true, list<&T::inputs, read_input>},
                                           {"roles", true, list<&T::roles, read_role>},
                                           {"rules", true, list<&T::rules, read_rule>},
                                           {"drawing", false, optional<&T::drawing, read_drawing>},
                                           {"names", false, optional<&T::names, read_names>}};
  return read_record<T>(r, "Typology", kMembers, out);
}

Status read_system(Reader &r, System &out) {
  using S = System;
  // Sixteen members, only measuring_default with a false flag; status and validation are read like
  // any other here, though the content hash leaves them out.
  static constexpr Member<S> kMembers[] = {
      {"schema_version", true, u32<&S::schema_version>},
      {"id", true, text<&S::id>},
      {"name", true, text<&S::name>},
      {"supplier_name", true, text<&S::supplier_name>},
      {"origin", true, enumeration<&S::origin>},
      {"sources", true, list<&S::sources, read_source>},
      {"revision", true, u32<&S::revision>},
      {"status", true, enumeration<&S::status>},
      {"validation", true, enumeration<&S::validation>},
      {"constants", true, list<&S::constants, read_constant>},
      {"derived", true, list<&S::derived, read_derived>},
      {"rounding_defaults", true, list<&S::rounding_defaults, read_system_rounding>},
      {"measuring_default", false, nested<&S::measuring_default, read_optional_measuring>},
      {"profiles", true, list<&S::profiles, read_profile>},
      {"accessories", true, list<&S::accessories, read_accessory>},
      {"typologies", true, list<&S::typologies, read_typology>}};
  return read_record<S>(r, "System", kMembers, out);
}

#undef TRY

// Builds the single-element vector that every failure path returns.
std::vector<Diagnostic> one(Diagnostic d) { return {std::move(d)}; }

} // namespace

std::vector<Diagnostic> diagnostic_from_json_error(const json::JsonError &error) {
  return one(
      core::with_detail(core::make_diagnostic(core::DiagnosticCode::E_STRUCTURE,
                                              fmt::format("{}:{}", error.line, error.column)),
                        "message", error.message()));
}

std::expected<System, std::vector<Diagnostic>> system_from_json(std::string_view bytes) {
  using core::DiagnosticCode;
  // The limit is applied to the raw bytes before the leading sequence is dropped, so those three
  // bytes count toward kMaxDocumentBytes; the "max" detail carries the limit as decimal text.
  if (bytes.size() > kMaxDocumentBytes) {
    return std::unexpected(
        one(core::with_detail(core::make_diagnostic(DiagnosticCode::E_CATALOGUE_TOO_LARGE), "max",
                              fmt::format("{}", kMaxDocumentBytes))));
  }
  // text is a view into bytes, so nothing is copied and bytes must stay alive through both reads
  // below.
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  }
  // Both readers below are built with over_checked_utf8 only after this check passes; its fault
  // becomes an E_STRUCTURE diagnostic without a line and column.
  if (const auto fault = json::check_text_utf8(text)) {
    return std::unexpected(one(core::with_detail(core::make_diagnostic(DiagnosticCode::E_STRUCTURE),
                                                 "message", fault->message())));
  }
  {
    // This pass only validates: its result is discarded and its reader ends at the closing brace.
    // finish runs only after a successful walk, so a fault inside the value is reported before one
    // about what follows it.
    Reader strict = Reader::over_checked_utf8(text);
    auto walked = json::read_strict_json(strict);
    if (walked) {
      walked = strict.finish();
    }
    if (!walked) {
      return std::unexpected(diagnostic_from_json_error(walked.error()));
    }
  }
  System system;
  // The typed pass starts again from the beginning of the text; since the text already passed the
  // strict walk, a fault here concerns how the document matches the System tables.
  Reader typed = Reader::over_checked_utf8(text);
  if (auto read = read_system(typed, system); !read) {
    return std::unexpected(diagnostic_from_json_error(read.error()));
  }
  // The version is compared only after the whole document has been read against the current
  // tables, so a document in another layout fails with a reader diagnostic first, while one with
  // the current layout but a different number, say 2 when kSchemaVersion is not 2, gets the
  // unsupported message.
  if (system.schema_version != kSchemaVersion) {
    return std::unexpected(one(core::with_detail(
        core::make_diagnostic(DiagnosticCode::E_STRUCTURE, "schema_version"), "message",
        fmt::format("unsupported schema_version {}; this engine supports only {}",
                    system.schema_version, kSchemaVersion))));
  }
  // Even a well-formed document of the current version is refused when its origin is test_fixture,
  // with a diagnostic that carries no details.
  if (system.origin == Origin::test_fixture) {
    return std::unexpected(one(core::make_diagnostic(DiagnosticCode::E_TEST_FIXTURE_NOT_LOADABLE)));
  }
  return system;
}

} // namespace tobrek::core::catalog
