#include "validate/validate_system.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "calc/order.hpp"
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
  if (ctx.diagnostics.empty()) {
    check_static(ctx);
  }
  std::vector<Diagnostic> diagnostics = std::move(ctx.diagnostics);
  ctx.diagnostics.clear();

  bool models = false;
  if (!any_blocking(diagnostics)) {
    models = build_typology_models(ctx);
  }
  if (models) {
    for (std::size_t t = 0; t < system.typologies.size() && t < ctx.models.size(); ++t) {
      auto graph =
          calc::check_references(system.typologies[t], calc::parsed_rule_refs(ctx.models[t]));
      if (!graph) {
        for (Diagnostic &d : graph.error()) {
          d.path = fmt::format("typologies[{}].{}", t, d.path);
          diagnostics.push_back(std::move(d));
        }
      }
    }
  }
  sort_diagnostics(diagnostics);
  diagnostics.erase(std::unique(diagnostics.begin(), diagnostics.end()), diagnostics.end());
  if (!models || any_blocking(diagnostics)) {
    return refuse(std::move(diagnostics));
  }

  auto dynamic = check_dynamic(ctx, system, cancel);
  if (!dynamic) {
    return refuse({std::move(dynamic.error())});
  }
  bool fallback = false;
  for (Diagnostic &d : *dynamic) {
    fallback = fallback || d.code == DiagnosticCode::W_SAMPLING_FALLBACK;
    diagnostics.push_back(std::move(d));
  }
  sort_diagnostics(diagnostics);
  if (any_blocking(diagnostics)) {
    return refuse(std::move(diagnostics), fallback);
  }

  auto graphs = calc::collect_typology_references(system, ctx.models);
  if (!graphs) {
    for (Diagnostic &d : graphs.error()) {
      diagnostics.push_back(std::move(d));
    }
    return refuse(std::move(diagnostics), fallback);
  }
  if (graphs->size() != ctx.models.size() || ctx.models.size() != system.typologies.size()) {
    diagnostics.push_back(make_diagnostic(DiagnosticCode::E_STRUCTURE, "typologies"));
    return refuse(std::move(diagnostics), fallback);
  }
  std::vector<CompiledTypology> compiled;
  compiled.reserve(system.typologies.size());
  for (std::size_t t = 0; t < system.typologies.size(); ++t) {
    auto typology =
        calc::resolve_rule_fields(system, t, system.typologies[t], ctx.models[t], (*graphs)[t]);
    if (!typology) {
      diagnostics.push_back(std::move(typology.error()));
      return refuse(std::move(diagnostics), fallback);
    }
    compiled.push_back(std::move(*typology));
  }

  ValidatedSystem out;
  out.content_hash = catalog::system_content_hash(system);
  out.semantic_hash = catalog::semantic_form(system, resolved_catalogue(ctx));
  out.named_values = named_values(ctx);
  out.constant_values = std::move(ctx.constant_values);
  out.derived_values = std::move(ctx.derived_values);
  out.models = std::move(ctx.models);
  out.typologies = std::move(compiled);
  out.findings = Findings{std::move(diagnostics), fallback};
  // The context refers to the system; it is not used past this point.
  out.system = std::move(system);
  return out;
}

} // namespace tobrek::core::validate
