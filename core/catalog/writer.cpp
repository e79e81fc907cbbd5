/*
 * Writes catalogue records as JSON through three writer types: text, a json::Value tree, and a
 * canonical writer. Each record has a single emit_* description that builds Member values: a name
 * fixed at compile time, a presence flag, and a callable that writes the value. write_object
 * writes present members in declared order, or in a name-sorted order computed at compile time for
 * the canonical writer. The public functions route an emit_* call through text_of, value_of or the
 * canonical writer. The macro-generated *_field_* functions write a single member into an existing
 * text writer or object. Members hold references into the record, so each one is consumed within
 * the write_object call that builds it.
 */
#include "catalog/writer.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tobrek::core::catalog {

namespace {

// ---- One description per record; Out is json::TextWriter,
// json::ValueBuilder or json::CanonicalWriter. A record is written as the list
// of its members in declared order; the canonical writer gets them in
// canonical order instead, sorted when this file is compiled.

// A member name known at compile time.
template <std::size_t N> struct Name {
  // Holds N characters, counting the literal's terminating zero.
  char text[N];
  // consteval, so only constant strings become member names. The type is usable as a template
  // argument.
  consteval Name(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
      text[i] = s[i];
    }
  }
  // Drops the terminating zero. For example, "kind" has N = 5 and gives a view of length 4.
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// One member of an object: its name, whether it is written, and what writes
// its value.
template <Name N, class F> struct Member {
  // Static, so canonical_order can read it from the type alone without an instance.
  static constexpr std::string_view name = N.view();
  // When false, write_member writes neither key nor value.
  bool present;
  F write;
};

// A member that is always written.
template <Name N, class F> constexpr Member<N, F> member(F write) { return {true, write}; }
// A member left out of its object when absent.
template <Name N, class F> constexpr Member<N, F> member_if(bool present, F write) {
  return {present, write};
}
// Captures a view of the caller's string, not a copy. The string must outlive the write.
template <Name N> constexpr auto string_member(std::string_view s) {
  return member<N>([s](auto &o) { o.string(s); });
}
template <Name N, class E> constexpr auto enum_member(E value) {
  return member<N>([value](auto &o) { o.string(enum_name(value)); });
}
template <Name N> constexpr auto number_member(std::uint64_t n) {
  return member<N>([n](auto &o) { o.number(n); });
}
template <Name N> constexpr auto bool_member(bool b) {
  return member<N>([b](auto &o) { o.boolean(b); });
}
// An empty optional still writes the key, with a null value; member_if is the way to drop the key
// instead.
template <Name N> constexpr auto opt_text_member(const std::optional<std::string> &text) {
  // Captures the optional by reference, so the Member is valid only while the record it came from
  // is alive.
  return member<N>([&text](auto &o) {
    if (text) {
      o.string(*text);
    } else {
      o.null();
    }
  });
}

// Only the canonical writer reorders members. The text writer and value builder keep declared
// order.
template <class Out> constexpr bool kCanonicalOrder = std::is_same_v<Out, json::CanonicalWriter>;

// The members' positions in canonical order. The names are plain ASCII, where
// UTF-16 order is byte order.
template <class... Ms> consteval std::array<std::size_t, sizeof...(Ms)> canonical_order() {
  // Collected from the member types, so the sort runs entirely at compile time.
  constexpr std::array<std::string_view, sizeof...(Ms)> names{Ms::name...};
  for (std::string_view name : names) {
    for (char c : name) {
      // Rejects space, control bytes, non-ASCII bytes, the quote and the backslash. What remains
      // needs no escaping, and byte order equals UTF-16 order. A throw during constant evaluation
      // stops compilation.
      if (c <= 0x20 || c >= 0x7f || c == '"' || c == '\\') {
        throw "a member name must be plain ASCII";
      }
    }
  }
  // Starts as the identity order 0..n-1.
  std::array<std::size_t, sizeof...(Ms)> order{};
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  // Insertion sort of the indices by name. For id, dim, value, source the result is {1,0,3,2},
  // meaning dim, id, source, value.
  for (std::size_t i = 1; i < order.size(); ++i) {
    for (std::size_t j = i; j > 0 && names[order[j]] < names[order[j - 1]]; --j) {
      std::swap(order[j], order[j - 1]);
    }
  }
  // After sorting, equal names sit next to each other. One repeat would write a duplicate key.
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (names[order[i]] == names[order[i - 1]]) {
      throw "a member name appears twice";
    }
  }
  return order;
}

