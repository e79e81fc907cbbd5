/*
 * Evaluates one compiled typology at a point of input values and turns each exact formula value
 * into a rounded length or a count. PointEvaluator walks the slots in compiled order. For each it
 * picks the single rule whose condition holds, checks the quantity and named outputs it reads,
 * evaluates the formula and passes the value to rule_output for bounds, rounding and counting,
 * then publishes a named result for later formulas. Two final passes fail glass pairs missing one
 * side and results whose inputs failed afterwards. evaluate_point runs it traced, while
 * PointSampler keeps one untraced evaluator that reuses its storage across points and exposes
 * marks instead of traces.
 */
#include "calc/point.hpp"
#include "calc/sampler.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "rules/canonical.hpp"
#include "rules/slots.hpp"
#include "json/writer.hpp"

namespace tobrek::core::calc {

namespace {

// A count above this, or one that does not fit in 64 bits, ends in E_OUT_OF_RANGE.
constexpr std::uint64_t max_count = 1'000'000;

// A document source becomes an object with title, revision, date, pages and url, writing null for
// a missing date or url; any other source is written as the fictional kind.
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

// A diagnostic carrying only its code; the caller adds details.
Diagnostic plain(DiagnosticCode code) { return make_diagnostic(code); }

} // namespace

// An unnamed output reads as role and kind, plus position for a glass dimension, e.g.
// "glazing:GlassDimension:Width", while an unnamed frame cut length reads "frame:CutLength".
std::string output_label(const Slot &slot) {
  if (slot.name)
    return *slot.name;
  std::string label = fmt::format("{}:{}", slot.key.role, output_kind_display(slot.key.kind));
  if (slot.key.position != SlotPosition::none)
    label += fmt::format(":{}", position_display(slot.key.position));
  return label;
}

// Limits are inclusive: a value equal to min or max passes. min is tested first, so a value is
// reported against one bound only. With min 100 and value 90 the finding holds bound min, limit
// 100, value 90, which stage was checked and the source as JSON.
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

namespace {

// The output step of evaluate_rule_output, written into `out` (left half
// written on failure); `record` says whether the texts of the rounding record
// and the workshop policy used are written (sampling reads neither, and
// reuses one output from point to point: its record stays empty).
std::optional<Diagnostic> rule_output(const CompiledRule &rule, const SlotKey &key,
                                      const Rational &exact, const WorkshopPolicies &workshop,
                                      std::optional<WorkshopPolicyUsed> &workshop_used, bool record,
                                      PointOutput &out) {
  // Bounds apply twice: here to the exact formula value, and at the end to the rounded length or
  // count.
  if (rule.bounds)
    if (auto breach = check_bounds(*rule.bounds, exact, "exact"))
      return breach;

  // Once the rounding variant is read, exactly one of policy (length rounding) and count_policy is
  // set.
  const RoundingPolicy *policy = nullptr;
  std::optional<RoundingPolicy> selected_policy;
  const catalog::CountPolicy *count_policy = nullptr;
  if (const auto *fixed = std::get_if<RoundingByPolicy>(&rule.rounding)) {
    policy = &fixed->policy;
  } else if (const auto *silent = std::get_if<RoundingSupplierSilent>(&rule.rounding)) {
    // With the supplier silent, select_rounding_policy chooses, given this kind's workshop policy
    // when one exists. The choice is kept in selected_policy so policy can point at it.
    auto it = workshop.find(key.kind);
    auto selected =
        select_rounding_policy(std::nullopt, nullptr, SystemDefault{SupplierSilent{silent->source}},
                               it == workshop.end() ? nullptr : &it->second);
    if (!selected)
      return std::move(selected.error());
    selected_policy = std::move(*selected);
    policy = &*selected_policy;
  } else {
    count_policy = &std::get<RoundingCount>(rule.rounding).policy;
  }
  // Only a workshop-level policy is reported, and only when recording.
  if (record && policy && policy->level == RoundingLevel::workshop)
    workshop_used = WorkshopPolicyUsed{key.kind, policy->workshop_key.value_or(std::string()),
                                       policy->mode, policy->increment.authored};

  // A length kind must get a rounding policy and any other kind a count policy; a mismatch refuses
  // the output.
  if (is_length_kind(key.kind) != (policy != nullptr))
    return plain(DiagnosticCode::E_FIELD_NOT_APPLICABLE);

  // Written before the checks below, so an output that then fails still holds its exact value.
  out.exact = exact;
  Rational final_number;
  if (policy) {
    // A length must be strictly positive; zero fails here, while a count may be zero.
    if (exact.sign() <= 0)
      return plain(DiagnosticCode::E_NON_POSITIVE_OUTPUT);
    const Rational &increment = policy->increment.nm;
    // The exact value is split into whole increments, rounded by the mode and multiplied back.
    // With exact 25 and increment 10, a mode taking 2.5 to 2 gives 20; one taking it to 3 gives
    // 30.
    const numbers::BigInt k = numbers::round_with_mode(exact / increment, policy->mode);
    Rational rounded = Rational(k) * increment;
    // With exact 3 and increment 10, a mode taking 0.3 to 0 gives zero, which is refused rather
    // than written.
    if (rounded.is_zero())
      return plain(DiagnosticCode::E_ROUNDS_TO_ZERO);
    auto bounded = numbers::to_bounded_fraction(rounded);
    if (!bounded)
      return plain(DiagnosticCode::E_OUT_OF_RANGE);
    // A FinalLength already in out is reused, so the sampler's repeated runs overwrite it instead
    // of building a new one.
    auto *length = std::get_if<FinalLength>(&out.final_value);
    if (!length)
      length = &out.final_value.emplace<FinalLength>();
    length->value = *bounded;
    // The record keeps text forms of each step; the delta is rounded minus exact, so rounding 25
    // to 20 records -5.
    if (record) {
      ComputedOutput &written = length->record;
      written.exact = numbers::rational_to_text(exact);
      written.exact_decimal = numbers::exact_decimal_text(exact);
      written.increment_authored = policy->increment.authored;
      written.increment_nm = numbers::rational_to_text(increment);
      written.result = numbers::rational_to_text(rounded);
      written.delta = numbers::rational_to_text(rounded - exact);
      written.source = policy->source;
      written.workshop_key = policy->workshop_key;
      written.level = policy->level;
      written.mode = policy->mode;
      written.output_kind = key.kind;
    }
    final_number = std::move(rounded);
  } else {
    // A negative count fails here; zero passes on to the allow_zero check after rounding.
    if (exact.sign() < 0)
      return plain(DiagnosticCode::E_NON_POSITIVE_OUTPUT);
    numbers::BigInt n;
    // A rounded count policy rounds by its mode; otherwise only a whole number is taken, so 2.5
    // fails with E_COUNT_NOT_INTEGER.
    if (const auto *rounded = std::get_if<catalog::CountPolicyRounded>(count_policy)) {
      n = numbers::round_with_mode(exact, rounded->mode);
    } else {
      if (!exact.is_integer())
        return plain(DiagnosticCode::E_COUNT_NOT_INTEGER);
      n = exact.numerator();
    }
    // A zero count passes only when the rule allows it; evaluate_slot then makes outputs that take
    // it as their quantity absent.
    if (n.is_zero() && !rule.allow_zero)
      return plain(DiagnosticCode::E_NON_POSITIVE_OUTPUT);
    // The count must fit in int64 and lie within 0 to max_count before it is stored unsigned.
    const auto small = n.to_int64();
    if (!small || *small < 0 || static_cast<std::uint64_t>(*small) > max_count)
      return plain(DiagnosticCode::E_OUT_OF_RANGE);
    auto *counted = std::get_if<FinalCount>(&out.final_value);
    if (!counted)
      counted = &out.final_value.emplace<FinalCount>();
    counted->n = static_cast<std::uint64_t>(*small);
    // final_number carries the count into the final bounds check below.
    counted->policy = *count_policy;
    final_number = Rational(n);
  }
  // A final value outside the bounds refuses the output even when its exact value passed.
  if (rule.bounds)
    if (auto breach = check_bounds(*rule.bounds, final_number, "final"))
      return breach;
  return std::nullopt;
}

// A result reference of a formula: the name as written and the output cell
// it names.
struct NameUse {
  // Points at the name inside the formula node, so it lives as long as the compiled rule.
  const std::string *name;
  // Index into the cell order, not a slot index.
  std::size_t cell;
};

// The result references of one rule's condition and formula, in node order.
struct RulePlan {
  std::vector<NameUse> condition;
  std::vector<NameUse> formula;
};

} // namespace

// Runs the output step once into a fresh output with recording on, so the rounding record is
// filled and workshop_used is set when a workshop-level policy applied.
std::expected<PointOutput, Diagnostic>
evaluate_rule_output(const CompiledRule &rule, const SlotKey &key, const Rational &exact,
                     const WorkshopPolicies &workshop,
                     std::optional<WorkshopPolicyUsed> &workshop_used) {
  PointOutput out;
  if (auto failure = rule_output(rule, key, exact, workshop, workshop_used, true, out))
    return std::unexpected(std::move(*failure));
  return out;
}

// The evaluation of one typology, built once and run at one point after
// another. Results are kept per distinct output key ("cell", in key order): a
// later slot of a repeated key writes over an earlier one's result, as a map
// keyed by it does. Traced, it keeps what PointResult holds; untraced, only
// which way each condition and comparison went.
class PointEvaluator {
public:
  // Order matters here: cells must exist before slots map to them, and name_cell_ must be complete
  // before plans_ resolve names, so a formula may name an output of any slot.
  PointEvaluator(const CompiledTypology &typology, const WorkshopPolicies &workshop, bool traced)
      : typology_(typology), workshop_(workshop), traced_(traced) {
    // emplace keeps one entry per key, so slots sharing a key share a cell.
    std::map<SlotKey, std::size_t> cell_of;
    for (const Slot &slot : typology.slots)
      cell_of.emplace(slot.key, 0);
    // Cells are numbered in map order, i.e. key order, which lets take_result append to its maps
    // with an end hint.
    for (auto &[key, cell] : cell_of) {
      cell = cell_keys_.size();
      cell_keys_.push_back(key);
    }
    const auto cell_or_none = [&](const SlotKey &key) -> std::optional<std::size_t> {
      auto it = cell_of.find(key);
      return it == cell_of.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    };
    // Each cell's first slot is kept for labels, whereas a repeated name goes to its later slot's
    // cell.
    first_slot_.assign(cell_keys_.size(), nullptr);
    for (const Slot &slot : typology.slots) {
      const std::size_t cell = cell_of.at(slot.key);
      slot_cell_.push_back(cell);
      if (!first_slot_[cell])
        first_slot_[cell] = &slot;
      if (slot.name)
        name_cell_.insert_or_assign(*slot.name, cell);
      // A quantity key that no slot produces stays nullopt, which at run time reads as a missing
      // quantity.
      quantity_cell_.push_back(slot.quantity_key ? cell_or_none(*slot.quantity_key) : std::nullopt);
    }
    for (const Slot &slot : typology.slots) {
      std::vector<RulePlan> plans;
      for (const CompiledRule &rule : slot.rules) {
        RulePlan plan;
        if (rule.condition)
          plan.condition = uses_of(*rule.condition);
        plan.formula = uses_of(rule.formula);
        plans.push_back(std::move(plan));
      }
      plans_.push_back(std::move(plans));
    }
    // Either side is nullopt when no slot produces that key.
    for (const GlassPair &pair : typology.glass_pairs)
      glass_cells_.push_back({cell_or_none(pair.width), cell_or_none(pair.height)});
    for (const auto &input : typology.inputs)
      input_names_.insert(input.name);

    // results_ outlives each untraced run; reached_ and no_rule_ are cleared at the start of every
    // run.
    results_.resize(cell_keys_.size());
    reached_.resize(cell_keys_.size());
    no_rule_.resize(cell_keys_.size());
    if (traced_) {
      traces_.resize(cell_keys_.size());
    } else {
      trace_write_.resize(cell_keys_.size());
      for (const Slot &slot : typology.slots) {
        // One empty mark list per rule of each slot, for eval_marked to fill. These are sized
        // once, so pointers into them stay valid.
        condition_marks_.emplace_back(slot.rules.size());
        formula_marks_.emplace_back(slot.rules.size());
      }
      bind_slots();
    }
  }

