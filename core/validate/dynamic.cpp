/*
 * Runs each typology whose model pairs with it at sample points across its input ranges, in the
 * way a calculation would evaluate it, and turns what fails there into findings. check_dynamic
 * walks the models and reports pairings and compilations that fail. For each remaining typology it
 * runs a TypologyCheck. run first expands output names into the formulas behind them, so that
 * sampling sees the real inputs. For each point it records which condition sites were true or
 * false and turns slot failures into findings. After the last point it grades each site, then
 * warns about slots whose gap check was not proven. emit keeps one finding per FindingKey, so a
 * fault seen at many points is reported once, at the first point where it occurred.
 */
#include "validate/dynamic.hpp"

#include <map>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "calc/rounding.hpp"
#include "calc/sampler.hpp"
#include "validate/acknowledgements.hpp"
#include "validate/analysis.hpp"
#include "validate/binding_hash.hpp"

namespace tobrek::core::validate {

namespace {

using rules::NodeKind;
using rules::TypedFormula;

// Limits of the expansion of result references, per expression.
constexpr std::size_t max_expanded_nodes = 128;
// A slot whose only formula is its own name would replace node i with itself without growing the
// table, so only this count stops the loop, after 512 rounds; the node cap handles replacements
// that grow.
constexpr std::size_t max_replacements = 512;

std::string typology_path(std::size_t t) { return fmt::format("typologies[{}]", t); }

// The index of the role with that id in the typology's role list; an unknown role falls back to
// the typology's own path, so the finding still has a location.
std::string role_path(std::size_t t, const catalog::Typology &typology, std::string_view role) {
  for (std::size_t i = 0; i < typology.roles.size(); ++i) {
    if (typology.roles[i].id == role) {
      return fmt::format("typologies[{}].roles[{}]", t, i);
    }
  }
  return typology_path(t);
}

// Adds position only for keys that have one, so outputs without a position carry no empty position
// detail.
Diagnostic with_slot_details(Diagnostic d, const SlotKey &key) {
  d = with_detail(std::move(d), "role", key.role);
  d = with_detail(std::move(d), "output_kind", enum_name(key.kind));
  if (key.position != SlotPosition::none) {
    d = with_detail(std::move(d), "position", calc::position_name(key.position));
  }
  return d;
}

// A missing detail reads as "", so an absent detail and an empty one compare equal in FindingKey
// and in the code checks below.
std::string detail_or_empty(const Diagnostic &d, std::string_view key) {
  auto it = d.details.find(std::string(key));
  return it == d.details.end() ? std::string() : it->second;
}

// What makes two findings of one typology the same report.
using FindingKey =
    std::tuple<std::string, std::string_view,
               std::optional<std::pair<std::uint32_t, std::uint32_t>>, std::string, std::string>;

// The point text, rule and other details are left out of the key, so the same fault seen at
// W=300mm and again at W=500mm keeps only the first finding; incomplete glass carries no
// output_kind or position, so its height and width failures share one key.
FindingKey finding_key(const Diagnostic &d) {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> span;
  if (d.span) {
    span = std::pair(d.span->start, d.span->end);
  }
  return {d.path, code_name(d.code), span, detail_or_empty(d, "output_kind"),
          detail_or_empty(d, "position")};
}

// A slot's formula may stand in for its name when it is the slot's only
// rule and is plain arithmetic (nothing that could switch).
const TypedFormula *replacement_for(const CompiledTypology &typology, std::string_view name,
                                    bool &named) {
  // named separates a name that belongs to no slot (the caller leaves it alone) from a slot name
  // that cannot be replaced (nullptr with named set, and the caller gives up); only the first slot
  // with that name is looked at.
  named = false;
  for (const Slot &slot : typology.slots) {
    if (!slot.name || *slot.name != name) {
      continue;
    }
    named = true;
    // With no rules, or with several rules, the value depends on which rule applies, so no single
    // formula can stand for the name.
    if (slot.rules.size() != 1) {
      return nullptr;
    }
    for (const rules::FormulaNode &node : slot.rules[0].formula.nodes) {
      if (node.kind != NodeKind::Literal && node.kind != NodeKind::Variable &&
          node.kind != NodeKind::Neg && node.kind != NodeKind::Arithmetic) {
        return nullptr;
      }
    }
    // Points into the compiled typology, so the pointer is only valid while that typology lives.
    return &slot.rules[0].formula;
  }
  return nullptr;
}

// Expands one expression in place; false (and the expression untouched)
// when it gives up.
bool expand_expression(TypedFormula &expr, const CompiledTypology &typology) {
  // Works on a copy, so that an early return leaves expr exactly as it was.
  TypedFormula work = expr;
  std::size_t replacements = 0;
  // The size is read again on every pass because replacements append nodes, and i does not advance
  // after a replacement.
  for (std::size_t i = 0; i < work.nodes.size();) {
    if (work.nodes[i].kind != NodeKind::Variable) {
      ++i;
      continue;
    }
    bool named = false;
    const TypedFormula *with = replacement_for(typology, work.nodes[i].name, named);
    if (!named) {
      ++i;
      continue;
    }
    // The replacement's root takes the place of node i and the rest is appended, so a 5-node
    // expression with a 3-node replacement grows to 5 + 3 - 1 = 7 nodes, checked against the cap
    // before anything is appended.
    if (with == nullptr || with->nodes.empty() || ++replacements > max_replacements ||
        work.nodes.size() + with->nodes.size() - 1 > max_expanded_nodes) {
      return false;
    }
    // Node j of the replacement lands at `base + j - 1`, its root at i.
    const auto base = static_cast<std::uint32_t>(work.nodes.size());
    // Child indices in the replacement refer to its own table. With base 5, its children 1 and 2
    // land at 5 and 6, and child 0 lands at i.
    auto place = [&](std::uint32_t j) -> std::uint32_t {
      return j == 0 ? static_cast<std::uint32_t>(i) : base + j - 1;
    };
    auto moved = [&](rules::FormulaNode node) {
      for (std::uint32_t &c : node.children) {
        c = place(c);
      }
      return node;
    };
    // Non-root nodes are appended in their own order, so each lands exactly where place() sends
    // it; nodes below base keep their indices, which keeps findings aligned with the original
    // formula.
    for (std::size_t j = 1; j < with->nodes.size(); ++j) {
      work.nodes.push_back(moved(with->nodes[j]));
    }
    work.nodes[i] = moved(with->nodes[0]);
    // Node i is looked at again: the replacement's root may itself be a name.
  }
  expr = std::move(work);
  return true;
}

// The slots a typology's checks report on: every declared output, then the
// output of every rule, with the rules that compute it.
struct CheckedSlot {
  SlotKey key;
  std::vector<std::size_t> rules;
};

// Declared outputs come first, in role order and without rules; then each rule index is attached
// to its slot's entry, and a rule whose key no output declares gets a new entry. The linear find
// keeps the first entry for duplicate keys.
std::vector<CheckedSlot> slot_list(const catalog::Typology &typology) {
  std::vector<CheckedSlot> slots;
  auto find = [&](const SlotKey &key) -> CheckedSlot * {
    for (CheckedSlot &s : slots) {
      if (s.key == key) {
        return &s;
      }
    }
    return nullptr;
  };
  for (const catalog::Role &role : typology.roles) {
    for (const catalog::RoleOutput &output : role.outputs) {
      SlotKey key{role.id, output.kind, calc::slot_position(output.position)};
      if (find(key) == nullptr) {
        slots.push_back({std::move(key), {}});
      }
    }
  }
  for (std::size_t l = 0; l < typology.rules.size(); ++l) {
    SlotKey key = calc::rule_slot_key(typology.rules[l]);
    if (CheckedSlot *s = find(key)) {
      s->rules.push_back(l);
    } else {
      slots.push_back({std::move(key), {l}});
    }
  }
  return slots;
}

// Rounds the three length kinds half-even to a millionth of a millimetre during validation. If the
// increment cannot be parsed, no policy is set for any kind.
calc::WorkshopPolicies validation_rounding() {
  calc::WorkshopPolicies policies;
  auto increment = calc::parse_increment("0.000001mm");
  if (!increment) {
    return policies;
  }
  for (catalog::OutputKind kind :
       {catalog::OutputKind::cut_length, catalog::OutputKind::glass_dimension,
        catalog::OutputKind::gasket_length}) {
    policies.emplace(
        kind, calc::WorkshopPolicy{"validation", *increment, numbers::RoundingMode::half_even});
  }
  return policies;
}

struct RuleRecord {
  // Sticky over all points: set once the rule's condition had no evaluation at some point.
  bool condition_unknown = false;
  // Sticky as well: set when the condition was unknown, or when it held but the formula was not
  // evaluated (for example, because another rule took the slot). Formula sites of such a rule are
  // never verified.
  bool failed_when_applied = false;
};

// Everything one typology's checks keep while they run.
class TypologyCheck {
public:
  // t must index both system.typologies and context.models; check_dynamic checks this before
  // constructing. All references must outlive the check.
  TypologyCheck(const ValidationContext &context, const catalog::System &system, std::size_t t,
                const CompiledTypology &compiled)
      : context_(context), system_(system), t_(t), typology_(system.typologies[t]),
        model_(context.models[t]), compiled_(compiled) {}

