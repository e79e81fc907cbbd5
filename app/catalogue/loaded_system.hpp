// Catalogue systems as the workspace thread keeps them loaded: read,
// validated, shared and read-only. The built-in example is loaded once at
// start; published systems join the map when first needed. A caller may keep
// its handle after the map has let the entry go.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "calc/compiled.hpp"

namespace tobrek::app::catalogue {

using LoadedSystem = std::shared_ptr<const core::calc::ValidatedSystem>;

// System id (compared byte for byte) to its latest published revision.
using PublishedSystems = std::unordered_map<std::string, LoadedSystem>;

// The example when `id` is the example's id, else the map's entry, else null.
// Never reads the database.
LoadedSystem cached_system(const LoadedSystem &example, const PublishedSystems &published,
                           std::string_view id);

} // namespace tobrek::app::catalogue
