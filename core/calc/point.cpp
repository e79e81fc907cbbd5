#include "calc/point.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "rules/canonical.hpp"
#include "json/writer.hpp"

namespace tobrek::core::calc {

namespace {

constexpr std::uint64_t max_count = 1'000'000;

std::string source_json(const Source &source) {
  std::string out;
  if (const auto *doc = std::get_if<catalog::SourceDocument>(&source)) {
    const auto optional_text = [&out](const std::optional<std::string> &text) {
      if (text)
        json::append_json_string(out, *text);
      else
        out += "null";
    };
    out += R"({"kind":"document","title":)";
    json::append_json_string(out, doc->title);
    out += R"(,"revision":)";
    json::append_json_string(out, doc->revision);
    out += R"(,"date":)";
    optional_text(doc->date);
    out += R"(,"pages":)";
    json::append_json_string(out, doc->pages);
    out += R"(,"url":)";
    optional_text(doc->url);
    out += "}";
  } else {
    out = R"({"kind":"fictional"})";
  }
  return out;
}

Diagnostic plain(DiagnosticCode code) { return make_diagnostic(code); }

} // namespace

std::string output_label(const Slot &slot) {
  if (slot.name)
    return *slot.name;
  std::string label = fmt::format("{}:{}", slot.key.role, output_kind_display(slot.key.kind));
  if (slot.key.position != SlotPosition::none)
    label += fmt::format(":{}", position_display(slot.key.position));
  return label;
}

std::optional<Diagnostic> check_bounds(const CompiledBounds &bounds, const Rational &value,
                                       std::string_view which) {
  const Rational *limit = nullptr;
  std::string_view bound;
  if (bounds.min && value < *bounds.min) {
    limit = &*bounds.min;
    bound = "min";
  } else if (bounds.max && value > *bounds.max) {
    limit = &*bounds.max;
    bound = "max";
  } else {
    return std::nullopt;
  }
  Diagnostic d = plain(DiagnosticCode::E_OUT_OF_BOUNDS);
  d = with_detail(std::move(d), "which", which);
  d = with_detail(std::move(d), "bound", bound);
  d = with_detail(std::move(d), "limit", numbers::rational_to_text(*limit));
  d = with_detail(std::move(d), "value", numbers::rational_to_text(value));
  return with_detail(std::move(d), "source", source_json(bounds.source));
}

std::expected<PointOutput, Diagnostic>
evaluate_rule_output(const CompiledRule &rule, const SlotKey &key, const Rational &exact,
                     const WorkshopPolicies &workshop,
                     std::optional<WorkshopPolicyUsed> &workshop_used) {
  if (rule.bounds)
    if (auto breach = check_bounds(*rule.bounds, exact, "exact"))
      return std::unexpected(*breach);

  std::optional<RoundingPolicy> policy;
  const catalog::CountPolicy *count_policy = nullptr;
  if (const auto *fixed = std::get_if<RoundingByPolicy>(&rule.rounding)) {
    policy = fixed->policy;
  } else if (const auto *silent = std::get_if<RoundingSupplierSilent>(&rule.rounding)) {
    auto it = workshop.find(key.kind);
    auto selected =
        select_rounding_policy(std::nullopt, nullptr, SystemDefault{SupplierSilent{silent->source}},
                               it == workshop.end() ? nullptr : &it->second);
    if (!selected)
      return std::unexpected(std::move(selected.error()));
    policy = std::move(*selected);
  } else {
    count_policy = &std::get<RoundingCount>(rule.rounding).policy;
  }
  if (policy && policy->level == RoundingLevel::workshop)
    workshop_used = WorkshopPolicyUsed{key.kind, policy->workshop_key.value_or(std::string()),
                                       policy->mode, policy->increment.authored};

  if (is_length_kind(key.kind) != policy.has_value())
    return std::unexpected(plain(DiagnosticCode::E_FIELD_NOT_APPLICABLE));

  PointOutput out;
  out.exact = exact;
  Rational final_number;
  if (policy) {
    if (exact.sign() <= 0)
      return std::unexpected(plain(DiagnosticCode::E_NON_POSITIVE_OUTPUT));
    const Rational &increment = policy->increment.nm;
    const numbers::BigInt k =
        numbers::round_with_mode(exact / increment, policy->mode);
    Rational rounded = Rational(k) * increment;
    if (rounded.is_zero())
      return std::unexpected(plain(DiagnosticCode::E_ROUNDS_TO_ZERO));
    auto bounded = numbers::to_bounded_fraction(rounded);
    if (!bounded)
      return std::unexpected(plain(DiagnosticCode::E_OUT_OF_RANGE));
    ComputedOutput record;
    record.exact = numbers::rational_to_text(exact);
    record.exact_decimal = numbers::exact_decimal_text(exact);
    record.increment_authored = policy->increment.authored;
    record.increment_nm = numbers::rational_to_text(increment);
    record.result = numbers::rational_to_text(rounded);
    record.delta = numbers::rational_to_text(rounded - exact);
    record.source = policy->source;
    record.workshop_key = policy->workshop_key;
    record.level = policy->level;
    record.mode = policy->mode;
    record.output_kind = key.kind;
    out.final_value = FinalLength{*bounded, std::move(record)};
    final_number = std::move(rounded);
  } else {
    if (exact.sign() < 0)
      return std::unexpected(plain(DiagnosticCode::E_NON_POSITIVE_OUTPUT));
    numbers::BigInt n;
    if (const auto *rounded = std::get_if<catalog::CountPolicyRounded>(count_policy)) {
      n = numbers::round_with_mode(exact, rounded->mode);
    } else {
      if (!exact.is_integer())
        return std::unexpected(plain(DiagnosticCode::E_COUNT_NOT_INTEGER));
      n = exact.numerator();
    }
    if (n.is_zero() && !rule.allow_zero)
      return std::unexpected(plain(DiagnosticCode::E_NON_POSITIVE_OUTPUT));
    const auto small = n.to_int64();
    if (!small || *small < 0 || static_cast<std::uint64_t>(*small) > max_count)
      return std::unexpected(plain(DiagnosticCode::E_OUT_OF_RANGE));
    out.final_value = FinalCount{static_cast<std::uint64_t>(*small), *count_policy};
    final_number = Rational(n);
  }
  if (rule.bounds)
    if (auto breach = check_bounds(*rule.bounds, final_number, "final"))
      return std::unexpected(*breach);
  return out;
}

namespace {

// One call's private state.
class PointEvaluator {
public:
  PointEvaluator(const CompiledTypology &typology, const WorkshopPolicies &workshop)
      : typology_(typology), workshop_(workshop) {
    for (const Slot &slot : typology.slots) {
      slot_by_key_.emplace(slot.key, &slot);
      if (slot.name)
        name_map_.insert_or_assign(*slot.name, slot.key);
    }
    for (const auto &input : typology.inputs)
      input_names_.insert(input.name);
  }

