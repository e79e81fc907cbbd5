/*
 * Turns calculation records into json::Value trees: private builders render spans, dimension
 * notes, traced nodes, bindings, rounding traces, final values and policy lists, and the public
 * functions combine them into rule traces, line identities and diagnostics. Absent optional parts
 * become JSON null rather than missing members, so these objects keep a fixed set of keys.
 * Expected outputs go through the streaming TextWriter, which writes members in call order, while
 * the json::Object trees come out with keys sorted, as the tests' compact output shows.
 */
#include "calc/calc_json.hpp"

#include "catalog/writer.hpp"
#include "json/writer.hpp"

namespace tobrek::core::calc {

namespace {

// Lets an optional text still produce its member, with nullopt written as null rather than an
// empty string.
json::Value text_or_null(const std::optional<std::string> &text) {
  return text ? json::Value(*text) : json::Value();
}

json::Value span_value(const Span &span) {
  return json::Object{{"start", json::Value(span.start)}, {"end", json::Value(span.end)}};
}

// The dimension note of a literal; the bare and suffixed forms differ in
// JSON type on purpose (an object and a string).
json::Value note_value(const std::optional<rules::DimensionNote> &note) {
  using K = rules::DimensionNote::Kind;
  if (!note) {
    return {};
  }
  // Only Folded and Inherited read the note's text fields; Suffixed and BareNumber ignore them.
  switch (note->kind) {
  case K::Suffixed:
    return "suffixed";
  case K::Folded:
    return json::Object{{"folded", json::Object{{"original", note->original}}}};
  case K::Inherited:
    return json::Object{
        {"inherited", json::Object{{"from", note->from}, {"context", note->context}}}};
  case K::BareNumber:
    break;
  }
  return json::Object{{"default", "bare_number"}};
}

json::Value node_value(const rules::NodeTrace &node) {
  // rounding_fn starts as null so that every node has the member, and it is replaced only when the
  // node carries a rounding record.
  json::Object o{{"span", span_value(node.span)},
                 {"dim", enum_name(node.dim)},
                 {"value", text_or_null(node.value)},
                 {"note", note_value(node.note)},
                 {"taken", node.taken},
                 {"rounding_fn", json::Value()}};
  if (node.rounding) {
    const rules::RoundingRecord &r = *node.rounding;
    o["rounding_fn"] = json::Object{{"func", rules::function_name(r.function)},
                                    {"argument", r.argument},
                                    {"result", r.result},
                                    {"residual", r.residual},
                                    {"intermediate_length", r.intermediate_length}};
  }
  return o;
}

json::Value binding_value(const Binding &b) {
  return json::Object{{"name", b.name},
                      {"authored", text_or_null(b.authored)},
                      {"canonical", b.canonical},
                      {"dim", enum_name(b.dim)},
                      {"origin", b.origin}};
}

json::Value rounding_trace_value(const RoundingTrace &r) {
  return json::Object{{"output_kind", enum_name(r.output_kind)},
                      {"exact", r.exact},
                      {"exact_decimal", r.exact_decimal},
                      {"mode", enum_name(r.mode)},
                      {"increment_authored", r.increment_authored},
                      {"increment_nm", r.increment_nm},
                      {"level", enum_name(r.level)},
                      {"source", source_to_value(r.source)},
                      {"workshop_key", text_or_null(r.workshop_key)},
                      {"result", r.result},
                      {"delta", r.delta}};
}

// No final value gives null. A value that is not FinalCount is read as FinalLength, whose length
// is written as ratio text from numerator and denominator, never as a JSON number.
json::Value final_value(const std::optional<FinalValue> &value) {
  if (!value) {
    return {};
  }
  if (const auto *count = std::get_if<FinalCount>(&*value)) {
    return json::Object{{"kind", "count"},
                        {"n", json::Value(count->n)},
                        {"policy", count_policy_to_value(count->policy)}};
  }
  const auto &length = std::get<FinalLength>(*value);
  return json::Object{
      {"kind", "length"},
      {"value", numbers::format_ratio(length.value.numerator, length.value.denominator)},
      {"record", rounding_trace_value(length.record)}};
}

// Keeps the input order, and an empty list still gives [], so the member is never null.
json::Value policies_value(const std::vector<WorkshopPolicyUsed> &used) {
  json::Array a;
  for (const WorkshopPolicyUsed &p : used) {
    a.push_back(json::Object{{"output_kind", enum_name(p.output_kind)},
                             {"key", p.key},
                             {"mode", enum_name(p.mode)},
                             {"increment_authored", p.increment_authored}});
  }
  return a;
}

} // namespace

json::Object catalogue_stamp_to_value(const CatalogueStamp &stamp) {
  return json::Object{{"system_id", stamp.system_id},
                      {"revision", json::Value(stamp.revision)},
                      {"content_hash", stamp.content_hash},
                      {"semantic_hash", stamp.semantic_hash},
                      {"schema_version", json::Value(stamp.schema_version)},
                      {"canon_version", json::Value(stamp.canon_version)},
                      {"semantic_canon_version", json::Value(stamp.semantic_canon_version)},
                      {"engine_version", stamp.engine_version},
                      {"rules_spec_version", json::Value(stamp.rules_spec_version)}};
}

json::Value line_identity_to_value(const LineIdentity &identity) {
  // Starts from the nine members of the identity's catalogue stamp part, then adds three more,
  // giving twelve.
  json::Object out = catalogue_stamp_to_value(identity);
  json::Object inputs;
  for (const auto &[name, text] : identity.inputs) {
    inputs.emplace(name, text);
  }
  out.emplace("typology_id", identity.typology_id);
  out.emplace("inputs", std::move(inputs));
  out.emplace("workshop_policies_used", policies_value(identity.workshop_policies_used));
  return out;
}

// This object uses the key "outputKind", while policy entries and rounding traces use
// "output_kind", so readers must match each form.
void rounding_setting_to_value(json::Array &array, const RoundingSetting &setting) {
  array.push_back(json::Object{{"outputKind", enum_name(setting.output_kind)},
                               {"mode", enum_name(setting.mode)},
                               {"increment", setting.increment}});
}

void workshop_policies_used_field_to_value(json::Object &object,
                                           const std::vector<WorkshopPolicyUsed> &used) {
  // insert_or_assign replaces a member of that name if the object already has one.
  object.insert_or_assign("workshop_policies_used", policies_value(used));
}

json::Value diagnostic_to_value(const core::Diagnostic &d) {
  // Each detail becomes a string member of params, and with no details params is {} rather than
  // null.
  json::Object params;
  for (const auto &[name, text] : d.details) {
    params.emplace(name, text);
  }
  return json::Object{{"code", core::code_name(d.code)},
                      {"path", d.path},
                      {"span", d.span ? span_value(*d.span) : json::Value()},
                      {"params", std::move(params)}};
}

json::Value rule_trace_to_value(const RuleTrace &trace) {
  json::Array bindings;
  for (const Binding &b : trace.bindings) {
    bindings.push_back(binding_value(b));
  }
  json::Array nodes;
  for (const rules::NodeTrace &n : trace.nodes) {
    nodes.push_back(node_value(n));
  }
  // Bindings and nodes keep trace order. Empty lists give [], while a missing final value, error
  // or identity gives null.
  json::Object o{
      {"rule_id", trace.rule_id},
      {"formula", trace.formula},
      {"bindings", std::move(bindings)},
      {"nodes", std::move(nodes)},
      {"final_value", final_value(trace.final_value)},
      {"error", trace.error ? diagnostic_to_value(*trace.error) : json::Value()},
      {"identity", trace.identity ? line_identity_to_value(*trace.identity) : json::Value()}};
  // Added after construction as the eighth member, and present even when the list is empty.
  workshop_policies_used_field_to_value(o, trace.workshop_policies_used);
  return o;
}

std::string expected_list_to_json(const std::vector<Expected> &expected) {
  // Written as text in call order rather than as a json::Object, so the member order role, kind,
  // position, value, ends survives into the output.
  json::TextWriter w;
  w.begin_array();
  for (const Expected &e : expected) {
    w.begin_object().key("role").string(e.role);
    w.key("kind").string(enum_name(e.kind));
    // Writes the "position" member, which the tests show as null when no position is set.
    position_field_to_json(w, e.position);
    w.key("value").string(e.value);
    // Unlike the other members, ends is left out entirely when absent rather than written as null.
    if (e.ends) {
      w.key("ends").begin_array().string(e.ends->first).string(e.ends->second).end_array();
    }
    w.end_object();
  }
  w.end_array();
  return w.take();
}

} // namespace tobrek::core::calc
