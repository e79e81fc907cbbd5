/*
 * Looks up an already loaded system by id without touching the database. The example is checked
 * first, so it wins over a published entry with the same id.
 */
#include "catalogue/loaded_system.hpp"

namespace tobrek::app::catalogue {

LoadedSystem cached_system(const LoadedSystem &example, const PublishedSystems &published,
                           std::string_view id) {
  if (example && example->system.id == id)
    return example;
  if (published.empty())
    return nullptr;
  const auto it = published.find(std::string(id));
  return it == published.end() ? nullptr : it->second;
}

} // namespace tobrek::app::catalogue
