// The content hash of a catalogue revision: SHA-256 of the canonical JSON of
// its value form, without the top-level "status" and "validation", so that
// publishing or marking a revision validated leaves it unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "catalog/system.hpp"

namespace tobrek::core::catalog {

// Version of the canonical JSON rules that content hashes are made with.
inline constexpr std::uint32_t kCanonVersion = 1;

// The exact bytes that are hashed.
std::string content_hash_input(const System &system);
// 64 lowercase hexadecimal digits.
std::string system_content_hash(const System &system);

} // namespace tobrek::core::catalog