  // Returns false when cancel is seen before some slot, leaving that point's results partial.
  bool run(const Values &base, const Values &inputs, const CancelFlag &cancel) {
    if (traced_)
      set_values(base, inputs);
    else
      set_slot_values(base, inputs);
    // Untraced, the results stay in place from point to point (no output
    // is built anew); only whether each was reached at this point is reset.
    if (traced_)
      for (auto &result : results_)
        result.reset();
    // reached_ is what hides stale results: recorded and cell_result return nothing for a cell not
    // reached at this point.
    std::fill(reached_.begin(), reached_.end(), char{0});
    std::fill(no_rule_.begin(), no_rule_.end(), char{0});
    if (traced_) {
      for (auto &trace : traces_)
        trace.reset();
      conditions_.clear();
    } else {
      for (auto &write : trace_write_)
        write.reset();
      marked_conditions_.clear();
    }
    // Slots run in compiled order, so what an output reads has normally been computed before it.
    for (std::size_t s = 0; s < typology_.slots.size(); ++s) {
      if (is_cancelled(cancel))
        return false;
      evaluate_slot(s);
    }
    // The glass pass runs first so recheck_references sees the failures it writes.
    fail_incomplete_glass();
    recheck_references();
    return true;
  }

  // Used for the traced evaluator only, since traces_ is sized just there. Results and traces are
  // moved out, so the evaluator's own copies are left empty.
  PointResult take_result() {
    PointResult out;
    out.conditions = std::move(conditions_);
    for (std::size_t cell = 0; cell < cell_keys_.size(); ++cell) {
      if (reached_[cell])
        out.slots.emplace_hint(out.slots.end(), cell_keys_[cell], std::move(*results_[cell]));
      if (traces_[cell])
        out.traces.emplace_hint(out.traces.end(), cell_keys_[cell], std::move(*traces_[cell]));
    }
    return out;
  }

