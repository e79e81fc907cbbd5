/*
 * Turns one typology of a validated catalogue, at given input values, into a workshop line.
 * calculate_line checks cancellation, finds the typology by id, vets the inputs with check_inputs,
 * evaluates the point, moves the traces and the workshop policies they used into the line, and
 * copies the catalogue findings that concern the typology. Assembler then sorts each slot's result
 * into cut pieces, glass panes, gasket lengths or accessory counts. Problems found before
 * evaluation end the call with a list of diagnostics; problems with outputs are added to the line
 * and clear ok.
 */
#include "calc/line.hpp"

#include <fmt/format.h>

namespace tobrek::core::calc {

namespace {

// The largest denominator an input may carry, 2^20; built once, on first use.
const Rational &max_input_denominator() {
  static const Rational value(std::int64_t{1} << 20);
  return value;
}

Diagnostic input_finding(DiagnosticCode code, const std::string &name) {
  return with_detail(make_diagnostic(code, "inputs." + name), "name", name);
}

// Carries value, min and max as rational text; e.g. W at 299999999 with min 300000000 and max
// 3000000000.
Diagnostic range_finding(const CompiledInput &input, const Rational &value) {
  Diagnostic d = input_finding(DiagnosticCode::E_OUT_OF_RANGE, input.name);
  d = with_detail(std::move(d), "value", numbers::rational_to_text(value));
  d = with_detail(std::move(d), "min", numbers::rational_to_text(input.min));
  return with_detail(std::move(d), "max", numbers::rational_to_text(input.max));
}

// Works in two passes. The first collects unknown names, missing inputs, fractional counts and
// out-of-range values, including denominators above 2^20. Only when it finds nothing does the
// second pass report length inputs that are not whole nanometres. So a denominator of 2^21 gives
// E_OUT_OF_RANGE, not E_SUB_NANOMETRE. The vector unknown holds every kind of finding, not only
// unknown names.
std::vector<Diagnostic> check_inputs(const CompiledTypology &typology, const Values &inputs) {
  std::vector<Diagnostic> unknown;
  for (const auto &[name, value] : inputs) {
    bool declared = false;
    for (const auto &input : typology.inputs)
      declared = declared || input.name == name;
    if (!declared)
      unknown.push_back(input_finding(DiagnosticCode::E_UNKNOWN_REFERENCE, name));
  }
  for (const auto &input : typology.inputs) {
    auto given = inputs.find(input.name);
    if (given == inputs.end()) {
      unknown.push_back(input_finding(DiagnosticCode::E_UNKNOWN_VARIABLE, input.name));
      continue;
    }
    const Rational &value = given->second;
    // A fractional count is reported as such and its range is never looked at, so 5/2 against a
    // maximum of 2 yields only E_COUNT_NOT_INTEGER.
    if (input.dim == catalog::InputDim::count && !value.is_integer())
      unknown.push_back(input_finding(DiagnosticCode::E_COUNT_NOT_INTEGER, input.name));
    else if (value < input.min || value > input.max ||
             Rational(value.denominator()) > max_input_denominator())
      unknown.push_back(range_finding(input, value));
  }
  // Returning here lets the second pass rely on every declared input being present.
  if (!unknown.empty())
    return unknown;
  for (const auto &input : typology.inputs) {
    // This find cannot miss, since any missing input already returned above.
    const Rational &value = inputs.find(input.name)->second;
    if (input.dim == catalog::InputDim::length && !value.is_integer())
      unknown.push_back(with_detail(input_finding(DiagnosticCode::E_SUB_NANOMETRE, input.name),
                                    "value", numbers::rational_to_text(value)));
  }
  return unknown;
}

// A finding outside any typology concerns them all; otherwise its path must name this index. The
// closing bracket in the prefix keeps index 1 from matching typologies[10].
bool concerns_typology(const Diagnostic &finding, std::size_t index) {
  constexpr std::string_view prefix = "typologies[";
  if (!finding.path.starts_with(prefix))
    return true;
  return finding.path.starts_with(fmt::format("typologies[{}]", index));
}

// Structure findings have no path and only two details, role and reason.
Diagnostic structure(const std::string &role, std::string_view reason) {
  return with_detail(with_detail(make_diagnostic(DiagnosticCode::E_STRUCTURE), "role", role),
                     "reason", reason);
}

constexpr std::string_view mismatch = "the result does not match its target";
constexpr std::string_view cut_incomplete = "a cut needs a quantity, ends and a convention";
constexpr std::string_view glass_incomplete = "a glass pair needs both dimensions and a quantity";

// The computed output stored under key, or null when the point has no such slot or that slot
// failed.
const PointOutput *computed(const PointResult &point, const SlotKey &key) {
  auto it = point.slots.find(key);
  return it == point.slots.end() ? nullptr : std::get_if<PointOutput>(&it->second);
}

const FinalLength *length_of(const PointOutput *output) {
  return output ? std::get_if<FinalLength>(&output->final_value) : nullptr;
}

const FinalCount *count_of(const PointOutput *output) {
  return output ? std::get_if<FinalCount>(&output->final_value) : nullptr;
}

// Walks the evaluated point once, in the key order of its slots, and appends each output to the
// matching list of the line. It keeps references, so the typology, the point and the line must
// outlive it; slots_ maps each key to its slot in the typology.
class Assembler {
public:
  Assembler(const CompiledTypology &typology, const PointResult &point, LineResult &line)
      : typology_(typology), point_(point), line_(line) {
    for (const Slot &slot : typology.slots)
      slots_.emplace(slot.key, &slot);
  }

