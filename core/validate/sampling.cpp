/*
 * Builds the input points at which the dynamic checks evaluate a typology. sample_points first
 * analyses each rule's formula and condition against a context of constants and input ranges. It
 * then asks candidate_values for each input's sorted candidates, looking up that input's
 * breakpoints in the same context. With at most max_grid_inputs inputs and a candidate product
 * within max_grid_points, grid forms the full product; otherwise one_at_a_time varies one input at
 * a time around a base point.
 */
#include "validate/sampling.hpp"

namespace tobrek::core::validate {

namespace {

using numbers::BigInt;
using numbers::rational_ceil;
using numbers::rational_floor;

const Rational two(2);

// A count range with at most max_exhaustive_count whole values is returned whole and marked
// exhaustive. An inverted range gives n <= 0, so it also counts as exhaustive and yields nothing.
// Otherwise the list holds the ends, the whole middle, and the floor and ceil of each breakpoint:
// 0..20 with breakpoint 5/2 gives {0,2,3,10,20}.
std::vector<Rational> count_candidates(const InputRange &range,
                                       const std::set<Rational> &breakpoints, bool &exhaustive) {
  const BigInt lo = numbers::whole_part(range.lo);
  const BigInt hi = numbers::whole_part(range.hi);
  const BigInt n = hi - lo + BigInt(1);
  std::vector<Rational> out;
  if (n <= BigInt(max_exhaustive_count)) {
    exhaustive = true;
    for (BigInt v = lo; v <= hi; v = numbers::bigint_increment(v)) {
      out.emplace_back(v);
    }
    return out;
  }
  exhaustive = false;
  std::set<Rational> s = {Rational(lo), Rational(hi),
                          Rational(numbers::whole_part(Rational(lo + hi) / two))};
  for (const Rational &b : breakpoints) {
    s.insert(rational_floor(b));
    s.insert(rational_ceil(b));
  }
  std::vector<Rational> before(s.begin(), s.end());
  // Gaps are read from the snapshot, so only one layer of midpoints is added. In the example
  // above, gaps of 2, 7 and 10 add 1, 6 and 15; a gap of 1 adds nothing.
  for (std::size_t i = 0; i + 1 < before.size(); ++i) {
    const Rational gap = before[i + 1] - before[i];
    if (gap >= two) {
      s.insert(before[i] + rational_floor(gap / two));
    }
  }
  return {s.begin(), s.end()};
}

// Lengths take exact midpoints, with one midpoint per neighbouring pair: 400..2400mm with
// breakpoint 1200mm gives {400,1200,1400,2400} plus 800, 1300 and 1900.
std::vector<Rational> length_candidates(const InputRange &range,
                                        const std::set<Rational> &breakpoints) {
  std::set<Rational> s = breakpoints;
  s.insert(range.lo);
  s.insert(range.hi);
  s.insert((range.lo + range.hi) / two);
  std::vector<Rational> before(s.begin(), s.end());
  for (std::size_t i = 0; i + 1 < before.size(); ++i) {
    s.insert((before[i] + before[i + 1]) / two);
  }
  return {s.begin(), s.end()};
}

// The cartesian product is seeded with one empty point, and earlier inputs vary slowest. Zero
// inputs leave that single empty point, and an input with no candidates empties the result;
// candidates[i] must belong to inputs[i].
std::vector<SamplePoint> grid(const std::vector<CompiledInput> &inputs,
                              const std::vector<std::vector<Rational>> &candidates) {
  std::vector<SamplePoint> points(1);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::vector<SamplePoint> next;
    next.reserve(points.size() * candidates[i].size());
    for (const SamplePoint &p : points) {
      for (const Rational &v : candidates[i]) {
        SamplePoint q = p;
        q.insert_or_assign(inputs[i].name, v);
        next.push_back(std::move(q));
      }
    }
    points = std::move(next);
  }
  return points;
}

std::vector<SamplePoint> one_at_a_time(const std::vector<CompiledInput> &inputs,
                                       const RangeTable &range_map,
                                       const std::vector<std::vector<Rational>> &candidates) {
  // The base takes each range's middle from its bounds, not from its candidates, rounded down for
  // counts, so the base need not be a candidate.
  SamplePoint base;
  for (const CompiledInput &input : inputs) {
    // Every input has an entry here, because sample_points fills the range table for each input
    // before calling.
    const InputRange &r = range_map.find(input.name)->second;
    Rational middle = (r.lo + r.hi) / two;
    if (input.dim == catalog::InputDim::count) {
      middle = rational_floor(middle);
    }
    base.insert_or_assign(input.name, std::move(middle));
  }
  const std::size_t m = inputs.size();
  // Each input may add up to budget points: 820 inputs give 4096 / 820 = 4.
  const std::size_t budget = m == 0 ? 0 : static_cast<std::size_t>(max_grid_points) / m;
  // The set drops points equal to the base or to each other and returns them sorted.
  std::set<SamplePoint> points = {base};
  for (std::size_t i = 0; i < m; ++i) {
    const std::vector<Rational> &values = candidates[i];
    const std::size_t n = values.size();
    std::vector<std::size_t> chosen;
    if (budget >= 2 && n <= budget) {
      for (std::size_t k = 0; k < n; ++k) {
        chosen.push_back(k);
      }
    } else if (budget >= 2) {
      for (std::size_t j = 0; j < budget; ++j) {
        // These are evenly spread positions that include both ends: ten candidates with budget 4
        // give 0, 3, 6 and 9. Here budget - 1 is at least 1.
        chosen.push_back(j * (n - 1) / (budget - 1));
      }
    } else if (n > 0) {
      chosen.push_back(0);
    }
    for (std::size_t k : chosen) {
      SamplePoint p = base;
      p.insert_or_assign(inputs[i].name, values[k]);
      points.insert(std::move(p));
    }
  }
  return {points.begin(), points.end()};
}

} // namespace