// An absent member produces no output at all.
template <class Out, class M> void write_member(Out &o, const M &m) {
  if (m.present) {
    if constexpr (kCanonicalOrder<Out>) {
      // Uses plain_key, which skips escaping. That relies on the ASCII check in canonical_order.
      o.plain_key(M::name); // checked by canonical_order
    } else {
      o.key(M::name);
    }
    m.write(o);
  }
}

template <class Out, class... Ms> void write_object(Out &o, const Ms &...members) {
  o.begin_object();
  if constexpr (kCanonicalOrder<Out>) {
    // Computed once per combination of member types.
    static constexpr auto order = canonical_order<Ms...>();
    // A tuple of references, so members can be picked by the compile-time index order[I].
    const std::tuple<const Ms &...> all(members...);
    // A fold over the index sequence writes member order[0], then order[1], and so on.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (write_member(o, std::get<order[I]>(all)), ...);
    }
    (std::index_sequence_for<Ms...>{});
  } else {
    (write_member(o, members), ...);
  }
  o.end_object();
}

template <class Out, class E> void emit_enum(Out &o, E value) { o.string(enum_name(value)); }

// An empty optional is written as JSON null.
template <class Out, class T, class F> void emit_opt(Out &o, const std::optional<T> &v, F &&fn) {
  if (v) {
    fn(o, *v);
  } else {
    o.null();
  }
}

template <class Out, class T, class F> void emit_list(Out &o, const std::vector<T> &items, F &&fn) {
  o.begin_array();
  for (const T &item : items) {
    fn(o, item);
  }
  o.end_array();
}

template <class Out> void emit_source(Out &o, const Source &source) {
  // A Source has only two alternatives, so anything that is not a document is written as
  // fictional.
  if (const auto *d = std::get_if<SourceDocument>(&source)) {
    write_object(o, string_member<"kind">("document"), string_member<"title">(d->title),
                 string_member<"revision">(d->revision), opt_text_member<"date">(d->date),
                 string_member<"pages">(d->pages), opt_text_member<"url">(d->url));
  } else {
    write_object(o, string_member<"kind">("fictional"));
  }
}

template <Name N> constexpr auto source_member(const Source &source) {
  return member<N>([&source](auto &o) { emit_source(o, source); });
}

// A member whose value `emit` writes from `value`.
template <Name N, class T, class F> constexpr auto record_member(const T &value, F emit) {
  return member<N>([&value, emit](auto &o) { emit(o, value); });
}

template <Name N, class T, class F>
constexpr auto list_member(const std::vector<T> &items, F emit) {
  return member<N>([&items, emit](auto &o) { emit_list(o, items, emit); });
}

template <Name N, class T, class F>
constexpr auto opt_member(const std::optional<T> &value, F emit) {
  return member<N>([&value, emit](auto &o) { emit_opt(o, value, emit); });
}

template <class Out> void emit_constant(Out &o, const Constant &c) {
  write_object(o, string_member<"id">(c.id), enum_member<"dim">(c.dim),
               string_member<"value">(c.value), source_member<"source">(c.source));
}

template <class Out> void emit_derived(Out &o, const Derived &d) {
  write_object(o, string_member<"id">(d.id), enum_member<"dim">(d.dim),
               string_member<"formula">(d.formula), source_member<"source">(d.source));
}