  std::size_t cell_count() const { return cell_keys_.size(); }
  const SlotKey &cell_key(std::size_t cell) const { return cell_keys_[cell]; }
  // Null for a cell not reached at the last run, even though an older result may still be stored.
  const SlotResult *cell_result(std::size_t cell) const {
    return reached_[cell] ? &*results_[cell] : nullptr;
  }
  const std::vector<PointSampler::ConditionMarks> &marked_conditions() const {
    return marked_conditions_;
  }
  // Set when a formula was evaluated and its result reached the output step, whether that step
  // succeeded or failed. Slots that failed or became absent earlier give nullopt.
  std::optional<PointSampler::FormulaMarks> formula_marks(std::size_t cell) const {
    if (!trace_write_[cell])
      return std::nullopt;
    const auto [s, r] = *trace_write_[cell];
    return PointSampler::FormulaMarks{s, r, &formula_marks_[s][r]};
  }

private:
  // Only variables naming a known output become uses; inputs and other names are skipped.
  std::vector<NameUse> uses_of(const rules::TypedFormula &formula) const {
    std::vector<NameUse> uses;
    for (const rules::FormulaNode &node : formula.nodes) {
      if (node.kind != rules::NodeKind::Variable)
        continue;
      if (auto it = name_cell_.find(node.name); it != name_cell_.end())
        uses.push_back({&node.name, it->second});
    }
    return uses;
  }

