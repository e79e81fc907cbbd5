// What the page edits a construction against: a published system's head and,
// per typology, its names, roles, inputs with displayable bounds and its
// drawing descriptor.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/system.hpp"
#include "catalogue/published.hpp"
#include "json/writer.hpp"

namespace tobrek::app::catalogue {

struct SystemView {
  std::string id;
  std::string name;
  std::uint32_t revision = 0;
  core::catalog::RevisionStatus status = core::catalog::RevisionStatus::draft;
  core::catalog::Origin origin = core::catalog::Origin::supplier;
  core::catalog::Validation validation = core::catalog::Validation::unvalidated;
  bool operator==(const SystemView &) const = default;
};

struct RoleNames {
  std::string id;
  std::optional<core::catalog::Names> names;
  bool operator==(const RoleNames &) const = default;
};

struct InputSpec {
  std::string name;
  core::catalog::InputDim dim = core::catalog::InputDim::length;
  std::string min; // display text: millimetres for a length, else as authored
  std::string max;
  bool operator==(const InputSpec &) const = default;
};

struct TypologyView {
  std::string id;
  std::string name;
  std::optional<core::catalog::Names> names;
  std::vector<RoleNames> roles;
  std::vector<InputSpec> inputs;
  std::optional<core::catalog::DrawingDescriptor> drawing;
  bool operator==(const TypologyView &) const = default;
};

struct CatalogueView {
  SystemView system;
  std::vector<TypologyView> typologies;
  bool operator==(const CatalogueView &) const = default;
};

CatalogueView build_catalogue_view(const LoadedSystem &loaded);

// The answer text: members in the order above, absent values as null, the
// names as {fr, ar, en} and the drawing in the document's own form.
void write_catalogue_view(core::json::TextWriter &w, const CatalogueView &view);

} // namespace tobrek::app::catalogue