template <class Out> void emit_system_rounding(Out &o, const SystemRounding &r) {
  // Takes Out explicitly because write_object passes the concrete writer to member callables.
  const auto default_value = [&r](Out &out) {
    if (const auto *p = std::get_if<SystemDefaultPolicy>(&r.default_value)) {
      // Nested object holding the rounding mode and the increment text.
      const auto policy = [p](Out &x) {
        write_object(x, enum_member<"mode">(p->policy.mode),
                     string_member<"increment">(p->policy.increment));
      };
      write_object(out, string_member<"kind">("policy"), member<"policy">(policy),
                   source_member<"source">(p->source));
    } else {
      // SystemDefaultSupplierSilent is the only alternative left here, so std::get cannot throw.
      write_object(
          out, string_member<"kind">("supplier_silent"),
          source_member<"source">(std::get<SystemDefaultSupplierSilent>(r.default_value).source));
    }
  };
  write_object(o, enum_member<"output_kind">(r.output_kind), member<"default">(default_value));
}

template <class Out> void emit_measuring(Out &o, const MeasuringAuthored &m) {
  write_object(o, enum_member<"convention">(m.convention), source_member<"source">(m.source));
}

template <class Out> void emit_profile(Out &o, const Profile &p) {
  write_object(o, string_member<"id">(p.id), string_member<"code">(p.code),
               string_member<"name">(p.name),
               list_member<"bar_lengths">(p.bar_lengths,
                                          [](Out &out, const std::string &s) { out.string(s); }));
}

template <class Out> void emit_accessory(Out &o, const Accessory &a) {
  write_object(o, string_member<"id">(a.id), string_member<"code">(a.code),
               string_member<"name">(a.name), enum_member<"unit">(a.unit));
}

template <class Out> void emit_target(Out &o, const Target &target) {
  if (const auto *p = std::get_if<TargetProfile>(&target)) {
    write_object(o, string_member<"kind">("profile"), string_member<"id">(p->id));
  } else if (const auto *a = std::get_if<TargetAccessory>(&target)) {
    write_object(o, string_member<"kind">("accessory"), string_member<"id">(a->id));
  } else {
    write_object(o, string_member<"kind">("glass"),
                 enum_member<"position">(std::get<TargetGlass>(target).position));
  }
}

template <class Out> void emit_count_policy(Out &o, const CountPolicy &policy) {
  if (const auto *r = std::get_if<CountPolicyRounded>(&policy)) {
    write_object(o, string_member<"kind">("rounded"), enum_member<"mode">(r->mode),
                 source_member<"source">(r->source));
  } else {
    write_object(o, string_member<"kind">("exact"));
  }
}

template <class Out> void emit_rule_rounding(Out &o, const RuleRounding &r) {
  write_object(o, enum_member<"mode">(r.mode), string_member<"increment">(r.increment),
               source_member<"source">(r.source));
}

template <class Out> void emit_ends(Out &o, const EndsAuthored &e) {
  write_object(o, string_member<"start">(e.start), string_member<"end">(e.end));
}

template <class Out> void emit_bounds(Out &o, const BoundsAuthored &b) {
  write_object(o, opt_text_member<"min">(b.min), opt_text_member<"max">(b.max),
               source_member<"source">(b.source));
}

template <class Out> void emit_span(Out &o, const Span &s) {
  write_object(o, number_member<"start">(s.start), number_member<"end">(s.end));
}

template <class Out> void emit_acknowledgement(Out &o, const Acknowledgement &a) {
  write_object(
      o, string_member<"reason">(a.reason), string_member<"condition_text">(a.condition_text),
      record_member<"span">(a.span, emit_span<Out>), string_member<"binding_hash">(a.binding_hash));
}

// Optionals go through opt_member or opt_text_member, so an empty one is written as null and the
// key remains.
template <class Out> void emit_rule(Out &o, const Rule &r) {
  write_object(o, string_member<"id">(r.id), string_member<"role">(r.role),
               enum_member<"output_kind">(r.output_kind), string_member<"formula">(r.formula),
               opt_text_member<"condition">(r.condition),
               record_member<"target">(r.target, emit_target<Out>),
               opt_member<"count_policy">(r.count_policy, emit_count_policy<Out>),
               bool_member<"allow_zero">(r.allow_zero),
               opt_member<"rounding">(r.rounding, emit_rule_rounding<Out>),
               opt_member<"ends">(r.ends, emit_ends<Out>),
               opt_member<"measuring">(r.measuring, emit_measuring<Out>),
               opt_member<"bounds">(r.bounds, emit_bounds<Out>),
               list_member<"acknowledgements">(r.acknowledgements, emit_acknowledgement<Out>),
               source_member<"source">(r.source));
}