  // Untraced: every name a condition or formula reads gets a slot, and each
  // formula is bound to the slots once.
  void bind_slots() {
    // Names get slots in the order they are first read, through this callback called by each
    // SlotFormula during binding.
    const auto slot_of = [this](std::string_view name) -> std::uint32_t {
      auto it = slot_of_name_.find(name);
      if (it == slot_of_name_.end())
        it = slot_of_name_.emplace(std::string(name), slot_of_name_.size()).first;
      return it->second;
    };
    for (const Slot &slot : typology_.slots) {
      std::vector<std::optional<rules::SlotFormula>> conditions;
      std::vector<rules::SlotFormula> formulas;
      for (const CompiledRule &rule : slot.rules) {
        conditions.push_back(rule.condition
                                 ? std::optional(rules::SlotFormula(*rule.condition, slot_of))
                                 : std::nullopt);
        formulas.emplace_back(rule.formula, slot_of);
      }
      slot_conditions_.push_back(std::move(conditions));
      slot_formulas_.push_back(std::move(formulas));
    }
    for (const Slot &slot : typology_.slots) {
      auto it = slot.name ? slot_of_name_.find(*slot.name) : slot_of_name_.end();
      // An output name that no formula reads gets no_slot, so its value is never stored.
      name_slot_.push_back(it == slot_of_name_.end() ? rules::SlotFormula::no_slot : it->second);
    }
    // One value per name read; each run fills it through set_slot_values.
    slots_.resize(slot_of_name_.size());
  }

  // A base or input name that no formula reads gets no_slot and is not stored.
  std::uint32_t slot_named(std::string_view name) const {
    auto it = slot_of_name_.find(name);
    return it == slot_of_name_.end() ? rules::SlotFormula::no_slot : it->second;
  }

  // set_values for the slots: the same names present with the same values.
  void set_slot_values(const Values &base, const Values &inputs) {
    // Slot indices are retaken only when the base or the input names change. Otherwise values are
    // written by position, relying on base and inputs iterating in the same order as when the
    // indices were taken.
    if (!same_names(base, inputs)) {
      // Clearing drops every value of the previous names, published outputs included.
      for (auto &value : slots_)
        value.reset();
      base_slots_.clear();
      for (const auto &[name, value] : base)
        base_slots_.push_back(slot_named(name));
      input_slots_.clear();
      for (const auto &[name, value] : inputs)
        input_slots_.push_back(slot_named(name));
      remember_names(base, inputs);
    }
    std::size_t i = 0;
    for (const auto &[name, value] : base)
      if (const std::uint32_t slot = base_slots_[i++]; slot != rules::SlotFormula::no_slot)
        slots_[slot] = value;
    i = 0;
    for (const auto &[name, value] : inputs)
      if (const std::uint32_t slot = input_slots_[i++]; slot != rules::SlotFormula::no_slot)
        slots_[slot] = value;
  }

  // base is matched by address alone and inputs by their names in order; values are not compared.
  // env_ready_ false forces a rebuild on the first run.
  bool same_names(const Values &base, const Values &inputs) const {
    bool same = last_base_ == &base && env_ready_ && inputs.size() == last_inputs_.size();
    if (same) {
      std::size_t i = 0;
      for (const auto &[name, value] : inputs)
        same = same && last_inputs_[i++] == name;
    }
    return same;
  }

  void remember_names(const Values &base, const Values &inputs) {
    last_base_ = &base;
    env_ready_ = true;
    last_inputs_.clear();
    for (const auto &[name, value] : inputs)
      last_inputs_.push_back(name);
  }

  // The result of a cell, marked reached at this point.
  SlotResult &result_of(std::size_t cell) {
    reached_[cell] = 1;
    // An existing result is kept in place, so untraced runs overwrite the previous point's storage
    // instead of reallocating.
    if (!results_[cell])
      results_[cell].emplace();
    return *results_[cell];
  }