  std::expected<PointResult, Diagnostic> run(const Values &base, const Values &inputs,
                                             const CancelFlag &cancel) {
    env_ = base;
    for (const auto &[name, value] : inputs)
      env_.insert_or_assign(name, value);
    for (const Slot &slot : typology_.slots) {
      if (is_cancelled(cancel))
        return std::unexpected(plain(DiagnosticCode::E_CANCELLED));
      evaluate_slot(slot);
    }
    fail_incomplete_glass();
    recheck_references();
    return std::move(result_);
  }

private:
  const SlotResult *recorded(const SlotKey &key) const {
    auto it = result_.slots.find(key);
    return it == result_.slots.end() ? nullptr : &it->second;
  }

  std::string label_of(const SlotKey &key) const {
    auto it = slot_by_key_.find(key);
    if (it != slot_by_key_.end())
      return output_label(*it->second);
    Slot stand_in;
    stand_in.key = key;
    return output_label(stand_in);
  }

  // The first result reference of the formula that is not computed.
  std::optional<Diagnostic> dependency_check(const rules::TypedFormula &formula) const {
    for (const rules::FormulaNode &node : formula.nodes) {
      if (node.kind != rules::NodeKind::Variable)
        continue;
      auto named = name_map_.find(node.name);
      if (named == name_map_.end())
        continue;
      const SlotResult *result = recorded(named->second);
      std::string cause;
      if (!result || std::holds_alternative<SlotAbsent>(*result))
        cause = "absent";
      else if (const auto *failed = std::get_if<SlotFailed>(result))
        cause = std::string(core::code_name(failed->diagnostic.code));
      else
        continue;
      return with_detail(
          with_detail(plain(DiagnosticCode::E_DEPENDENCY_FAILED), "result", node.name), "cause",
          cause);
    }
    return std::nullopt;
  }

  void fail(const Slot &slot, Diagnostic diagnostic, RuleTrace trace) {
    trace.error = diagnostic;
    trace.final_value.reset();
    result_.traces.insert_or_assign(slot.key, std::move(trace));
    result_.slots.insert_or_assign(slot.key, SlotFailed{std::move(diagnostic)});
  }

