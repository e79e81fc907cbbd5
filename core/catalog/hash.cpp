#include "catalog/hash.hpp"

#include "catalog/writer.hpp"
#include "json/sha256.hpp"
#include "json/writer.hpp"

namespace tobrek::core::catalog {

namespace {

json::CanonicalWriter hash_input_writer() {
  return json::CanonicalWriter({"status", "validation"});
}

} // namespace

std::string content_hash_input(const System &system) {
  json::CanonicalWriter w = hash_input_writer();
  system_to_canonical(w, system);
  return w.take();
}

std::string system_content_hash(const System &system) {
  // The text is hashed in pieces as it is written, never held whole.
  json::Sha256 sha;
  json::CanonicalWriter w = hash_input_writer();
  w.drain_into([&sha](std::string_view bytes) { sha.update(bytes); });
  system_to_canonical(w, system);
  w.flush();
  return sha.hex();
}

} // namespace tobrek::core::catalog