  // The values every formula sees at the start of a point: `base`, then the
  // inputs. Run after run on the same base and input names, the table is
  // reassigned in place: the names outputs added stay behind, but a formula
  // reads an output's name only once that output is computed at this point.
  void set_values(const Values &base, const Values &inputs) {
    // Inputs are written after base on both paths, so an input sharing a base value's name
    // overrides it.
    if (!same_names(base, inputs)) {
      env_ = base;
      for (const auto &[name, value] : inputs)
        env_.insert_or_assign(name, value);
      remember_names(base, inputs);
      return;
    }
    // Relies on every base and input name having been put into env_ at the last rebuild.
    for (const auto &[name, value] : base)
      env_.find(name)->second = value;
    for (const auto &[name, value] : inputs)
      env_.find(name)->second = value;
  }

  // Null for a missing cell or one not reached yet at this point.
  const SlotResult *recorded(std::optional<std::size_t> cell) const {
    return cell && reached_[*cell] ? &*results_[*cell] : nullptr;
  }

  // A quantity key may have no slot; its label is then built from the key alone.
  std::string label_of(const SlotKey &key, std::optional<std::size_t> cell) const {
    if (cell && first_slot_[*cell])
      return output_label(*first_slot_[*cell]);
    Slot stand_in;
    stand_in.key = key;
    return output_label(stand_in);
  }

  // The first result reference of the formula that is not computed.
  std::optional<Diagnostic> dependency_check(const std::vector<NameUse> &uses) const {
    // Only the first problem in node order is reported: an output not reached yet or absent gives
    // cause "absent", and a failed one gives its code name. A formula reading L whose cut length
    // failed reports result L with that failure's code.
    for (const NameUse &use : uses) {
      const SlotResult *result = recorded(use.cell);
      std::string cause;
      if (!result || std::holds_alternative<SlotAbsent>(*result))
        cause = "absent";
      else if (const auto *failed = std::get_if<SlotFailed>(result))
        cause = std::string(core::code_name(failed->diagnostic.code));
      else
        continue;
      return with_detail(
          with_detail(plain(DiagnosticCode::E_DEPENDENCY_FAILED), "result", *use.name), "cause",
          cause);
    }
    return std::nullopt;
  }

  // `evaluated`: the rule whose formula was evaluated before the failure.
  void fail(std::size_t s, Diagnostic diagnostic, RuleTrace trace,
            std::optional<std::size_t> evaluated) {
    // Traced, the trace keeps the error and loses any final value.
    const std::size_t cell = slot_cell_[s];
    if (traced_) {
      trace.error = diagnostic;
      trace.final_value.reset();
      traces_[cell] = std::move(trace);
    } else {
      // Untraced, only the slot and rule whose formula was evaluated are noted, so formula_marks
      // can still show its marks.
      trace_write_[cell] = evaluated ? std::optional(std::pair(s, *evaluated)) : std::nullopt;
    }
    result_of(cell) = SlotFailed{std::move(diagnostic)};
  }

  // A failure before one rule was chosen: the trace names the rule of the
  // failure, if any, and nothing else.
  void fail_unchosen(std::size_t s, Diagnostic diagnostic) {
    RuleTrace trace;
    if (traced_)
      if (auto it = diagnostic.details.find("rule"); it != diagnostic.details.end())
        trace.rule_id = it->second;
    fail(s, std::move(diagnostic), std::move(trace), std::nullopt);
  }

