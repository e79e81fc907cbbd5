// The page files compiled into the program and how they are served: path
// lookup with its fallbacks, content types, and the content-security policy
// that goes with every HTML answer.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tobrek::platform {

struct EmbeddedFile {
  std::string_view path; // "/index.html", "/assets/index-1a2b3c4d.js"
  std::string_view bytes;
  // For "/index.html": the script-src source of its bundle,
  // "'sha256-<base64>'"; empty for every other file.
  std::string_view script_hash;
};

// The page files; one of them should be "/index.html" (the last fallback).
struct Site {
  std::span<const EmbeddedFile> files;
};

// Looks the path up, then the path + ".html", then the path +
// "/index.html", and answers "/index.html" when none is held. Null only when
// the site has no "/index.html" at all.
const EmbeddedFile *find_file(const Site &site, std::string_view path);

// The title "/index.html" gives itself (the program's name); empty when it
// gives none.
std::string_view page_title(const Site &site);

// The content type named by the file's extension.
std::string_view content_type(std::string_view path);

// Whether a page file is one the build named after its content
// ("/assets/index-rJ43_yCA.js"): such a file never changes under its name.
bool is_hashed_asset(std::string_view path);

// The policy sent with an HTML file: scripts only from the page's files
// (plus the bundle's hash), inline styles allowed, connections only to this
// server.
std::string content_security_policy(std::string_view script_hash);

} // namespace tobrek::platform
