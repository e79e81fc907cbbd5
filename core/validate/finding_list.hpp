// Small pieces every check of a system document shares: appending a finding
// at a path, and reading what a rule's target points at.
#pragma once

#include "base/diagnostic.hpp"
#include "catalog/system.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tobrek::core::validate {

inline void add(std::vector<Diagnostic> &out, DiagnosticCode code, std::string path) {
  out.push_back(make_diagnostic(code, std::move(path)));
}

// A reader's finding placed at the field it read; code, span and details stay.
inline void add_at(std::vector<Diagnostic> &out, Diagnostic finding, std::string path) {
  finding.path = std::move(path);
  out.push_back(std::move(finding));
}

inline std::optional<catalog::GlassPosition> glass_target(const catalog::Target &target) {
  const auto *g = std::get_if<catalog::TargetGlass>(&target);
  return g ? std::optional(g->position) : std::nullopt;
}

} // namespace tobrek::core::validate