  std::expected<std::vector<Diagnostic>, Diagnostic> run(const ConstantTable &values,
                                                         const CancelFlag &cancel);

private:
  // Only the first finding with a given key is kept; later duplicates are dropped silently.
  void emit(Diagnostic d) {
    if (keys_.insert(finding_key(d)).second) {
      findings_.push_back(std::move(d));
    }
  }
  // The text of the current point, written when first needed.
  const std::string &point_text();
  void record_point(const calc::PointSampler &sampler);
  void failed_slots(const calc::PointSampler &sampler);
  void relocate(Diagnostic d, const SlotKey &key, const std::string &text);
  bool verified(std::size_t r, const ConditionSite &site) const;
  void gap_check_warnings();

  const ValidationContext &context_;
  const catalog::System &system_;
  std::size_t t_;
  const catalog::Typology &typology_;
  const TypologyModel &model_;
  const CompiledTypology &compiled_;

  // Built by slot_list; gap_check_warnings goes through it once all points are done.
  std::vector<CheckedSlot> slots_;
  // Slots that showed a gap or an overlap at some point; the gap-check warning is not given for
  // them.
  std::set<SlotKey> marked_;
  // Per model rule, its sites in the order of condition_sites; witnesses_ runs parallel to this,
  // with one entry per site.
  std::vector<std::vector<ConditionSite>> sites_;
  std::vector<std::vector<Witnesses>> witnesses_;
  std::vector<RuleRecord> records_;
  // Rule id -> index (the first rule of an id), and per-point scratch.
  std::map<std::string, std::size_t, std::less<>> rule_by_id_;
  // Per slot of the plan and rule of the slot, the model rule of its id.
  std::vector<std::vector<std::size_t>> model_rule_of_;
  // Per model rule, the marks of the current point only; record_point refills both tables at every
  // point.
  std::vector<const calc::PointSampler::ConditionMarks *> condition_at_;
  std::vector<std::optional<calc::PointSampler::FormulaMarks>> formula_at_;
  const SamplePoint *point_ = nullptr;
  std::optional<std::string> point_text_;
  SampleSet samples_;
  std::vector<Diagnostic> findings_;
  std::set<FindingKey> keys_;
};

// Index in the catalogue's rule list, not in the model's; the first rule with that id wins.
std::optional<std::size_t> rule_index(const catalog::Typology &typology, std::string_view id) {
  for (std::size_t r = 0; r < typology.rules.size(); ++r) {
    if (typology.rules[r].id == id) {
      return r;
    }
  }
  return std::nullopt;
}

std::expected<std::vector<Diagnostic>, Diagnostic> TypologyCheck::run(const ConstantTable &values,
                                                                      const CancelFlag &cancel) {
  // try_emplace keeps the first input of a name if a name repeats.
  RangeTable ranges;
  for (const CompiledInput &input : model_.inputs) {
    ranges.try_emplace(input.name, InputRange{input.min, input.max});
  }

  // Shared by every rule: one expression that could not be expanded puts the whole typology on the
  // fallback.
  bool gave_up = false;
  std::vector<RuleExpressions> expanded;
  expanded.reserve(model_.rules.size());
  for (const ModelRule &rule : model_.rules) {
    // The expanded copies serve only for sampling. Sites and witnesses come from the original
    // rule, which works because expansion keeps the original node indices.
    expanded.push_back(expand_result_references(rule, compiled_, gave_up));
    sites_.push_back(condition_sites(rule));
    witnesses_.emplace_back(sites_.back().size());
  }
  records_.resize(model_.rules.size());
  for (std::size_t r = 0; r < model_.rules.size(); ++r) {
    rule_by_id_.try_emplace(model_.rules[r].id, r);
  }
  slots_ = slot_list(typology_);

  samples_ = sample_points(model_.inputs, expanded, ranges, values);
  // If expansion gave up, the samples are treated as a fallback, so verified() proves nothing for
  // this typology.
  samples_.fallback = samples_.fallback || gave_up;
  if (samples_.fallback) {
    // Not subject to the finding keys.
    findings_.push_back(
        with_detail(make_diagnostic(DiagnosticCode::W_SAMPLING_FALLBACK, typology_path(t_)),
                    "points", std::to_string(samples_.points.size())));
  }

  const calc::WorkshopPolicies workshop = validation_rounding();
  // Maps each compiled (slot, rule) pair to its model rule by id, because the sampler reports
  // marks by compiled indices.
  for (const Slot &slot : compiled_.slots) {
    std::vector<std::size_t> of_slot;
    for (const calc::CompiledRule &rule : slot.rules) {
      auto it = rule_by_id_.find(rule.id);
      of_slot.push_back(it == rule_by_id_.end() ? model_.rules.size() : it->second);
    }
    model_rule_of_.push_back(std::move(of_slot));
  }
  calc::PointSampler sampler(compiled_, workshop);
  for (const SamplePoint &point : samples_.points) {
    // Checked before each point, so a flag that is already set returns E_CANCELLED before any
    // evaluation.
    if (is_cancelled(cancel)) {
      return std::unexpected(make_diagnostic(DiagnosticCode::E_CANCELLED));
    }
    // A failure of evaluation itself aborts the whole check, and the findings gathered so far are
    // discarded.
    auto ran = sampler.run(values, point, cancel);
    if (!ran) {
      return std::unexpected(std::move(ran.error()));
    }
    // Set before record_point and failed_slots, which share the lazily written text of this point.
    point_ = &point;
    point_text_.reset();
    record_point(sampler);
    failed_slots(sampler);
  }

  // Grading waits until the last point, because a site's witnesses and the sticky rule records are
  // complete only then.
  for (std::size_t r = 0; r < model_.rules.size(); ++r) {
    std::vector<SiteOutcome> outcomes;
    for (std::size_t s = 0; s < sites_[r].size(); ++s) {
      outcomes.push_back({sites_[r][s], witnesses_[r][s], verified(r, sites_[r][s])});
    }
    check_rule_sites(context_, system_, t_, r, outcomes,
                     [this](Diagnostic d) { emit(std::move(d)); });
  }
  // Runs last, because marked_ must hold the gaps and overlaps of every point.
  gap_check_warnings();
  return std::move(findings_);
}

// Written at most once per point, and only for points that give a witness or a finding.
const std::string &TypologyCheck::point_text() {
  if (!point_text_) {
    point_text_ = describe_point(model_.inputs, *point_);
  }
  return *point_text_;
}

void TypologyCheck::record_point(const calc::PointSampler &sampler) {
  // Per rule, its condition and its formula as evaluated at this point.
  condition_at_.assign(model_.rules.size(), nullptr);
  formula_at_.assign(model_.rules.size(), std::nullopt);
  // When a model rule is reached from several compiled positions, the first condition marks seen
  // win.
  for (const calc::PointSampler::ConditionMarks &c : sampler.conditions()) {
    const std::size_t r = model_rule_of_[c.slot][c.rule];
    if (r < model_.rules.size() && !condition_at_[r]) {
      condition_at_[r] = &c;
    }
  }
  for (std::size_t i = 0; i < sampler.output_count(); ++i) {
    if (auto marks = sampler.formula(i)) {
      const std::size_t r = model_rule_of_[marks->slot][marks->rule];
      if (r < model_.rules.size() && !formula_at_[r]) {
        formula_at_[r] = marks;
      }
    }
  }
  // For sites in the given half (condition or formula) whose node was evaluated at this point: a
  // zero mark witnesses false and any other mark witnesses true. Only the first point of each kind
  // is kept.
  auto witness = [&](std::size_t r, bool in_formula, const std::vector<rules::NodeMark> &nodes) {
    for (std::size_t s = 0; s < sites_[r].size(); ++s) {
      const ConditionSite &site = sites_[r][s];
      if (site.in_formula != in_formula || site.node >= nodes.size() ||
          nodes[site.node] == rules::NodeMark::not_evaluated) {
        continue;
      }
      Witnesses &w = witnesses_[r][s];
      std::optional<std::string> &slot =
          nodes[site.node] == rules::NodeMark::zero ? w.first_false : w.first_true;
      if (!slot) {
        slot = point_text();
      }
    }
  };
  for (std::size_t r = 0; r < model_.rules.size(); ++r) {
    bool holds = true;
    bool unknown = false;
    // A rule without a condition counts as holding at every point.
    if (model_.rules[r].condition) {
      unknown = condition_at_[r] == nullptr;
      holds = !unknown && condition_at_[r]->holds;
      if (!unknown) {
        witness(r, false, *condition_at_[r]->nodes);
      }
    }
    const bool evaluated = formula_at_[r].has_value();
    if (evaluated) {
      witness(r, true, *formula_at_[r]->nodes);
    }
    RuleRecord &record = records_[r];
    record.condition_unknown = record.condition_unknown || unknown;
    // For example, a rule with no condition whose formula was skipped because another rule also
    // applied gets failed_when_applied set here.
    record.failed_when_applied = record.failed_when_applied || unknown || (holds && !evaluated);
  }
}

void TypologyCheck::failed_slots(const calc::PointSampler &sampler) {
  for (std::size_t i = 0; i < sampler.output_count(); ++i) {
    const calc::SlotResult *slot_result = sampler.output(i);
    // Outputs without a result, or with a result that is not a failure, give nothing.
    const auto *failed = slot_result ? std::get_if<calc::SlotFailed>(slot_result) : nullptr;
    if (failed == nullptr) {
      continue;
    }
    const SlotKey &key = sampler.output_key(i);
    const std::string &text = point_text();
    Diagnostic d = failed->diagnostic;
    // A quantity that failed because its own slot had a gap is reported as a missing quantity
    // rule, naming the rule that needed it.
    if (d.code == DiagnosticCode::E_DEPENDENCY_FAILED &&
        detail_or_empty(d, "needs") == "quantity" &&
        detail_or_empty(d, "cause") == code_name(DiagnosticCode::E_RULE_GAP)) {
      d = with_detail(make_diagnostic(DiagnosticCode::E_MISSING_QUANTITY_RULE), "rule",
                      detail_or_empty(d, "rule"));
    }
    switch (d.code) {
    case DiagnosticCode::E_RULE_GAP:
      // Marked, so that gap_check_warnings does not also warn about this slot.
      marked_.insert(key);
      emit(slot_finding(t_, typology_, key, text, DiagnosticCode::E_RULE_GAP));
      break;
    case DiagnosticCode::E_RULE_OVERLAP_AT_POINT:
      marked_.insert(key);
      emit(with_detail(slot_finding(t_, typology_, key, text, d.code), "rules",
                       detail_or_empty(d, "rules")));
      break;
    // A reachable bound becomes a warning; only these four details are carried over, and only when
    // present.
    case DiagnosticCode::E_OUT_OF_BOUNDS: {
      Diagnostic w = slot_finding(t_, typology_, key, text, DiagnosticCode::W_BOUND_REACHABLE);
      for (std::string_view detail : {"rule", "which", "bound", "limit"}) {
        if (auto it = d.details.find(std::string(detail)); it != d.details.end()) {
          w = with_detail(std::move(w), detail, it->second);
        }
      }
      emit(std::move(w));
      break;
    }
    // Placed at the role with no slot details, so the height and width failures of one glass share
    // a finding key and are reported once.
    case DiagnosticCode::E_INCOMPLETE_GLASS:
      emit(with_detail(with_detail(make_diagnostic(DiagnosticCode::E_INCOMPLETE_GLASS,
                                                   role_path(t_, typology_, key.role)),
                                   "role", key.role),
                       "point", text));
      break;
    // Other dependency failures are not reported from this slot.
    case DiagnosticCode::E_DEPENDENCY_FAILED:
      if (detail_or_empty(d, "cause") == "absent") {
        relocate(std::move(d), key, text);
      }
      break;
    default:
      relocate(std::move(d), key, text);
      break;
    }
  }
}

// Moves a diagnostic from the output to the rule it names, when that rule exists in the catalogue;
// otherwise it goes to the role of the slot.
void TypologyCheck::relocate(Diagnostic d, const SlotKey &key, const std::string &text) {
  std::optional<std::string> field;
  // The field detail becomes part of the path and is removed from the details.
  if (auto it = d.details.find("field"); it != d.details.end()) {
    field = it->second;
    d.details.erase(it);
  }
  std::optional<std::size_t> r;
  if (auto it = d.details.find("rule"); it != d.details.end()) {
    r = rule_index(typology_, it->second);
  }
  if (r && d.code == DiagnosticCode::E_MISSING_QUANTITY_RULE) {
    d.path = fmt::format("typologies[{}].rules[{}]", t_, *r);
    d = with_detail(with_detail(std::move(d), "role", key.role), "point", text);
  } else if (r) {
    // Without a field the formula is blamed, giving, for example, "typologies[0].rules[0].formula"
    // for a division by zero at W=500mm.
    d.path = fmt::format("typologies[{}].rules[{}].{}", t_, *r, field.value_or("formula"));
    d = with_detail(std::move(d), "point", text);
  } else {
    d.path = role_path(t_, typology_, key.role);
    d = with_detail(with_slot_details(std::move(d), key), "point", text);
  }
  emit(std::move(d));
}

// A site's witnesses are taken as complete when every node of its context is decided by the
// analysis without a length equality (test1), or when every name in it is an exhaustively sampled
// input or a name that is neither an input nor a slot (test2).
bool TypologyCheck::verified(std::size_t r, const ConditionSite &site) const {
  if (samples_.fallback || r >= samples_.rule_findings.size()) {
    return false;
  }
  const ModelRule &rule = model_.rules[r];
  const RuleFindings &found = samples_.rule_findings[r];
  // A formula site needs a rule that never failed where it applied; a condition site needs a
  // condition that was never unknown.
  if (site.in_formula ? records_[r].failed_when_applied : records_[r].condition_unknown) {
    return false;
  }
  if (!site.in_formula && !found.condition) {
    return false;
  }
  const TypedFormula &expr = site.in_formula ? rule.formula : *rule.condition;
  const std::vector<NodeFinding> &expr_findings =
      site.in_formula ? found.formula : *found.condition;

  // The context: the site's sub-expression, the conditions of the `if`s
  // around it and, for a site in the formula, the rule's whole condition.
  std::vector<std::uint32_t> own;
  collect_subtree(expr, site.node, own);
  // Adds the test of each enclosing if, because those tests decide whether the site is reached at
  // all.
  for (const auto &[p, branch] : enclosing_branches(expr, site.node)) {
    if (!expr.nodes[p].children.empty()) {
      collect_subtree(expr, expr.nodes[p].children[0], own);
    }
  }
  std::vector<std::uint32_t> from_condition;
  if (site.in_formula && rule.condition) {
    collect_subtree(*rule.condition, 0, from_condition);
  }

  // Nodes beyond either table are skipped rather than refused.
  auto settled = [](const TypedFormula &e, const std::vector<NodeFinding> *f,
                    const std::vector<std::uint32_t> &nodes) {
    for (std::uint32_t n : nodes) {
      if (f == nullptr || n >= f->size() || n >= e.nodes.size()) {
        continue;
      }
      const NodeFinding &finding = (*f)[n];
      if (finding.node_class == NodeClass::undecided || finding.length_equality) {
        return false;
      }
    }
    return true;
  };
  const std::vector<NodeFinding> *condition_findings =
      found.condition ? &*found.condition : nullptr;
  const bool test1 =
      settled(expr, &expr_findings, own) &&
      (from_condition.empty() || settled(*rule.condition, condition_findings, from_condition));

  // A slot name means the value came from an output the analysis did not see through, so no
  // sampling of the inputs settles it.
  auto plain_names = [&](const TypedFormula &e, const std::vector<std::uint32_t> &nodes) {
    for (std::uint32_t n : nodes) {
      if (n >= e.nodes.size() || e.nodes[n].kind != NodeKind::Variable) {
        continue;
      }
      const std::string &name = e.nodes[n].name;
      bool is_input = false;
      for (const CompiledInput &input : model_.inputs) {
        is_input = is_input || input.name == name;
      }
      if (is_input) {
        if (!samples_.exhaustive_inputs.contains(name)) {
          return false;
        }
        continue;
      }
      for (const Slot &slot : compiled_.slots) {
        if (slot.name && *slot.name == name) {
          return false;
        }
      }
    }
    return true;
  };
  const bool test2 = plain_names(expr, own) &&
                     (from_condition.empty() || plain_names(*rule.condition, from_condition));
  return test1 || test2;
}

// A slot with no gap seen at any point is still unproven when the condition of one of its rules
// has an undecided node; slots already marked have a finding and are skipped.
void TypologyCheck::gap_check_warnings() {
  for (const CheckedSlot &slot : slots_) {
    if (marked_.contains(slot.key)) {
      continue;
    }
    bool undecided = false;
    for (std::size_t l : slot.rules) {
      if (l >= samples_.rule_findings.size() || !samples_.rule_findings[l].condition) {
        continue;
      }
      for (const NodeFinding &f : *samples_.rule_findings[l].condition) {
        undecided = undecided || f.node_class == NodeClass::undecided;
      }
    }
    if (undecided) {
      emit(with_slot_details(make_diagnostic(DiagnosticCode::W_GAP_CHECK_UNVERIFIED,
                                             role_path(t_, typology_, slot.key.role)),
                             slot.key));
    }
  }
}

} // namespace

// The condition's root comes first, as site 0; an if whose test index lies outside its table gives
// no site.
std::vector<ConditionSite> condition_sites(const ModelRule &rule) {
  std::vector<ConditionSite> sites;
  auto if_sites = [&](const TypedFormula &expr, bool in_formula) {
    for (const rules::FormulaNode &node : expr.nodes) {
      if (node.kind == NodeKind::If && !node.children.empty() &&
          node.children[0] < expr.nodes.size()) {
        sites.push_back({node.children[0], expr.nodes[node.children[0]].span, in_formula});
      }
    }
  };
  if (rule.condition && !rule.condition->nodes.empty()) {
    sites.push_back({0, rule.condition->nodes[0].span, false});
    if_sites(*rule.condition, false);
  }
  if_sites(rule.formula, true);
  return sites;
}

// gave_up is only ever set, never cleared, so run can collect it over every rule.
RuleExpressions expand_result_references(const ModelRule &rule, const CompiledTypology &typology,
                                         bool &gave_up) {
  RuleExpressions out{rule.formula, rule.condition};
  if (!expand_expression(out.formula, typology)) {
    gave_up = true;
  }
  if (out.condition && !expand_expression(*out.condition, typology)) {
    gave_up = true;
  }
  return out;
}

std::string describe_point(const std::vector<CompiledInput> &inputs, const SamplePoint &point) {
  // Points hold nanometres, so lengths are divided by this to be written in millimetres.
  static const Rational per_mm(numbers::nm_per_mm);
  std::string out;
  // Entries follow the point's own iteration order.
  for (const auto &[name, value] : point) {
    if (!out.empty()) {
      out += ',';
    }
    out += name;
    out += '=';
    bool count = false;
    // A name that is not among the inputs is written as a length.
    for (const CompiledInput &input : inputs) {
      if (input.name == name) {
        count = input.dim == catalog::InputDim::count;
        break;
      }
    }
    if (count) {
      out += numbers::rational_to_text(value);
      continue;
    }
    // For example, 800500000nm gives 800.5mm, and one third of 1000000nm cannot be written as an
    // exact decimal, so it is written as 1000000/3nm.
    std::string decimal = numbers::exact_decimal_text(value / per_mm);
    // An expansion cut short ends with the ellipsis: fall back to nanometres.
    if (decimal.ends_with("\u2026")) {
      out += numbers::rational_to_text(value);
      out += "nm";
    } else {
      out += decimal;
      out += "mm";
    }
  }
  return out;
}

Diagnostic slot_finding(std::size_t t, const catalog::Typology &typology, const SlotKey &key,
                        std::string_view point, DiagnosticCode code) {
  return with_detail(
      with_slot_details(make_diagnostic(code, role_path(t, typology, key.role)), key), "point",
      point);
}

std::expected<std::vector<Diagnostic>, Diagnostic> check_dynamic(const ValidationContext &context,
                                                                 const catalog::System &system,
                                                                 const CancelFlag &cancel) {
  // Compiles every typology and hands the results to the overload below.
  return check_dynamic(context, system, calc::compile_typologies(system, context.models), cancel);
}

std::expected<std::vector<Diagnostic>, Diagnostic>
check_dynamic(const ValidationContext &context, const catalog::System &system,
              const std::vector<calc::TypologyCompilation> &compilations,
              const CancelFlag &cancel) {
  // Computed once and shared by every typology.
  const ConstantTable values = named_values(context);
  std::vector<Diagnostic> result;
  for (std::size_t t = 0; t < context.models.size(); ++t) {
    const TypologyModel &model = context.models[t];
    if (t >= system.typologies.size() || t >= compilations.size() ||
        system.typologies[t].id != model.id ||
        model.rules.size() != system.typologies[t].rules.size()) {
      // A model that does not pair with its typology would leave it
      // unchecked; say so rather than pass it.
      result.push_back(with_detail(make_diagnostic(DiagnosticCode::E_STRUCTURE, typology_path(t)),
                                   "typology", model.id));
      continue;
    }
    const calc::TypologyCompilation &compilation = compilations[t];
    // Without a compilation result, the compilation's own graph findings are reported instead.
    if (!compilation.compiled) {
      result.insert(result.end(), compilation.graph_findings.begin(),
                    compilation.graph_findings.end());
      continue;
    }
    if (!*compilation.compiled) {
      result.push_back(compilation.compiled->error());
      continue;
    }
    // An error from one typology discards the findings of every typology, including those already
    // collected.
    auto found = TypologyCheck(context, system, t, **compilation.compiled).run(values, cancel);
    if (!found) {
      return std::unexpected(std::move(found.error()));
    }
    for (Diagnostic &d : *found) {
      result.push_back(std::move(d));
    }
  }
  // Findings are gathered typology by typology, so they are sorted once at the end.
  sort_diagnostics(result);
  return result;
}

} // namespace tobrek::core::validate
