#include "catalog/hash.hpp"

#include "catalog/writer.hpp"
#include "json/sha256.hpp"
#include "json/writer.hpp"

namespace tobrek::core::catalog {

std::string content_hash_input(const System &system) {
  json::Value value = system_to_value(system);
  json::Object &top = *value.as_object();
  top.erase("status");
  top.erase("validation");
  return json::canonical_json(value);
}

std::string system_content_hash(const System &system) {
  return json::sha256_hex(content_hash_input(system));
}

} // namespace tobrek::core::catalog
