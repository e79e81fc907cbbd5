/*
 * Resolves request paths against the page files compiled into the program and derives what each
 * answer needs: its content type, whether the browser may keep it, and the content-security policy
 * for HTML. Every lookup is a linear scan of the site's files by exact path. find_file layers its
 * fallbacks on top of that scan, and page_title reads "/index.html" through the same scan.
 */
#include "platform/site.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace tobrek::platform {

namespace {

// A plain linear search. The first file with exactly this path wins, so a duplicated path can
// never be reached through its second copy.
const EmbeddedFile *exact(const Site &site, std::string_view path) {
  for (const auto &f : site.files)
    if (f.path == path)
      return &f;
  return nullptr;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

} // namespace

// For "/about" this tries "/about", then "/about.html", then "/about/index.html", then
// "/index.html". For "/" the directory step already finds "/index.html".
const EmbeddedFile *find_file(const Site &site, std::string_view path) {
  if (const auto *f = exact(site, path))
    return f;
  const std::string p(path);
  if (const auto *f = exact(site, p + ".html"))
    return f;
  // Avoids a doubled slash: "/docs/" becomes "/docs/index.html", not "/docs//index.html".
  const std::string dir = ends_with(p, "/") ? p + "index.html" : p + "/index.html";
  if (const auto *f = exact(site, dir))
    return f;
  return exact(site, "/index.html");
}

std::string_view page_title(const Site &site) {
  const EmbeddedFile *index = exact(site, "/index.html");
  if (!index)
    return {};
  // Only the first "<title>" and the first "</title>" count. A closing tag found before the
  // opening one yields an empty title.
  const auto start = index->bytes.find("<title>");
  const auto end = index->bytes.find("</title>");
  if (start == std::string_view::npos || end == std::string_view::npos || end < start)
    return {};
  // The 7 skipped bytes are the length of "<title>". The view points into the embedded bytes and
  // is not a copy.
  return index->bytes.substr(start + 7, end - start - 7);
}

std::string_view content_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> types{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // Matching is by case-sensitive suffix, and the first hit wins. "/x.HTML" or an unlisted
  // extension falls through to application/octet-stream.
  for (const auto &[ext, type] : types)
    if (ends_with(path, ext))
      return type;
  return "application/octet-stream";
}

bool is_hashed_asset(std::string_view path) {
  constexpr std::string_view folder = "/assets/";
  constexpr std::size_t hash_size = 8;
  if (!path.starts_with(folder))
    return false;
  const std::string_view name = path.substr(folder.size());
  // The extension begins at the last dot, so "a-12345678.min.js" is judged on "min", whose eight
  // characters before the dot are not the hash.
  const auto dot = name.rfind('.');
  // The dot needs at least 10 bytes before it: one for the stem, the dash and 8 hash characters.
  // "index-rJ43_yCA.js" has its dot at 14, the hash "rJ43_yCA" at 6, and the dash at 5.
  if (name.find('/') != std::string_view::npos || dot == std::string_view::npos ||
      dot < hash_size + 2)
    return false;
  const std::string_view hash = name.substr(dot - hash_size, hash_size);
  const auto hash_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  };
  return name[dot - hash_size - 1] == '-' && std::ranges::all_of(hash, hash_char);
}

std::string content_security_policy(std::string_view script_hash) {
  std::string script_src = "script-src 'self'";
  // With an empty hash the policy admits scripts from this origin only.
  if (!script_hash.empty()) {
    script_src += ' ';
    script_src += script_hash;
  }
  return "default-src 'self'; " + script_src +
         "; style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self' data: blob:; "
         "connect-src 'self'";
}

} // namespace tobrek::platform