  void run() {
    // Results whose key the typology does not list are skipped; failed slots report their
    // diagnostic, computed ones are placed.
    for (const auto &[key, result] : point_.slots) {
      auto slot = slots_.find(key);
      if (slot == slots_.end())
        continue;
      if (const auto *failed = std::get_if<SlotFailed>(&result))
        report_failure(key, failed->diagnostic);
      else if (const auto *output = std::get_if<PointOutput>(&result))
        place(*slot->second, *output);
    }
  }

private:
  // Adds role and output kind to the slot's own diagnostic, and the position for a positioned
  // glass dimension, e.g. role glazing, output_kind glass_dimension, position height.
  void report_failure(const SlotKey &key, Diagnostic d) {
    d = with_detail(std::move(d), "role", key.role);
    d = with_detail(std::move(d), "output_kind", enum_name(key.kind));
    if (key.kind == OutputKind::glass_dimension && key.position != SlotPosition::none)
      d = with_detail(std::move(d), "position", position_name(key.position));
    line_.diagnostics.push_back(std::move(d));
  }

  void place(const Slot &slot, const PointOutput &output) {
    const SlotKey &key = slot.key;
    // A rule index outside the slot's rules cannot be matched to a rule, so it is reported as a
    // mismatch.
    if (output.rule_index >= slot.rules.size()) {
      line_.diagnostics.push_back(structure(key.role, mismatch));
      return;
    }
    const CompiledRule &rule = slot.rules[output.rule_index];
    std::optional<std::uint64_t> quantity;
    // A cut's quantity comes from the slot named by quantity_key, and is only set when that slot
    // produced a count.
    if (slot.quantity_key)
      if (const FinalCount *count = count_of(computed(point_, *slot.quantity_key)))
        quantity = count->n;
    const FinalLength *length = std::get_if<FinalLength>(&output.final_value);
    const FinalCount *count = std::get_if<FinalCount>(&output.final_value);

    switch (key.kind) {
    case OutputKind::cut_length: {
      const auto *profile = std::get_if<catalog::TargetProfile>(&rule.target);
      // A cut needs a profile target and a length result. After that, a missing quantity, ends or
      // measuring convention gives the cut_incomplete finding and no piece.
      if (!profile || !length)
        return line_.diagnostics.push_back(structure(key.role, mismatch));
      if (!quantity || !rule.ends || !rule.measuring)
        return line_.diagnostics.push_back(structure(key.role, cut_incomplete));
      line_.pieces.push_back(CutPiece{key.role, profile->id,
                                      numbers::rational_to_text(output.exact), copy_length(*length),
                                      *rule.ends, *rule.measuring, *quantity});
      return;
    }
    case OutputKind::glass_dimension:
      return place_glass(key, length);
    case OutputKind::gasket_length: {
      const auto *accessory = std::get_if<catalog::TargetAccessory>(&rule.target);
      if (!accessory || !length)
        return line_.diagnostics.push_back(structure(key.role, mismatch));
      line_.length_accessories.push_back(
          LengthAccessory{key.role, accessory->id, copy_length(*length)});
      return;
    }
    // Piece counts get no list entry of their own; cuts and glass pairs read them as quantities.
    case OutputKind::piece_count:
      return;
    case OutputKind::accessory_count: {
      const auto *accessory = std::get_if<catalog::TargetAccessory>(&rule.target);
      if (!accessory || !count)
        return line_.diagnostics.push_back(structure(key.role, mismatch));
      line_.accessories.push_back(AccessoryCount{key.role, accessory->id, count->n});
      return;
    }
    }
  }