  // A failure before one rule was chosen: the trace names the rule of the
  // failure, if any, and nothing else.
  void fail_unchosen(const Slot &slot, Diagnostic diagnostic) {
    RuleTrace trace;
    if (auto it = diagnostic.details.find("rule"); it != diagnostic.details.end())
      trace.rule_id = it->second;
    fail(slot, std::move(diagnostic), std::move(trace));
  }

  void evaluate_slot(const Slot &slot) {
    std::vector<std::size_t> applicable;
    for (std::size_t r = 0; r < slot.rules.size(); ++r) {
      const CompiledRule &rule = slot.rules[r];
      if (!rule.condition) {
        applicable.push_back(r);
        continue;
      }
      const rules::TypedFormula &condition = *rule.condition;
      const auto condition_failure = [&](Diagnostic d) {
        fail_unchosen(
            slot, with_detail(with_detail(std::move(d), "rule", rule.id), "field", "condition"));
      };
      if (auto missing = dependency_check(condition))
        return condition_failure(std::move(*missing));
      if (condition.nodes.empty() || condition.nodes.front().dim != numbers::Dim::boolean) {
        Diagnostic d = with_detail(plain(DiagnosticCode::E_OUTPUT_KIND_DIM), "expected", "boolean");
        if (!condition.nodes.empty())
          d.span = condition.nodes.front().span;
        return condition_failure(std::move(d));
      }
      auto evaluated = rules::eval(condition, env_);
      if (!evaluated)
        return condition_failure(std::move(evaluated.error()));
      const bool holds = !evaluated->value.is_zero();
      result_.conditions.push_back(ConditionTrace{rule.id, holds, std::move(evaluated->trace)});
      if (holds)
        applicable.push_back(r);
    }

    if (applicable.empty()) {
      if (slot.optional) {
        result_.slots.insert_or_assign(slot.key, SlotAbsent{});
        no_rule_.insert(slot.key);
        return;
      }
      return fail_unchosen(
          slot, with_detail(plain(DiagnosticCode::E_RULE_GAP), "result", output_label(slot)));
    }
    if (applicable.size() > 1) {
      std::string ids;
      for (std::size_t r : applicable) {
        if (!ids.empty())
          ids += ",";
        ids += slot.rules[r].id;
      }
      return fail_unchosen(slot,
                           with_detail(with_detail(plain(DiagnosticCode::E_RULE_OVERLAP_AT_POINT),
                                                   "result", output_label(slot)),
                                       "rules", ids));
    }

    const std::size_t index = applicable.front();
    const CompiledRule &rule = slot.rules[index];
    RuleTrace trace;
    trace.rule_id = rule.id;
    trace.formula = rules::canonical_text(rule.formula, 0);

    if (slot.quantity_key) {
      const SlotResult *quantity = recorded(*slot.quantity_key);
      if (quantity) {
        if (const auto *failed = std::get_if<SlotFailed>(quantity)) {
          Diagnostic d = plain(DiagnosticCode::E_DEPENDENCY_FAILED);
          d = with_detail(std::move(d), "result", label_of(*slot.quantity_key));
          d = with_detail(std::move(d), "cause", core::code_name(failed->diagnostic.code));
          d = with_detail(std::move(d), "rule", rule.id);
          return fail(slot, with_detail(std::move(d), "needs", "quantity"), std::move(trace));
        }
      }
      if (!quantity || std::holds_alternative<SlotAbsent>(*quantity)) {
        Diagnostic d = with_detail(plain(DiagnosticCode::E_MISSING_QUANTITY_RULE), "result",
                                   output_label(slot));
        return fail(slot, with_detail(std::move(d), "rule", rule.id), std::move(trace));
      }
      const auto &counted = std::get<PointOutput>(*quantity);
      if (const auto *count = std::get_if<FinalCount>(&counted.final_value);
          count && count->n == 0) {
        result_.slots.insert_or_assign(slot.key, SlotAbsent{});
        return;
      }
    }

    if (auto missing = dependency_check(rule.formula))
      return fail(slot, std::move(*missing), std::move(trace));
    trace.bindings = bindings_of(rule.formula);
    auto evaluated = rules::eval(rule.formula, env_);
    if (!evaluated)
      return fail(slot, with_detail(std::move(evaluated.error()), "rule", rule.id),
                  std::move(trace));
    trace.nodes = std::move(evaluated->trace);

    std::optional<WorkshopPolicyUsed> used;
    auto output = evaluate_rule_output(rule, slot.key, evaluated->value, workshop_, used);
    if (used)
      trace.workshop_policies_used.push_back(std::move(*used));
    if (!output)
      return fail(slot, with_detail(std::move(output.error()), "rule", rule.id), std::move(trace));
    output->rule_index = index;

    if (slot.name) {
      if (const auto *count = std::get_if<FinalCount>(&output->final_value))
        env_.insert_or_assign(*slot.name, Rational(static_cast<std::int64_t>(count->n)));
      else
        env_.insert_or_assign(*slot.name, output->exact);
    }
    trace.final_value = output->final_value;
    result_.traces.insert_or_assign(slot.key, std::move(trace));
    result_.slots.insert_or_assign(slot.key, std::move(*output));
  }

