#include "catalog/writer.hpp"

#include <type_traits>

namespace tobrek::core::catalog {

namespace {

// ---- One description per record; Out is json::TextWriter,
// json::ValueBuilder or json::CanonicalWriter. Members are emitted in declared
// order.

template <class Out, class E> void emit_enum(Out &o, E value) { o.string(enum_name(value)); }

template <class Out> void emit_opt_text(Out &o, const std::optional<std::string> &text) {
  if (text) {
    o.string(*text);
  } else {
    o.null();
  }
}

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
  o.begin_object().key("kind");
  if (const auto *d = std::get_if<SourceDocument>(&source)) {
    o.string("document");
    o.key("title").string(d->title);
    o.key("revision").string(d->revision);
    o.key("date");
    emit_opt_text(o, d->date);
    o.key("pages").string(d->pages);
    o.key("url");
    emit_opt_text(o, d->url);
  } else {
    o.string("fictional");
  }
  o.end_object();
}

template <class Out> void emit_constant(Out &o, const Constant &c) {
  o.begin_object().key("id").string(c.id).key("dim");
  emit_enum(o, c.dim);
  o.key("value").string(c.value).key("source");
  emit_source(o, c.source);
  o.end_object();
}

template <class Out> void emit_derived(Out &o, const Derived &d) {
  o.begin_object().key("id").string(d.id).key("dim");
  emit_enum(o, d.dim);
  o.key("formula").string(d.formula).key("source");
  emit_source(o, d.source);
  o.end_object();
}

template <class Out> void emit_system_rounding(Out &o, const SystemRounding &r) {
  o.begin_object().key("output_kind");
  emit_enum(o, r.output_kind);
  o.key("default").begin_object().key("kind");
  if (const auto *p = std::get_if<SystemDefaultPolicy>(&r.default_value)) {
    o.string("policy").key("policy").begin_object().key("mode");
    emit_enum(o, p->policy.mode);
    o.key("increment").string(p->policy.increment).end_object();
    o.key("source");
    emit_source(o, p->source);
  } else {
    o.string("supplier_silent").key("source");
    emit_source(o, std::get<SystemDefaultSupplierSilent>(r.default_value).source);
  }
  o.end_object().end_object();
}

template <class Out> void emit_measuring(Out &o, const MeasuringAuthored &m) {
  o.begin_object().key("convention");
  emit_enum(o, m.convention);
  o.key("source");
  emit_source(o, m.source);
  o.end_object();
}

template <class Out> void emit_profile(Out &o, const Profile &p) {
  o.begin_object().key("id").string(p.id).key("code").string(p.code);
  o.key("name").string(p.name).key("bar_lengths");
  emit_list(o, p.bar_lengths, [](Out &out, const std::string &s) { out.string(s); });
  o.end_object();
}

template <class Out> void emit_accessory(Out &o, const Accessory &a) {
  o.begin_object().key("id").string(a.id).key("code").string(a.code);
  o.key("name").string(a.name).key("unit");
  emit_enum(o, a.unit);
  o.end_object();
}

template <class Out> void emit_target(Out &o, const Target &target) {
  o.begin_object().key("kind");
  if (const auto *p = std::get_if<TargetProfile>(&target)) {
    o.string("profile").key("id").string(p->id);
  } else if (const auto *a = std::get_if<TargetAccessory>(&target)) {
    o.string("accessory").key("id").string(a->id);
  } else {
    o.string("glass").key("position");
    emit_enum(o, std::get<TargetGlass>(target).position);
  }
  o.end_object();
}

template <class Out> void emit_count_policy(Out &o, const CountPolicy &policy) {
  o.begin_object().key("kind");
  if (const auto *r = std::get_if<CountPolicyRounded>(&policy)) {
    o.string("rounded").key("mode");
    emit_enum(o, r->mode);
    o.key("source");
    emit_source(o, r->source);
  } else {
    o.string("exact");
  }
  o.end_object();
}

template <class Out> void emit_rule_rounding(Out &o, const RuleRounding &r) {
  o.begin_object().key("mode");
  emit_enum(o, r.mode);
  o.key("increment").string(r.increment).key("source");
  emit_source(o, r.source);
  o.end_object();
}

template <class Out> void emit_ends(Out &o, const EndsAuthored &e) {
  o.begin_object().key("start").string(e.start).key("end").string(e.end).end_object();
}

template <class Out> void emit_bounds(Out &o, const BoundsAuthored &b) {
  o.begin_object().key("min");
  emit_opt_text(o, b.min);
  o.key("max");
  emit_opt_text(o, b.max);
  o.key("source");
  emit_source(o, b.source);
  o.end_object();
}

template <class Out> void emit_span(Out &o, const Span &s) {
  o.begin_object().key("start").number(std::uint64_t{s.start});
  o.key("end").number(std::uint64_t{s.end}).end_object();
}

template <class Out> void emit_acknowledgement(Out &o, const Acknowledgement &a) {
  o.begin_object().key("reason").string(a.reason);
  o.key("condition_text").string(a.condition_text).key("span");
  emit_span(o, a.span);
  o.key("binding_hash").string(a.binding_hash).end_object();
}

template <class Out> void emit_rule(Out &o, const Rule &r) {
  o.begin_object().key("id").string(r.id).key("role").string(r.role).key("output_kind");
  emit_enum(o, r.output_kind);
  o.key("formula").string(r.formula).key("condition");
  emit_opt_text(o, r.condition);
  o.key("target");
  emit_target(o, r.target);
  o.key("count_policy");
  emit_opt(o, r.count_policy, emit_count_policy<Out>);
  o.key("allow_zero").boolean(r.allow_zero).key("rounding");
  emit_opt(o, r.rounding, emit_rule_rounding<Out>);
  o.key("ends");
  emit_opt(o, r.ends, emit_ends<Out>);
  o.key("measuring");
  emit_opt(o, r.measuring, emit_measuring<Out>);
  o.key("bounds");
  emit_opt(o, r.bounds, emit_bounds<Out>);
  o.key("acknowledgements");
  emit_list(o, r.acknowledgements, emit_acknowledgement<Out>);
  o.key("source");
  emit_source(o, r.source);
  o.end_object();
}

template <class Out> void emit_names(Out &o, const Names &n) {
  o.begin_object().key("fr").string(n.fr).key("ar").string(n.ar).key("en").string(n.en);
  o.end_object();
}

template <class Out> void emit_input(Out &o, const Input &i) {
  o.begin_object().key("name").string(i.name).key("dim");
  emit_enum(o, i.dim);
  o.key("min").string(i.min).key("max").string(i.max).end_object();
}

template <class Out> void emit_role_output(Out &o, const RoleOutput &out) {
  o.begin_object().key("kind");
  emit_enum(o, out.kind);
  o.key("position");
  emit_opt(o, out.position, emit_enum<Out, GlassPosition>);
  o.key("name");
  emit_opt_text(o, out.name);
  o.end_object();
}

template <class Out> void emit_role(Out &o, const Role &r) {
  o.begin_object().key("id").string(r.id).key("outputs");
  emit_list(o, r.outputs, emit_role_output<Out>);
  o.key("optional").boolean(r.optional);
  if (r.names) {
    o.key("names");
    emit_names(o, *r.names);
  }
  o.end_object();
}

template <class Out> void emit_leaf(Out &o, const Leaf &l) {
  o.begin_object().key("kind");
  emit_enum(o, l.kind);
  if (l.hinge) {
    o.key("hinge");
    emit_enum(o, *l.hinge);
  }
  if (l.opens) {
    o.key("opens");
    emit_enum(o, *l.opens);
  }
  o.end_object();
}

template <class Out> void emit_drawing(Out &o, const DrawingDescriptor &d) {
  o.begin_object().key("width_input").string(d.width_input);
  o.key("height_input").string(d.height_input).key("leaves");
  emit_list(o, d.leaves, emit_leaf<Out>);
  o.key("source");
  emit_source(o, d.source);
  o.end_object();
}

template <class Out> void emit_typology(Out &o, const Typology &t) {
  o.begin_object().key("id").string(t.id).key("name").string(t.name).key("inputs");
  emit_list(o, t.inputs, emit_input<Out>);
  o.key("roles");
  emit_list(o, t.roles, emit_role<Out>);
  o.key("rules");
  emit_list(o, t.rules, emit_rule<Out>);
  if (t.drawing) {
    o.key("drawing");
    emit_drawing(o, *t.drawing);
  }
  if (t.names) {
    o.key("names");
    emit_names(o, *t.names);
  }
  o.end_object();
}

template <class Out> void emit_system(Out &o, const System &s) {
  o.begin_object().key("schema_version").number(std::uint64_t{s.schema_version});
  o.key("id").string(s.id).key("name").string(s.name).key("supplier_name").string(s.supplier_name);
  o.key("origin");
  emit_enum(o, s.origin);
  o.key("sources");
  emit_list(o, s.sources, emit_source<Out>);
  o.key("revision").number(std::uint64_t{s.revision}).key("status");
  emit_enum(o, s.status);
  o.key("validation");
  emit_enum(o, s.validation);
  o.key("constants");
  emit_list(o, s.constants, emit_constant<Out>);
  o.key("derived");
  emit_list(o, s.derived, emit_derived<Out>);
  o.key("rounding_defaults");
  emit_list(o, s.rounding_defaults, emit_system_rounding<Out>);
  o.key("measuring_default");
  emit_opt(o, s.measuring_default, emit_measuring<Out>);
  o.key("profiles");
  emit_list(o, s.profiles, emit_profile<Out>);
  o.key("accessories");
  emit_list(o, s.accessories, emit_accessory<Out>);
  o.key("typologies");
  emit_list(o, s.typologies, emit_typology<Out>);
  o.end_object();
}

// ---- The two forms of a single member.

template <class F> void text_field(json::TextWriter &w, std::string_view name, F &&emit) {
  w.key(name);
  emit(w);
}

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
#define TOBREK_MEMBER_WRITERS(stem, name_expr, params, body)                                       \
  void stem##_field_to_json(json::TextWriter &w, TOBREK_UNPAREN params) {                          \
    text_field(w, name_expr, [&](auto &o) { body; });                                              \
  }                                                                                                \
  void stem##_field_to_value(json::Object &obj, TOBREK_UNPAREN params) {                           \
    value_field(obj, name_expr, [&](auto &o) { body; });                                           \
  }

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
                        emit_system_rounding(out, r);
                      }))
TOBREK_MEMBER_WRITERS(measuring_default, name,
                      (std::string_view name, const std::optional<MeasuringAuthored> &measuring),
                      emit_opt(o, measuring, [](auto &out, const MeasuringAuthored &m) {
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
  return value_of([&](auto &o) { emit_names(o, names); });
}

void kind_tag_to_value(json::Object &o, std::string_view variant) {
  o.insert_or_assign("kind", json::Value(variant));
}

void span_to_json(json::TextWriter &w, const Span &span) { emit_span(w, span); }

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

std::string system_to_text(const System &system) {
  return text_of([&](auto &o) { emit_system(o, system); });
}

json::Value system_to_value(const System &system) {
  return value_of([&](auto &o) { emit_system(o, system); });
}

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

bool contains_fictional_source(const json::Value &value) {
  if (const json::Object *o = value.as_object()) {
    if (const json::Value *kind = value.find("kind")) {
      if (const std::string *s = kind->as_string(); s != nullptr && *s == "fictional") {
        return true;
      }
    }
    for (const auto &[name, member] : *o) {
      if (contains_fictional_source(member)) {
        return true;
      }
    }
    return false;
  }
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