std::vector<Rational> candidate_values(catalog::InputDim dim, const InputRange &range,
                                       const std::set<Rational> &breakpoints, bool &exhaustive) {
  // The flag is cleared first; only the count path can set it.
  exhaustive = false;
  if (dim == catalog::InputDim::count) {
    return count_candidates(range, breakpoints, exhaustive);
  }
  return length_candidates(range, breakpoints);
}

SampleSet sample_points(const std::vector<CompiledInput> &inputs,
                        const std::vector<RuleExpressions> &rules, const RangeTable &ranges,
                        const ConstantTable &constants) {
  AnalysisContext context;
  context.constants = constants;
  for (const CompiledInput &input : inputs) {
    auto it = ranges.find(input.name);
    // A caller's range replaces the input's own min and max. try_emplace keeps the first entry if
    // two inputs share a name.
    context.ranges.try_emplace(input.name,
                               it != ranges.end() ? it->second : InputRange{input.min, input.max});
    if (input.dim == catalog::InputDim::length) {
      context.length_inputs.insert(input.name);
    }
  }

  SampleSet out;
  out.rule_findings.reserve(rules.size());
  // Every rule is analysed before any candidates are built, since candidate building reads
  // breakpoints from this same context.
  for (const RuleExpressions &rule : rules) {
    RuleFindings findings;
    findings.formula = analyse_formula(rule.formula, context);
    if (rule.condition) {
      findings.condition = analyse_formula(*rule.condition, context);
    }
    out.rule_findings.push_back(std::move(findings));
  }

  // The static lifetime keeps the reference that is passed for inputs without breakpoints valid.
  static const std::set<Rational> none;
  std::vector<std::vector<Rational>> candidates;
  candidates.reserve(inputs.size());
  std::uint64_t product = 1;
  bool too_many = false; // the product overflowed
  bool empty = false;    // some input has no candidate: the product is 0
  for (const CompiledInput &input : inputs) {
    auto b = context.breakpoints.find(input.name);
    bool exhaustive = false;
    candidates.push_back(candidate_values(input.dim, context.ranges.find(input.name)->second,
                                          b != context.breakpoints.end() ? b->second : none,
                                          exhaustive));
    if (exhaustive) {
      out.exhaustive_inputs.insert(input.name);
    }
    const std::uint64_t count = candidates.back().size();
    if (count == 0) {
      empty = true;
    } else if (product > UINT64_MAX / count) {
      too_many = true;
    } else {
      product *= count;
    }
  }

  // An empty input forces the grid, which then yields no points, so an inverted count range gives
  // zero points with no fallback. Four inputs of four candidates and four of two make exactly
  // 4096, which still uses the grid.
  if (inputs.size() <= max_grid_inputs && (empty || (!too_many && product <= max_grid_points))) {
    out.points = grid(inputs, candidates);
  } else {
    out.fallback = true;
    out.points = one_at_a_time(inputs, context.ranges, candidates);
  }
  return out;
}

} // namespace tobrek::core::validate
