#include "catalog/hash.hpp"

#include "catalog/writer.hpp"
#include "json/sha256.hpp"
#include "json/writer.hpp"

namespace tobrek::core::catalog {

namespace {

// The value form minus "status" and "validation", written canonically.
json::CanonicalWriter hash_input_writer(const System &system) {
  json::CanonicalWriter w({"status", "validation"});
  system_to_canonical(w, system);
  return w;
}

} // namespace

std::string content_hash_input(const System &system) { return hash_input_writer(system).take(); }

std::string system_content_hash(const System &system) {
  return json::sha256_hex(hash_input_writer(system).text());
}

} // namespace tobrek::core::catalog