template <class Out> void emit_names(Out &o, const Names &n) {
  write_object(o, string_member<"fr">(n.fr), string_member<"ar">(n.ar), string_member<"en">(n.en));
}

template <class Out> void emit_input(Out &o, const Input &i) {
  write_object(o, string_member<"name">(i.name), enum_member<"dim">(i.dim),
               string_member<"min">(i.min), string_member<"max">(i.max));
}

template <class Out> void emit_role_output(Out &o, const RoleOutput &out) {
  write_object(o, enum_member<"kind">(out.kind),
               opt_member<"position">(out.position, emit_enum<Out, GlassPosition>),
               opt_text_member<"name">(out.name));
}

// A member left out when the optional is empty.
template <Name N, class T, class F>
constexpr auto present_member(const std::optional<T> &value, F emit) {
  // The callable dereferences value only when write_member sees present set, which happens only if
  // the optional holds a value.
  return member_if<N>(value.has_value(), [&value, emit](auto &o) { emit(o, *value); });
}

template <class Out> void emit_role(Out &o, const Role &r) {
  write_object(
      o, string_member<"id">(r.id), list_member<"outputs">(r.outputs, emit_role_output<Out>),
      bool_member<"optional">(r.optional), present_member<"names">(r.names, emit_names<Out>));
}

template <class Out> void emit_leaf(Out &o, const Leaf &l) {
  write_object(o, enum_member<"kind">(l.kind),
               present_member<"hinge">(l.hinge, emit_enum<Out, Hinge>),
               present_member<"opens">(l.opens, emit_enum<Out, OpenDirection>));
}

template <class Out> void emit_drawing(Out &o, const DrawingDescriptor &d) {
  write_object(o, string_member<"width_input">(d.width_input),
               string_member<"height_input">(d.height_input),
               list_member<"leaves">(d.leaves, emit_leaf<Out>), source_member<"source">(d.source));
}

template <class Out> void emit_typology(Out &o, const Typology &t) {
  write_object(o, string_member<"id">(t.id), string_member<"name">(t.name),
               list_member<"inputs">(t.inputs, emit_input<Out>),
               list_member<"roles">(t.roles, emit_role<Out>),
               list_member<"rules">(t.rules, emit_rule<Out>),
               present_member<"drawing">(t.drawing, emit_drawing<Out>),
               present_member<"names">(t.names, emit_names<Out>));
}

// Members are written in the same order as System's fields, matching the header's declared order.
template <class Out> void emit_system(Out &o, const System &s) {
  write_object(o, number_member<"schema_version">(s.schema_version), string_member<"id">(s.id),
               string_member<"name">(s.name), string_member<"supplier_name">(s.supplier_name),
               enum_member<"origin">(s.origin), list_member<"sources">(s.sources, emit_source<Out>),
               number_member<"revision">(s.revision), enum_member<"status">(s.status),
               enum_member<"validation">(s.validation),
               list_member<"constants">(s.constants, emit_constant<Out>),
               list_member<"derived">(s.derived, emit_derived<Out>),
               list_member<"rounding_defaults">(s.rounding_defaults, emit_system_rounding<Out>),
               opt_member<"measuring_default">(s.measuring_default, emit_measuring<Out>),
               list_member<"profiles">(s.profiles, emit_profile<Out>),
               list_member<"accessories">(s.accessories, emit_accessory<Out>),
               list_member<"typologies">(s.typologies, emit_typology<Out>));
}

// ---- The two forms of a single member.

template <class F> void text_field(json::TextWriter &w, std::string_view name, F &&emit) {
  w.key(name);
  emit(w);
}

// Builds the value in a separate builder. insert_or_assign replaces any member of the same name
// already in the object.
template <class F> void value_field(json::Object &o, std::string_view name, F &&emit) {
  json::ValueBuilder b;
  emit(b);
  o.insert_or_assign(std::string(name), b.take());
}

