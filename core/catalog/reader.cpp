#include "catalog/reader.hpp"

#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "json/utf8.hpp"

namespace tobrek::core::catalog {

namespace {

using json::JsonError;
using json::JsonFault;
using json::Kind;
using json::Reader;
using Status = json::JsonResult<void>;

// Ends the current reader function with the fault of `expr`, if any.
#define TRY(...)                                                                                   \
  do {                                                                                             \
    if (auto status_ = (__VA_ARGS__); !status_) {                                                  \
      return std::unexpected(std::move(status_.error()));                                          \
    }                                                                                              \
  } while (0)

std::unexpected<JsonError> shape_error(const Reader &r, std::size_t at, std::string description) {
  return std::unexpected(r.error_at(at, JsonFault::shape, std::move(description)));
}

// What stands at the reader's place (just peeked), for messages.
std::string found_here(const Reader &r, Kind kind) {
  if (kind == Kind::array) {
    return "sequence";
  }
  if (kind == Kind::object) {
    return "map";
  }
  Reader copy = r.at(r.token_start());
  const auto value = copy.read_value();
  return value ? json::describe_value(*value) : "value";
}

std::unexpected<JsonError> type_error(const Reader &r, Kind kind, std::string_view expected) {
  return shape_error(r, r.token_start(),
                     fmt::format("invalid type: {}, expected {}", found_here(r, kind), expected));
}

// Peeks and refuses any kind but `want`.
Status expect_kind(Reader &r, Kind want, std::string_view expected) {
  auto kind = r.peek();
  TRY(kind);
  if (*kind != want) {
    return type_error(r, *kind, expected);
  }
  return {};
}

// True (null consumed) when the next value is null.
json::JsonResult<bool> take_null(Reader &r) {
  auto kind = r.peek();
  TRY(kind);
  if (*kind != Kind::null) {
    return false;
  }
  TRY(r.read_null());
  return true;
}

Status read_text(Reader &r, std::string &out) {
  TRY(expect_kind(r, Kind::string, "a string"));
  auto s = r.read_string();
  TRY(s);
  out.assign(*s);
  return {};
}

Status read_bool(Reader &r, bool &out) {
  TRY(expect_kind(r, Kind::boolean, "a boolean"));
  auto b = r.read_bool();
  TRY(b);
  out = *b;
  return {};
}

Status read_u32(Reader &r, std::uint32_t &out) {
  TRY(expect_kind(r, Kind::number, "u32"));
  const std::size_t at = r.token_start();
  auto n = r.read_number();
  TRY(n);
  const auto u = n->as_u64();
  if (!u || *u > UINT32_MAX) {
    return shape_error(
        r, at,
        fmt::format("invalid value: {} `{}`, expected u32",
                    n->kind() == json::NumberKind::fraction ? "floating point" : "integer",
                    n->text()));
  }
  out = static_cast<std::uint32_t>(*u);
  return {};
}

template <class E> Status read_enum(Reader &r, E &out) {
  TRY(expect_kind(r, Kind::string, fmt::format("enum {}", enum_type_name<E>())));
  const std::size_t at = r.token_start();
  auto s = r.read_string();
  TRY(s);
  const auto value = enum_from_name<E>(*s);
  if (!value) {
    const auto names = enum_names<E>();
    return shape_error(r, at,
                       fmt::format("unknown variant `{}`, expected {}", *s,
                                   json::list_names({names.begin(), names.end()})));
  }
  out = *value;
  return {};
}

// An optional member: null (or absence, handled by the record) is none.
template <class T, class F> Status read_optional(Reader &r, std::optional<T> &out, F &&read_item) {
  auto null = take_null(r);
  TRY(null);
  if (*null) {
    out.reset();
    return {};
  }
  return read_item(r, out.emplace());
}

template <class T, class F> Status read_list(Reader &r, std::vector<T> &out, F &&read_item) {
  TRY(expect_kind(r, Kind::array, "a sequence"));
  TRY(r.begin_array());
  out.clear();
  while (true) {
    auto more = r.next_element();
    TRY(more);
    if (!*more) {
      return {};
    }
    TRY(read_item(r, out.emplace_back()));
  }
}

Status read_optional_text(Reader &r, std::optional<std::string> &out) {
  return read_optional(r, out, read_text);
}

template <class E> Status read_optional_enum(Reader &r, std::optional<E> &out) {
  return read_optional(r, out, read_enum<E>);
}

// One declared member of a record R: its name, whether it is required, and
// how its value is read into the record.
template <class R> struct Member {
  std::string_view name;
  bool required = true;
  Status (*read)(Reader &, R &) = nullptr;
};

template <class R> using Members = std::span<const Member<R>>;

// The members met so far in one object, judged against the declared ones.
template <class R> class Fields {
public:
  explicit Fields(Members<R> members) : members_(members) {}

  const Member<R> *find(std::string_view key) {
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].name == key) {
        seen_ |= std::uint32_t{1} << i;
        return &members_[i];
      }
    }
    return nullptr;
  }

  std::unexpected<JsonError> unknown(const Reader &r, std::size_t at, std::string_view key) const {
    if (members_.empty()) {
      return shape_error(r, at, fmt::format("unknown field `{}`, there are no fields", key));
    }
    std::vector<std::string_view> names;
    for (const Member<R> &m : members_) {
      names.push_back(m.name);
    }
    return shape_error(
        r, at, fmt::format("unknown field `{}`, expected {}", key, json::list_names(names)));
  }

  // At the closing brace: the first required member not given.
  Status check_missing(const Reader &r, std::size_t close_at) const {
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].required && (seen_ & (std::uint32_t{1} << i)) == 0) {
        return shape_error(r, close_at, fmt::format("missing field `{}`", members_[i].name));
      }
    }
    return {};
  }

