/*
 * Runs a catalogue through its phases in order: list limits, static checks, model building,
 * typology compilation with its graph findings, dynamic checks, then hand-over of the compiled
 * typologies. It returns either a ValidatedSystem or the sorted findings. The ValidationContext
 * holds the models, constants and derived values that later phases read. Its diagnostics are moved
 * into a local list after the static phase, and later findings are merged there. Every refusal
 * goes through refuse, which adds a structural finding when nothing in the list blocks.
 */
#include "validate/validate_system.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "calc/resolve.hpp"
#include "catalog/hash.hpp"
#include "catalog/semantic.hpp"
#include "validate/dynamic.hpp"
#include "validate/static_checks.hpp"

namespace tobrek::core::validate {

namespace {

bool any_blocking(const std::vector<Diagnostic> &list) {
  return std::any_of(list.begin(), list.end(), [](const Diagnostic &d) { return is_blocking(d); });
}

// fallback travels with a refusal, so a run refused after the dynamic phase still reports that
// sampling fell back.
std::unexpected<Findings> refuse(std::vector<Diagnostic> diagnostics, bool fallback = false) {
  // A refusal must say why; a phase that could not go on without a finding
  // of its own is an internal fault of the catalogue's structure.
  if (!any_blocking(diagnostics)) {
    diagnostics.push_back(make_diagnostic(DiagnosticCode::E_STRUCTURE, "typologies"));
  }
  return std::unexpected(Findings{std::move(diagnostics), fallback});
}

} // namespace

std::expected<ValidatedSystem, Findings> validate_system(catalog::System system,
                                                         const CancelFlag &cancel) {
  ValidationContext ctx(system);
  check_list_limits(ctx);
  // The test is for an empty list, not a blocking one, so even a non-blocking list-limit finding
  // skips the static checks.
  if (ctx.diagnostics.empty()) {
    check_static(ctx);
  }
  std::vector<Diagnostic> diagnostics = std::move(ctx.diagnostics);
  // A moved-from vector's contents are unspecified; clearing leaves the context's list empty for
  // any later use of ctx.
  ctx.diagnostics.clear();

  bool models = false;
  if (!any_blocking(diagnostics)) {
    // models stays false when anything blocks, and that forces a refusal below.
    models = build_typology_models(ctx);
  }
  // Each typology is compiled here once; the dynamic checks and the
  // hand-over below read these.
  std::vector<calc::TypologyCompilation> compilations;
  if (models) {
    compilations = calc::compile_typologies(system, ctx.models);
    for (const calc::TypologyCompilation &c : compilations) {
      diagnostics.insert(diagnostics.end(), c.graph_findings.begin(), c.graph_findings.end());
    }
  }
  sort_diagnostics(diagnostics);
  // std::unique drops only adjacent equal findings, so this relies on the sort just above.
  diagnostics.erase(std::unique(diagnostics.begin(), diagnostics.end()), diagnostics.end());
  // !models covers both a blocked static phase and build_typology_models returning false; in the
  // second case refuse adds E_STRUCTURE when nothing blocks.
  if (!models || any_blocking(diagnostics)) {
    return refuse(std::move(diagnostics));
  }

  auto dynamic = check_dynamic(ctx, system, compilations, cancel);
  if (!dynamic) {
    // Only the dynamic phase's error is returned: every earlier finding, warnings included, is
    // dropped, as the cancelled-run test expects.
    return refuse({std::move(dynamic.error())});
  }
  bool fallback = false;
  for (Diagnostic &d : *dynamic) {
    fallback = fallback || d.code == DiagnosticCode::W_SAMPLING_FALLBACK;
    diagnostics.push_back(std::move(d));
  }
  // Sorted again because the dynamic findings were appended; no deduplication follows this time.
  sort_diagnostics(diagnostics);
  if (any_blocking(diagnostics)) {
    return refuse(std::move(diagnostics), fallback);
  }

  // Taken before compilations is moved away.
  const std::size_t compiled_count = compilations.size();
  auto compiled = calc::compiled_typologies(std::move(compilations));
  if (!compiled) {
    for (Diagnostic &d : compiled.error()) {
      diagnostics.push_back(std::move(d));
    }
    return refuse(std::move(diagnostics), fallback);
  }
  // Requires one compilation per model and one model per typology; any mismatch is refused as
  // structural.
  if (compiled_count != ctx.models.size() || ctx.models.size() != system.typologies.size()) {
    diagnostics.push_back(make_diagnostic(DiagnosticCode::E_STRUCTURE, "typologies"));
    return refuse(std::move(diagnostics), fallback);
  }

  ValidatedSystem out;
  out.content_hash = catalog::system_content_hash(system);
  out.semantic_hash = catalog::semantic_form(system, resolved_catalogue(ctx));
  out.named_values = named_values(ctx);
  out.constant_values = std::move(ctx.constant_values);
  out.derived_values = std::move(ctx.derived_values);
  out.models = std::move(ctx.models);
  out.typologies = std::move(*compiled);
  out.findings = Findings{std::move(diagnostics), fallback};
  // The context refers to the system; it is not used past this point.
  out.system = std::move(system);
  return out;
}

} // namespace tobrek::core::validate