  void evaluate_slot(std::size_t s) {
    const Slot &slot = typology_.slots[s];
    const std::size_t cell = slot_cell_[s];
    // A reused member, so no list is allocated per slot.
    applicable_.clear();
    // Every condition is evaluated, even after one has held, so two holding rules are caught as an
    // overlap.
    for (std::size_t r = 0; r < slot.rules.size(); ++r) {
      const CompiledRule &rule = slot.rules[r];
      if (!rule.condition) {
        applicable_.push_back(r);
        continue;
      }
      const rules::TypedFormula &condition = *rule.condition;
      const auto condition_failure = [&](Diagnostic d) {
        fail_unchosen(
            s, with_detail(with_detail(std::move(d), "rule", rule.id), "field", "condition"));
      };
      // A condition reading an output that is not computed fails the whole slot, not just this
      // rule.
      if (auto missing = dependency_check(plans_[s][r].condition))
        return condition_failure(std::move(*missing));
      // The condition's first node must be boolean. An empty condition also fails, with no span.
      if (condition.nodes.empty() || condition.nodes.front().dim != numbers::Dim::boolean) {
        Diagnostic d = with_detail(plain(DiagnosticCode::E_OUTPUT_KIND_DIM), "expected", "boolean");
        if (!condition.nodes.empty())
          d.span = condition.nodes.front().span;
        return condition_failure(std::move(d));
      }
      bool holds = false;
      if (traced_) {
        auto evaluated = rules::eval(condition, env_);
        if (!evaluated)
          return condition_failure(std::move(evaluated.error()));
        // Any nonzero value counts as holding.
        holds = !evaluated->value.is_zero();
        conditions_.push_back(ConditionTrace{rule.id, holds, std::move(evaluated->trace)});
      } else {
        auto evaluated = slot_conditions_[s][r]->eval_marked(slots_, condition_marks_[s][r]);
        if (!evaluated)
          return condition_failure(std::move(evaluated.error()));
        holds = !evaluated->is_zero();
        marked_conditions_.push_back({s, r, holds, &condition_marks_[s][r]});
      }
      if (holds)
        applicable_.push_back(r);
    }

    // Only an optional slot may have no holding rule; no_rule_ marks this kind of absence for the
    // glass and reference passes.
    if (applicable_.empty()) {
      if (slot.optional) {
        result_of(cell) = SlotAbsent{};
        no_rule_[cell] = 1;
        return;
      }
      return fail_unchosen(
          s, with_detail(plain(DiagnosticCode::E_RULE_GAP), "result", output_label(slot)));
    }
    // Two or more holding rules refuse the slot, listing their ids in rule order, e.g. "a,b".
    if (applicable_.size() > 1) {
      std::string ids;
      for (std::size_t r : applicable_) {
        if (!ids.empty())
          ids += ",";
        ids += slot.rules[r].id;
      }
      return fail_unchosen(s,
                           with_detail(with_detail(plain(DiagnosticCode::E_RULE_OVERLAP_AT_POINT),
                                                   "result", output_label(slot)),
                                       "rules", ids));
    }

    const std::size_t index = applicable_.front();
    const CompiledRule &rule = slot.rules[index];
    RuleTrace trace;
    if (traced_) {
      trace.rule_id = rule.id;
      trace.formula = rules::canonical_text(rule.formula, 0);
    }

    // The quantity is checked before the formula: a failed quantity fails this slot, a missing or
    // absent one is a missing quantity rule, and a count of 0 makes this output absent without
    // evaluating it.
    if (slot.quantity_key) {
      const SlotResult *quantity = recorded(quantity_cell_[s]);
      if (quantity) {
        if (const auto *failed = std::get_if<SlotFailed>(quantity)) {
          Diagnostic d = plain(DiagnosticCode::E_DEPENDENCY_FAILED);
          d = with_detail(std::move(d), "result", label_of(*slot.quantity_key, quantity_cell_[s]));
          d = with_detail(std::move(d), "cause", core::code_name(failed->diagnostic.code));
          d = with_detail(std::move(d), "rule", rule.id);
          return fail(s, with_detail(std::move(d), "needs", "quantity"), std::move(trace),
                      std::nullopt);
        }
      }
      if (!quantity || std::holds_alternative<SlotAbsent>(*quantity)) {
        Diagnostic d = with_detail(plain(DiagnosticCode::E_MISSING_QUANTITY_RULE), "result",
                                   output_label(slot));
        return fail(s, with_detail(std::move(d), "rule", rule.id), std::move(trace), std::nullopt);
      }
      // Neither failed nor absent, so the quantity holds a computed output.
      const auto &counted = std::get<PointOutput>(*quantity);
      if (const auto *count = std::get_if<FinalCount>(&counted.final_value);
          count && count->n == 0) {
        // no_rule_ stays clear, which tells recheck_references this absence came from a zero
        // quantity.
        result_of(cell) = SlotAbsent{};
        return;
      }
    }

    if (auto missing = dependency_check(plans_[s][index].formula))
      return fail(s, std::move(*missing), std::move(trace), std::nullopt);
    Rational value;
    if (traced_) {
      trace.bindings = bindings_of(rule.formula);
      auto evaluated = rules::eval(rule.formula, env_);
      if (!evaluated)
        return fail(s, with_detail(std::move(evaluated.error()), "rule", rule.id), std::move(trace),
                    std::nullopt);
      trace.nodes = std::move(evaluated->trace);
      value = std::move(evaluated->value);
    } else {
      auto evaluated = slot_formulas_[s][index].eval_marked(slots_, formula_marks_[s][index]);
      if (!evaluated)
        return fail(s, with_detail(std::move(evaluated.error()), "rule", rule.id), std::move(trace),
                    std::nullopt);
      value = std::move(*evaluated);
    }

    // Untraced, rule_output writes straight into the cell's stored output to reuse it; traced, it
    // writes into a local moved into the cell on success.
    std::optional<WorkshopPolicyUsed> used;
    PointOutput traced_output;
    PointOutput *output = &traced_output;
    if (!traced_) {
      // Marks the cell reached before rule_output runs; on failure, fail overwrites it.
      SlotResult &result = result_of(cell);
      output = std::get_if<PointOutput>(&result);
      if (!output)
        output = &result.emplace<PointOutput>();
    }
    auto failure = rule_output(rule, slot.key, value, workshop_, used, traced_, *output);
    if (used)
      trace.workshop_policies_used.push_back(std::move(*used));
    if (failure)
      return fail(s, with_detail(std::move(*failure), "rule", rule.id), std::move(trace), index);
    // recheck_references reads this index to find the chosen rule's formula.
    output->rule_index = index;

    // A named output is published for later formulas: a count as its integer, a length as its
    // exact value rather than the rounded one.
    if (slot.name) {
      const auto *count = std::get_if<FinalCount>(&output->final_value);
      if (traced_) {
        if (count)
          env_.insert_or_assign(*slot.name, Rational(static_cast<std::int64_t>(count->n)));
        else
          env_.insert_or_assign(*slot.name, output->exact);
      } else if (name_slot_[s] != rules::SlotFormula::no_slot) {
        if (count)
          slots_[name_slot_[s]] = Rational(static_cast<std::int64_t>(count->n));
        else
          slots_[name_slot_[s]] = output->exact;
      }
    }
    if (traced_) {
      trace.final_value = output->final_value;
      traces_[cell] = std::move(trace);
      result_of(cell) = std::move(traced_output);
    } else {
      trace_write_[cell] = std::pair(s, index);
    }
  }

