/*
 * Converts a core diagnostic into the page's issue view by copying its code name and details. For
 * an out-of-range length input, it rewrites the bounds and the value from nanometre fractions into
 * millimetre text.
 */
#include "catalogue/issues.hpp"

#include "numbers/rational.hpp"

namespace tobrek::app::catalogue {

records::IssueView issue_from_diagnostic(const core::Diagnostic &diagnostic,
                                         const core::catalog::Typology *typology) {
  records::IssueView view{std::string(core::code_name(diagnostic.code)), diagnostic.details};
  if (diagnostic.code != core::DiagnosticCode::E_OUT_OF_RANGE || typology == nullptr)
    return view;
  auto name = view.params.find("name");
  if (name == view.params.end())
    return view;
  bool length_input = false;
  for (const auto &input : typology->inputs) {
    if (input.name == name->second) {
      length_input = input.dim == core::catalog::InputDim::length;
      break;
    }
  }
  if (!length_input)
    return view;
  // A detail that does not read as a fraction is kept as it was. Details other than these three
  // are never touched.
  for (const char *key : {"min", "max", "value"}) {
    auto param = view.params.find(key);
    if (param == view.params.end())
      continue;
    if (auto value = core::numbers::rational_from_text(param->second))
      param->second = core::numbers::nm_to_mm_text(*value);
  }
  return view;
}

} // namespace tobrek::app::catalogue
