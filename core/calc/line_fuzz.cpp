// Any formula text in one rule of the window fixture, any input values and
// any workshop increment: the catalogue either refuses to compile, or the
// line is calculated into a result or a list of coded findings, and never
// crashes. Invariants of a result are checked as well.
#include "calc/line.hpp"
#include "calc/testdata/fixture.hpp"

#include <cstdlib>
#include <string>

using namespace tobrek::core;
using namespace tobrek::core::calc;

namespace {

void require(bool condition) {
  if (!condition)
    std::abort();
}

// Consumes bytes from the front of the input.
struct Bytes {
  const std::uint8_t *data;
  std::size_t size;
  std::uint8_t take() {
    if (size == 0)
      return 0;
    --size;
    return *data++;
  }
  // A value of either sign, whole or fractional, small or huge.
  Rational value() {
    std::int64_t n = 0;
    for (int i = 0; i < 8; ++i)
      n = (n << 8) | take();
    const std::uint8_t shape = take();
    const std::uint64_t d = 1 + (take() << (shape % 24));
    Rational v = Rational::from_fraction(n, d);
    if (shape & 0x80)
      v = v * v * v;
    return v;
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Bytes in{data, size};
  catalog::System system = testfix::window_system();
  const std::uint8_t which = in.take();
  const std::size_t formula_size = in.take() % 64;
  std::string formula;
  while (formula.size() < formula_size && in.size > 0)
    formula.push_back(static_cast<char>(in.take()));
  catalog::Rule &rule = system.typologies[0].rules[which % system.typologies[0].rules.size()];
  if (which & 0x80)
    rule.condition = formula;
  else
    rule.formula = formula;

  auto compiled = testfix::compile(system);
  if (!compiled)
    return 0;

  Values inputs{{"H", in.value()}, {"W", in.value()}};
  if (in.take() & 1)
    inputs.emplace("X", in.value());
  WorkshopPolicies workshop;
  const std::uint8_t mode = in.take();
  if (mode & 4) {
    const std::int64_t nm = 1 + (static_cast<std::int64_t>(in.take()) << (mode % 40));
    workshop.emplace(OutputKind::gasket_length,
                     WorkshopPolicy{"workshop:gasket_length", Increment{"fuzz", Rational(nm)},
                                    static_cast<RoundingMode>(mode % 4)});
  }
  auto line = calculate_line(*compiled, "win", inputs, workshop, nullptr);
  if (!line) {
    require(!line.error().empty());
    return 0;
  }
  require(line->ok == line->diagnostics.empty());
  for (const CutPiece &piece : line->pieces) {
    require(piece.output.value.numerator > 0);
    require(piece.output.value.denominator >= 1 && piece.output.value.denominator <= (1u << 20));
    require(piece.quantity <= 1'000'000);
  }
  for (const Diagnostic &d : line->diagnostics)
    require(d.details.contains("role"));
  return 0;
}