  // Lists each distinct variable that has a value in env_, in name order. Names not yet in env_
  // are left out.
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
      // Input names are tested first, so a name that is both an input and an output reads as
      // input.
      binding.origin = input_names_.contains(node.name) ? "input"
                       : name_cell_.contains(node.name) ? "reference"
                                                        : "constant_or_derived";
      bindings.push_back(std::move(binding));
    }
    std::stable_sort(bindings.begin(), bindings.end(),
                     [](const Binding &a, const Binding &b) { return a.name < b.name; });
    return bindings;
  }

  // Replaces a recorded result by a failure and updates its trace, if any.
  void replace_with_failure(std::size_t cell, Diagnostic diagnostic) {
    if (traced_ && traces_[cell]) {
      traces_[cell]->final_value.reset();
      traces_[cell]->error = diagnostic;
    }
    result_of(cell) = SlotFailed{std::move(diagnostic)};
  }

  bool recorded_and_not_failed(std::optional<std::size_t> cell) const {
    const SlotResult *result = recorded(cell);
    return result && !std::holds_alternative<SlotFailed>(*result);
  }

  // True only for an optional slot that had no holding rule; a missing cell counts as having a
  // rule.
  bool without_rule(std::optional<std::size_t> cell) const { return cell && no_rule_[*cell]; }

  // A pair is incomplete when exactly one side had no holding rule. The other side, if computed or
  // absent by a zero quantity, becomes E_INCOMPLETE_GLASS; if it already failed, that failure
  // stays.
  void fail_incomplete_glass() {
    for (std::size_t g = 0; g < typology_.glass_pairs.size(); ++g) {
      const auto [width, height] = glass_cells_[g];
      if (without_rule(width) == without_rule(height))
        continue;
      for (const std::optional<std::size_t> cell : {width, height})
        if (recorded_and_not_failed(cell))
          replace_with_failure(*cell, with_detail(plain(DiagnosticCode::E_INCOMPLETE_GLASS), "role",
                                                  typology_.glass_pairs[g].role));
    }
  }

  // Rechecks each computed or absent result against what it read, so failures written after it was
  // computed, for example by the glass pass, reach it.
  void recheck_references() {
    for (std::size_t s = 0; s < typology_.slots.size(); ++s) {
      const Slot &slot = typology_.slots[s];
      const std::size_t cell = slot_cell_[s];
      if (!recorded_and_not_failed(cell))
        continue;
      std::optional<Diagnostic> failure;
      // Conditions of every rule are rechecked, not only the chosen rule's.
      for (std::size_t r = 0; r < slot.rules.size(); ++r) {
        if (!slot.rules[r].condition)
          continue;
        failure = dependency_check(plans_[s][r].condition);
        if (failure)
          break;
      }
      const SlotResult &result = *recorded(cell);
      const auto *computed = std::get_if<PointOutput>(&result);
      // True for a result made absent by a zero quantity, as opposed to a missing rule.
      const bool zero_quantity_absent =
          std::holds_alternative<SlotAbsent>(result) && !no_rule_[cell];
      if (!failure && slot.quantity_key && (computed || zero_quantity_absent)) {
        const SlotResult *quantity = recorded(quantity_cell_[s]);
        // The quantity must still be a computed output; one that has since failed or become absent
        // fails this result.
        if (!quantity || !std::holds_alternative<PointOutput>(*quantity)) {
          const auto *failed = quantity ? std::get_if<SlotFailed>(quantity) : nullptr;
          failure = with_detail(with_detail(plain(DiagnosticCode::E_DEPENDENCY_FAILED), "result",
                                            label_of(*slot.quantity_key, quantity_cell_[s])),
                                "cause",
                                failed ? std::string(core::code_name(failed->diagnostic.code))
                                       : std::string("absent"));
        }
      }
      if (!failure && computed)
        failure = dependency_check(plans_[s].at(computed->rule_index).formula);
      // Slots are scanned in order, so a failure written here is seen by later slots' checks in
      // the same pass.
      if (failure)
        replace_with_failure(cell, std::move(*failure));
    }
  }

  const CompiledTypology &typology_;
  const WorkshopPolicies &workshop_;
  const bool traced_;
  // Built once.
  std::vector<SlotKey> cell_keys_;       // key order
  // Used by label_of for labels.
  std::vector<const Slot *> first_slot_; // per cell
  std::vector<std::size_t> slot_cell_;   // per slot
  // Per slot, the cell of its quantity key, if some slot produces it.
  std::vector<std::optional<std::size_t>> quantity_cell_;
  std::vector<std::vector<RulePlan>> plans_; // per slot, per rule
  // Per glass pair, the width and height cells.
  std::vector<std::pair<std::optional<std::size_t>, std::optional<std::size_t>>> glass_cells_;
  std::map<std::string, std::size_t, std::less<>> name_cell_; // the later slot of a name wins
  // Lets bindings_of mark a variable as an input.
  std::set<std::string, std::less<>> input_names_;
  // Untraced: a slot per name that a condition or formula reads, the bound
  // formulas per slot and rule, and the slot of each output's name.
  std::map<std::string, std::uint32_t, std::less<>> slot_of_name_;
  // Per slot and rule; nullopt for a rule without a condition.
  std::vector<std::vector<std::optional<rules::SlotFormula>>> slot_conditions_;
  std::vector<std::vector<rules::SlotFormula>> slot_formulas_;
  std::vector<std::uint32_t> name_slot_;   // per slot
  std::vector<std::uint32_t> base_slots_;  // per base value, in order
  std::vector<std::uint32_t> input_slots_; // per input value, in order
  // Per point.
  std::vector<std::optional<Rational>> slots_;
  // Traced: the values formulas read, starting from base and inputs and growing with each
  // published output.
  Values env_;
  // Compared by address only in same_names.
  const Values *last_base_ = nullptr;
  bool env_ready_ = false;
  std::vector<std::string> last_inputs_;
  std::vector<std::optional<SlotResult>> results_; // per cell
  std::vector<char> reached_;                      // per cell, at this point
  std::vector<char> no_rule_;                      // per cell
  // Indices of the rules whose conditions held for the current slot.
  std::vector<std::size_t> applicable_;
  // Traced.
  std::vector<std::optional<RuleTrace>> traces_; // per cell
  std::vector<ConditionTrace> conditions_;
  // Untraced: per slot and rule, the marks of the last evaluation; per cell,
  // the slot and rule whose evaluated formula its trace would hold.
  std::vector<std::vector<std::vector<rules::NodeMark>>> condition_marks_;
  // Read through formula_marks after a run, for the rule noted in trace_write_.
  std::vector<std::vector<std::vector<rules::NodeMark>>> formula_marks_;
  std::vector<std::optional<std::pair<std::size_t, std::size_t>>> trace_write_;
  std::vector<PointSampler::ConditionMarks> marked_conditions_;
};