template <class F> json::Value value_of(F &&emit) {
  json::ValueBuilder b;
  emit(b);
  return b.take();
}

template <class F> std::string text_of(F &&emit) {
  json::TextWriter w;
  emit(w);
  return w.take();
}

} // namespace

// Defines the text-form and value-form writers of one member from one
// description (`body` writes the value to the writer `o`).
#define TOBREK_UNPAREN(...) __VA_ARGS__
// Generates stem_field_to_json and stem_field_to_value from one body. The parameter list is
// parenthesized and unwrapped by TOBREK_UNPAREN, so its commas survive macro argument splitting.
// name_expr may be a parameter when one writer serves members with different names.
#define TOBREK_MEMBER_WRITERS(stem, name_expr, params, body)                                       \
  void stem##_field_to_json(json::TextWriter &w, TOBREK_UNPAREN params) {                          \
    text_field(w, name_expr, [&](auto &o) { body; });                                              \
  }                                                                                                \
  void stem##_field_to_value(json::Object &obj, TOBREK_UNPAREN params) {                           \
    value_field(obj, name_expr, [&](auto &o) { body; });                                           \
  }

// For the side writers below, the parameter types differ, so they become overloads of the same
// function names.
TOBREK_MEMBER_WRITERS(origin, "origin", (Origin origin), emit_enum(o, origin))
TOBREK_MEMBER_WRITERS(sources, "sources", (const std::vector<Source> &sources),
                      emit_list(o, sources,
                                [](auto &out, const Source &s) { emit_source(out, s); }))
TOBREK_MEMBER_WRITERS(status, "status", (RevisionStatus status), emit_enum(o, status))
TOBREK_MEMBER_WRITERS(validation, "validation", (Validation validation), emit_enum(o, validation))
TOBREK_MEMBER_WRITERS(constants, "constants", (const std::vector<Constant> &constants),
                      emit_list(o, constants,
                                [](auto &out, const Constant &c) { emit_constant(out, c); }))
TOBREK_MEMBER_WRITERS(derived, "derived", (const std::vector<Derived> &derived),
                      emit_list(o, derived,
                                [](auto &out, const Derived &d) { emit_derived(out, d); }))
TOBREK_MEMBER_WRITERS(rounding_defaults, "rounding_defaults",
                      (const std::vector<SystemRounding> &defaults),
                      emit_list(o, defaults, [](auto &out, const SystemRounding &r) {
                        // emit_system_rounding is a template, so it is called through a generic
                        // lambda that deduces the writer type.
                        emit_system_rounding(out, r);
                      }))
TOBREK_MEMBER_WRITERS(measuring_default, name,
                      (std::string_view name, const std::optional<MeasuringAuthored> &measuring),
                      emit_opt(o, measuring, [](auto &out, const MeasuringAuthored &m) {
                        // Absent measuring is written as null under the caller-supplied name.
                        emit_measuring(out, m);
                      }))
TOBREK_MEMBER_WRITERS(profiles, "profiles", (const std::vector<Profile> &profiles),
                      emit_list(o, profiles,
                                [](auto &out, const Profile &p) { emit_profile(out, p); }))
TOBREK_MEMBER_WRITERS(accessories, "accessories", (const std::vector<Accessory> &accessories),
                      emit_list(o, accessories,
                                [](auto &out, const Accessory &a) { emit_accessory(out, a); }))
TOBREK_MEMBER_WRITERS(typologies, "typologies", (const std::vector<Typology> &typologies),
                      emit_list(o, typologies,
                                [](auto &out, const Typology &t) { emit_typology(out, t); }))
TOBREK_MEMBER_WRITERS(names, "names", (const std::optional<Names> &names),
                      emit_opt(o, names, [](auto &out, const Names &n) { emit_names(out, n); }))
TOBREK_MEMBER_WRITERS(drawing, "drawing", (const std::optional<DrawingDescriptor> &drawing),
                      emit_opt(o, drawing,
                               [](auto &out, const DrawingDescriptor &d) { emit_drawing(out, d); }))