private:
  Members<R> members_;
  std::uint32_t seen_ = 0;
};

enum class Unknown { refuse, skip };

// A record written as an object. Each declared member is read the moment it
// is met, so faults come in text order; an undeclared member is refused the
// moment its name is read; a missing one at the closing brace.
template <class R>
Status read_record(Reader &r, std::string_view record, Members<R> members, R &out,
                   Unknown unknown = Unknown::refuse) {
  TRY(expect_kind(r, Kind::object, fmt::format("struct {}", record)));
  TRY(r.begin_object());
  Fields<R> fields(members);
  while (true) {
    auto key = r.next_key();
    TRY(key);
    if (!key->has_value()) {
      break;
    }
    const Member<R> *member = fields.find(**key);
    if (member == nullptr) {
      if (unknown == Unknown::skip) {
        TRY(r.skip_value());
        continue;
      }
      return fields.unknown(r, r.token_start(), **key);
    }
    TRY(member->read(r, out));
  }
  return fields.check_missing(r, r.token_start());
}

// A member of a tagged record, held until "kind" has named the variant.
struct Held {
  std::string key;
  std::size_t key_at = 0;
  std::size_t value_at = 0;
};

struct HeldMembers {
  const Reader *reader;
  std::vector<Held> members;
  std::size_t close_at = 0;

  // Reads the held members as the members of one variant, by the rules of
  // read_record, each from its own place in the text.
  template <class R> Status read(Members<R> declared, R &out) const {
    Fields<R> fields(declared);
    for (const Held &m : members) {
      const Member<R> *member = fields.find(m.key);
      if (member == nullptr) {
        return fields.unknown(*reader, m.key_at, m.key);
      }
      Reader sub = reader->at(m.value_at);
      TRY(member->read(sub, out));
    }
    return fields.check_missing(*reader, close_at);
  }
};

// A tagged record: "kind" may stand anywhere and must name a variant when it
// is met. The other members are held and read once the object has ended, as
// the members of that variant, by on_variant(variant index, held members).
template <class F>
Status read_tagged(Reader &r, std::string_view record, std::span<const std::string_view> variants,
                   F &&on_variant) {
  TRY(expect_kind(r, Kind::object, fmt::format("internally tagged enum {}", record)));
  TRY(r.begin_object());
  std::optional<std::size_t> variant;
  HeldMembers held{&r, {}, 0};
  while (true) {
    auto key = r.next_key();
    TRY(key);
    if (!key->has_value()) {
      break;
    }
    if (**key != "kind") {
      held.members.push_back({std::string(**key), r.token_start(), r.offset()});
      TRY(r.skip_value());
      continue;
    }
    TRY(expect_kind(r, Kind::string, "variant identifier"));
    const std::size_t at = r.token_start();
    auto tag = r.read_string();
    TRY(tag);
    for (std::size_t i = 0; i < variants.size(); ++i) {
      if (variants[i] == *tag) {
        variant = i;
      }
    }
    if (!variant) {
      return shape_error(r, at,
                         fmt::format("unknown variant `{}`, expected {}", *tag,
                                     json::list_names({variants.begin(), variants.end()})));
    }
  }
  held.close_at = r.token_start();
  if (!variant) {
    return shape_error(r, held.close_at, "missing field `kind`");
  }
  return on_variant(*variant, held);
}