// Builds a fresh traced evaluator for each call; a cancelled run returns E_CANCELLED and no
// partial result.
std::expected<PointResult, Diagnostic> evaluate_point(const CompiledTypology &typology,
                                                      const Values &base_values,
                                                      const Values &input_values,
                                                      const WorkshopPolicies &workshop,
                                                      const CancelFlag &cancel) {
  PointEvaluator evaluator(typology, workshop, true);
  if (!evaluator.run(base_values, input_values, cancel))
    return std::unexpected(plain(DiagnosticCode::E_CANCELLED));
  return evaluator.take_result();
}

// Builds the untraced evaluator once; its bindings and storage serve every later run.
PointSampler::PointSampler(const CompiledTypology &typology, const WorkshopPolicies &workshop)
    : impl_(std::make_unique<PointEvaluator>(typology, workshop, false)) {}

PointSampler::~PointSampler() = default;

// A cancelled run returns E_CANCELLED, and its outputs reflect only the slots reached before the
// cancel.
std::expected<void, Diagnostic>
PointSampler::run(const Values &base_values, const Values &input_values, const CancelFlag &cancel) {
  if (!impl_->run(base_values, input_values, cancel))
    return std::unexpected(plain(DiagnosticCode::E_CANCELLED));
  return {};
}

const std::vector<PointSampler::ConditionMarks> &PointSampler::conditions() const {
  return impl_->marked_conditions();
}

std::size_t PointSampler::output_count() const { return impl_->cell_count(); }

const SlotKey &PointSampler::output_key(std::size_t i) const { return impl_->cell_key(i); }

// Null for an output not reached at the last run.
const SlotResult *PointSampler::output(std::size_t i) const { return impl_->cell_result(i); }

std::optional<PointSampler::FormulaMarks> PointSampler::formula(std::size_t i) const {
  return impl_->formula_marks(i);
}

} // namespace tobrek::core::calc