  std::vector<Binding> bindings_of(const rules::TypedFormula &formula) const {
    std::vector<Binding> bindings;
    std::set<std::string_view> seen;
    for (const rules::FormulaNode &node : formula.nodes) {
      if (node.kind != rules::NodeKind::Variable || seen.contains(node.name))
        continue;
      auto value = env_.find(node.name);
      if (value == env_.end())
        continue;
      seen.insert(node.name);
      Binding binding;
      binding.name = node.name;
      binding.canonical = numbers::rational_to_text(value->second);
      binding.dim = node.dim;
      binding.origin = input_names_.contains(node.name) ? "input"
                       : name_map_.contains(node.name)  ? "reference"
                                                        : "constant_or_derived";
      bindings.push_back(std::move(binding));
    }
    std::stable_sort(bindings.begin(), bindings.end(),
                     [](const Binding &a, const Binding &b) { return a.name < b.name; });
    return bindings;
  }

  // Replaces a recorded result by a failure and updates its trace, if any.
  void replace_with_failure(const SlotKey &key, Diagnostic diagnostic) {
    if (auto trace = result_.traces.find(key); trace != result_.traces.end()) {
      trace->second.final_value.reset();
      trace->second.error = diagnostic;
    }
    result_.slots.insert_or_assign(key, SlotFailed{std::move(diagnostic)});
  }

  bool recorded_and_not_failed(const SlotKey &key) const {
    const SlotResult *result = recorded(key);
    return result && !std::holds_alternative<SlotFailed>(*result);
  }

  void fail_incomplete_glass() {
    for (const GlassPair &pair : typology_.glass_pairs) {
      if (no_rule_.contains(pair.width) == no_rule_.contains(pair.height))
        continue;
      for (const SlotKey *key : {&pair.width, &pair.height})
        if (recorded_and_not_failed(*key))
          replace_with_failure(
              *key, with_detail(plain(DiagnosticCode::E_INCOMPLETE_GLASS), "role", pair.role));
    }
  }

  void recheck_references() {
    for (const Slot &slot : typology_.slots) {
      if (!recorded_and_not_failed(slot.key))
        continue;
      std::optional<Diagnostic> failure;
      for (const CompiledRule &rule : slot.rules) {
        if (!rule.condition)
          continue;
        failure = dependency_check(*rule.condition);
        if (failure)
          break;
      }
      const SlotResult &result = *recorded(slot.key);
      const auto *computed = std::get_if<PointOutput>(&result);
      const bool zero_quantity_absent =
          std::holds_alternative<SlotAbsent>(result) && !no_rule_.contains(slot.key);
      if (!failure && slot.quantity_key && (computed || zero_quantity_absent)) {
        const SlotResult *quantity = recorded(*slot.quantity_key);
        if (!quantity || !std::holds_alternative<PointOutput>(*quantity)) {
          const auto *failed = quantity ? std::get_if<SlotFailed>(quantity) : nullptr;
          failure = with_detail(with_detail(plain(DiagnosticCode::E_DEPENDENCY_FAILED), "result",
                                            label_of(*slot.quantity_key)),
                                "cause",
                                failed ? std::string(core::code_name(failed->diagnostic.code))
                                       : std::string("absent"));
        }
      }
      if (!failure && computed)
        failure = dependency_check(slot.rules[computed->rule_index].formula);
      if (failure)
        replace_with_failure(slot.key, std::move(*failure));
    }
  }

  const CompiledTypology &typology_;
  const WorkshopPolicies &workshop_;
  std::map<SlotKey, const Slot *> slot_by_key_;
  std::map<std::string, SlotKey, std::less<>> name_map_;
  std::set<std::string, std::less<>> input_names_;
  Values env_;
  std::set<SlotKey> no_rule_;
  PointResult result_;
};

} // namespace

std::expected<PointResult, Diagnostic> evaluate_point(const CompiledTypology &typology,
                                                      const Values &base_values,
                                                      const Values &input_values,
                                                      const WorkshopPolicies &workshop,
                                                      const CancelFlag &cancel) {
  PointEvaluator evaluator(typology, workshop);
  return evaluator.run(base_values, input_values, cancel);
}

} // namespace tobrek::core::calc