TOBREK_MEMBER_WRITERS(leaf_kind, "kind", (LeafKind kind), emit_enum(o, kind))
TOBREK_MEMBER_WRITERS(side, name, (std::string_view name, const std::optional<OpenDirection> &side),
                      emit_opt(o, side, [](auto &out, OpenDirection d) { emit_enum(out, d); }))
TOBREK_MEMBER_WRITERS(side, name, (std::string_view name, const std::optional<Hinge> &side),
                      emit_opt(o, side, [](auto &out, Hinge h) { emit_enum(out, h); }))
TOBREK_MEMBER_WRITERS(position, "position", (const std::optional<GlassPosition> &position),
                      emit_opt(o, position, [](auto &out, GlassPosition p) { emit_enum(out, p); }))
TOBREK_MEMBER_WRITERS(rounding_mode, "mode", (RoundingMode mode), emit_enum(o, mode))
TOBREK_MEMBER_WRITERS(output_kind, name, (std::string_view name, OutputKind kind),
                      emit_enum(o, kind))

#undef TOBREK_MEMBER_WRITERS
#undef TOBREK_UNPAREN

json::Value names_to_value(const Names &names) {
  // Builds a detached json::Value holding fr, ar and en.
  return value_of([&](auto &o) { emit_names(o, names); });
}

// Sets or overwrites the object's "kind" member with the variant's tag.
void kind_tag_to_value(json::Object &o, std::string_view variant) {
  o.insert_or_assign("kind", json::Value(variant));
}

// Writes the span object at the writer's current position, with no key in front of it.
void span_to_json(json::TextWriter &w, const Span &span) { emit_span(w, span); }

// Writes null under "span" when no span is given.
void span_field_to_value(json::Object &o, const std::optional<Span> &span) {
  value_field(o, "span", [&](auto &out) {
    emit_opt(out, span, [](auto &x, const Span &s) { emit_span(x, s); });
  });
}

json::Value source_to_value(const Source &source) {
  return value_of([&](auto &o) { emit_source(o, source); });
}

json::Value count_policy_to_value(const CountPolicy &policy) {
  return value_of([&](auto &o) { emit_count_policy(o, policy); });
}

// Members appear in declared order, not canonical order.
std::string system_to_text(const System &system) {
  return text_of([&](auto &o) { emit_system(o, system); });
}

json::Value system_to_value(const System &system) {
  return value_of([&](auto &o) { emit_system(o, system); });
}

// Members are sorted by name at every depth, through kCanonicalOrder.
void system_to_canonical(json::CanonicalWriter &w, const System &system) { emit_system(w, system); }

std::string source_to_text(const Source &source) {
  return text_of([&](auto &o) { emit_source(o, source); });
}

std::string rule_to_text(const Rule &rule) {
  return text_of([&](auto &o) { emit_rule(o, rule); });
}

std::string role_to_text(const Role &role) {
  return text_of([&](auto &o) { emit_role(o, role); });
}

std::string typology_to_text(const Typology &typology) {
  return text_of([&](auto &o) { emit_typology(o, typology); });
}

// Walks the whole value recursively. Any object, at any depth, whose "kind" member is the string
// "fictional" yields true, even if that object is not a source. Scalars yield false.
bool contains_fictional_source(const json::Value &value) {
  if (const json::Object *o = value.as_object()) {
    if (const json::Value *kind = value.find("kind")) {
      // A "kind" that is missing or not a string does not end the search; the object's members are
      // still walked.
      if (const std::string *s = kind->as_string(); s != nullptr && *s == "fictional") {
        return true;
      }
    }
    // Descends into every member value, including the "kind" member itself.
    for (const auto &[name, member] : *o) {
      if (contains_fictional_source(member)) {
        return true;
      }
    }
    return false;
  }
  // Arrays are searched item by item. Any other value falls through to false.
  if (const json::Array *a = value.as_array()) {
    for (const json::Value &item : *a) {
      if (contains_fictional_source(item)) {
        return true;
      }
    }
  }
  return false;
}

} // namespace tobrek::core::catalog