  // Only the pair whose width is this key is found; a height key finds none and returns, so each
  // pair is placed once, from its width. A pane is added only when width, height and quantity were
  // all computed.
  void place_glass(const SlotKey &key, const FinalLength *width) {
    const GlassPair *pair = nullptr;
    for (const GlassPair &candidate : typology_.glass_pairs)
      if (candidate.role == key.role && candidate.width == key) {
        pair = &candidate;
        break;
      }
    if (!pair)
      return; // the height of a pair is placed with its width
    const FinalLength *height = length_of(computed(point_, pair->height));
    const FinalCount *quantity = count_of(computed(point_, pair->quantity));
    if (width && height && quantity) {
      line_.glass.push_back(
          GlassPane{key.role, copy_length(*width), copy_length(*height), quantity->n});
      return;
    }
    // A failed height has already reported its own diagnostic through report_failure, so
    // glass_incomplete is added only for other gaps; a failed height is therefore reported once.
    auto height_result = point_.slots.find(pair->height);
    const bool height_failed = height_result != point_.slots.end() &&
                               std::holds_alternative<SlotFailed>(height_result->second);
    if (!height_failed)
      line_.diagnostics.push_back(structure(key.role, glass_incomplete));
  }

  // Copies the value and clones the rounding record through clone_rule_output.
  static FinalLength copy_length(const FinalLength &length) {
    return FinalLength{length.value, clone_rule_output(length.record)};
  }

  const CompiledTypology &typology_;
  const PointResult &point_;
  LineResult &line_;
  std::map<SlotKey, const Slot *> slots_;
};

} // namespace

// The position is appended only for glass dimensions that have one, e.g.
// glazing:glass_dimension:width.
std::string output_key_text(const SlotKey &key) {
  std::string text = fmt::format("{}:{}", key.role, enum_name(key.kind));
  if (key.kind == OutputKind::glass_dimension && key.position != SlotPosition::none)
    text += fmt::format(":{}", position_name(key.position));
  return text;
}

ComputedOutput clone_rule_output(const ComputedOutput &output) { return output; }

std::expected<LineResult, std::vector<Diagnostic>>
calculate_line(const ValidatedSystem &system, std::string_view typology_id, const Values &inputs,
               const WorkshopPolicies &workshop, const CancelFlag &cancel) {
  // Cancellation is checked first, so a cancelled call with an unknown typology reports only
  // E_CANCELLED.
  if (is_cancelled(cancel))
    return std::unexpected(std::vector<Diagnostic>{make_diagnostic(DiagnosticCode::E_CANCELLED)});

  // index equal to the count means the id was not found; the index found also selects the
  // catalogue findings further down.
  std::size_t index = system.typologies.size();
  for (std::size_t i = 0; i < system.typologies.size(); ++i)
    if (system.typologies[i].id == typology_id) {
      index = i;
      break;
    }
  if (index == system.typologies.size())
    return std::unexpected(std::vector<Diagnostic>{with_detail(
        make_diagnostic(DiagnosticCode::E_UNKNOWN_REFERENCE), "typology", typology_id)});
  const CompiledTypology &typology = system.typologies[index];

  // Input problems end the call before any evaluation.
  if (auto problems = check_inputs(typology, inputs); !problems.empty())
    return std::unexpected(std::move(problems));

  auto point = evaluate_point(typology, system.named_values, inputs, workshop, cancel);
  if (!point)
    return std::unexpected(std::vector<Diagnostic>{std::move(point.error())});

  LineResult line;
  std::vector<WorkshopPolicyUsed> policies;
  // The point result is ours: its traces move into the line.
  for (auto &[key, trace] : point->traces) {
    policies.insert(policies.end(), trace.workshop_policies_used.begin(),
                    trace.workshop_policies_used.end());
    line.traces.emplace(output_key_text(key), std::move(trace));
  }
  line.identity = build_line_identity(system, typology_id, inputs, policies);

  // Only warnings and acknowledged errors are copied, and only those that name no typology or name
  // this one.
  for (const Diagnostic &finding : system.findings.diagnostics) {
    const bool kept = core::is_warning(finding.code) || finding.details.contains("acknowledged");
    if (kept && concerns_typology(finding, index))
      line.findings.push_back(finding);
  }

  // ok reflects the slot failures and assembly problems only, not the copied catalogue findings.
  Assembler(typology, *point, line).run();
  line.ok = line.diagnostics.empty();
  return line;
}

} // namespace tobrek::core::calc