// Readers of one member, by member pointer, for the member tables below.
template <auto P, class R> Status text(Reader &r, R &out) { return read_text(r, out.*P); }
template <auto P, class R> Status opt_text(Reader &r, R &out) {
  return read_optional_text(r, out.*P);
}
template <auto P, class R> Status enumeration(Reader &r, R &out) { return read_enum(r, out.*P); }
template <auto P, class R> Status opt_enumeration(Reader &r, R &out) {
  return read_optional_enum(r, out.*P);
}
template <auto P, class R> Status boolean(Reader &r, R &out) { return read_bool(r, out.*P); }
template <auto P, class R> Status u32(Reader &r, R &out) { return read_u32(r, out.*P); }
// A nested record, list or optional record read by `Fn`.
template <auto P, auto Fn, class R> Status nested(Reader &r, R &out) { return Fn(r, out.*P); }
template <auto P, auto Fn, class R> Status list(Reader &r, R &out) {
  return read_list(r, out.*P, Fn);
}
template <auto P, auto Fn, class R> Status optional(Reader &r, R &out) {
  return read_optional(r, out.*P, Fn);
}

// ---- The records, in the order they build on each other. Member tables
// list the members in declared order.

Status read_source(Reader &r, Source &out) {
  static constexpr std::string_view kVariants[] = {"document", "fictional"};
  using D = SourceDocument;
  static constexpr Member<D> kDocument[] = {{"title", true, text<&D::title>},
                                            {"revision", true, text<&D::revision>},
                                            {"date", false, opt_text<&D::date>},
                                            {"pages", true, text<&D::pages>},
                                            {"url", false, opt_text<&D::url>}};
  return read_tagged(r, "Source", kVariants, [&](std::size_t variant, const HeldMembers &held) {
    if (variant == 1) {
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
  static constexpr Member<B> kMembers[] = {{"min", false, opt_text<&B::min>},
                                           {"max", false, opt_text<&B::max>},
                                           {"source", true, nested<&B::source, read_source>}};
  return read_record<B>(r, "BoundsAuthored", kMembers, out);
}

// A span reads over members it does not declare.
Status read_span(Reader &r, Span &out) {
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

std::vector<Diagnostic> one(Diagnostic d) { return {std::move(d)}; }

} // namespace

std::vector<Diagnostic> diagnostic_from_json_error(const json::JsonError &error) {
  return one(validate::with_detail(
      validate::make_diagnostic(validate::DiagnosticCode::E_STRUCTURE,
                                fmt::format("{}:{}", error.line, error.column)),
      "message", error.message()));
}

std::expected<System, std::vector<Diagnostic>> system_from_json(std::string_view bytes) {
  using validate::DiagnosticCode;
  if (bytes.size() > kMaxDocumentBytes) {
    return std::unexpected(
        one(validate::with_detail(validate::make_diagnostic(DiagnosticCode::E_CATALOGUE_TOO_LARGE),
                                  "max", fmt::format("{}", kMaxDocumentBytes))));
  }
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  }
  if (const auto fault = json::check_utf8(text)) {
    return std::unexpected(one(validate::with_detail(
        validate::make_diagnostic(DiagnosticCode::E_STRUCTURE), "message", fault->message())));
  }
  {
    Reader strict(text);
    auto walked = json::read_strict_json(strict);
    if (walked) {
      walked = strict.finish();
    }
    if (!walked) {
      return std::unexpected(diagnostic_from_json_error(walked.error()));
    }
  }
  System system;
  Reader typed(text);
  if (auto read = read_system(typed, system); !read) {
    return std::unexpected(diagnostic_from_json_error(read.error()));
  }
  if (system.schema_version != kSchemaVersion) {
    return std::unexpected(one(validate::with_detail(
        validate::make_diagnostic(DiagnosticCode::E_STRUCTURE, "schema_version"), "message",
        fmt::format("unsupported schema_version {}; this engine supports only {}",
                    system.schema_version, kSchemaVersion))));
  }
  if (system.origin == Origin::test_fixture) {
    return std::unexpected(
        one(validate::make_diagnostic(DiagnosticCode::E_TEST_FIXTURE_NOT_LOADABLE)));
  }
  return system;
}

} // namespace tobrek::core::catalog
