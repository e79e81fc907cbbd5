/*
 * Implements the JSON writers. append_json_string escapes strings for TextWriter and the Value
 * writers. CanonicalWriter escapes strings the same way but uses a block-wise scan into its own
 * buffer. TextWriter places commas from a stack of per-container flags. ValueBuilder keeps a stack
 * of open containers and attaches each finished one to its parent. CanonicalWriter appends into a
 * growable buffer, skips omitted root members by depth counting, and can hand finished text to a
 * drain between values.
 */
#include "json/writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/utf8.hpp"

namespace tobrek::core::json {

void append_json_string(std::string &out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // Runs of plain bytes are appended in one call. For `a"b`, "a" is appended at i = 1, then `\"`
  // is written, and the tail "b" is appended after the loop.
  std::size_t plain = 0; // start of the run not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') {
      continue;
    }
    out.append(text.substr(plain, i - plain));
    plain = i + 1;
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\r':
      out += "\\r";
      break;
    default:
      out += "\\u00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.substr(plain));
  out.push_back('"');
}

void TextWriter::before_value() {
  // A value that follows a key takes no comma, since the key already placed one.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // With no open container (the top level), no comma is placed.
  if (!has_items_.empty()) {
    if (has_items_.back()) {
      out_.push_back(',');
    }
    // Keys also pass through here, so a comma comes before a key, never between a key and its
    // value.
    has_items_.back() = true;
  }
}

TextWriter &TextWriter::begin_object() {
  before_value();
  out_.push_back('{');
  has_items_.push_back(false);
  return *this;
}

TextWriter &TextWriter::end_object() {
  out_.push_back('}');
  // A matching begin_object is needed: this pops the flag pushed for this object. The parent's
  // flag was already set when the object began.
  has_items_.pop_back();
  return *this;
}

TextWriter &TextWriter::begin_array() {
  before_value();
  out_.push_back('[');
  has_items_.push_back(false);
  return *this;
}

TextWriter &TextWriter::end_array() {
  out_.push_back(']');
  has_items_.pop_back();
  return *this;
}

TextWriter &TextWriter::key(std::string_view name) {
  before_value();
  append_json_string(out_, name);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

TextWriter &TextWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

TextWriter &TextWriter::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
  return *this;
}

TextWriter &TextWriter::number(const Number &n) {
  before_value();
  out_ += n.text();
  return *this;
}

TextWriter &TextWriter::number(std::uint64_t n) { return number(Number::from_unsigned(n)); }

TextWriter &TextWriter::string(std::string_view s) {
  before_value();
  append_json_string(out_, s);
  return *this;
}

TextWriter &TextWriter::value(const Value &v) {
  // Recurses through the writer's own calls so that commas and keys are placed as usual. Object
  // members come out in the map's byte order.
  switch (v.kind()) {
  case Kind::null:
    return null();
  case Kind::boolean:
    return boolean(*v.as_bool());
  case Kind::number:
    return number(*v.as_number());
  case Kind::string:
    return string(*v.as_string());
  case Kind::array:
    begin_array();
    for (const Value &item : *v.as_array()) {
      value(item);
    }
    return end_array();
  case Kind::object:
    begin_object();
    for (const auto &[name, item] : *v.as_object()) {
      key(name);
      value(item);
    }
    return end_object();
  }
  return *this;
}

ValueBuilder &ValueBuilder::put(Value v) {
  // With nothing open, the value becomes the root and replaces any earlier root.
  if (open_.empty()) {
    root_ = std::move(v);
  } else if (Array *a = open_.back().container.as_array()) {
    a->push_back(std::move(v));
  } else {
    Object &o = *open_.back().container.as_object();
    // The pending key is moved into the object, and insert_or_assign lets a repeated name keep the
    // last value.
    o.insert_or_assign(std::move(open_.back().key), std::move(v));
  }
  return *this;
}

ValueBuilder &ValueBuilder::begin_object() {
  // A new container is held on the stack and joins its parent or becomes the root only when it is
  // ended.
  open_.push_back({Value(Object{}), {}});
  return *this;
}

ValueBuilder &ValueBuilder::begin_array() {
  open_.push_back({Value(Array{}), {}});
  return *this;
}

ValueBuilder &ValueBuilder::end_object() {
  Value done = std::move(open_.back().container);
  open_.pop_back();
  return put(std::move(done));
}

// Ending either kind just pops the top container, so one body serves both.
ValueBuilder &ValueBuilder::end_array() { return end_object(); }

ValueBuilder &ValueBuilder::key(std::string_view name) {
  // The name waits here until the next put.
  open_.back().key.assign(name);
  return *this;
}

namespace {

// The bytes a JSON string cannot hold as themselves.
constexpr std::array<bool, 256> kEscaped = [] {
  // This is the same set of bytes that append_json_string escapes.
  std::array<bool, 256> escaped{};
  for (int c = 0; c < 0x20; ++c) {
    escaped[static_cast<std::size_t>(c)] = true;
  }
  escaped['"'] = true;
  escaped['\\'] = true;
  return escaped;
}();

// Whether any of the eight bytes of `block` is below 0x20, a quotation mark
// or a backslash (exact for the block as a whole).
bool needs_escape(std::uint64_t block) {
  // Each byte lane is tested at once. has_zero marks a lane that is zero, and XOR with a repeated
  // quotation mark or backslash turns those bytes into zero. For below_space, subtracting 0x20
  // sets a lane's high bit only when the byte is below 0x20 (0x0a does, 0x41 does not), and `&
  // ~block` drops bytes of 0x80 and above, such as 0xc3.
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const std::uint64_t below_space = (block - kOnes * 0x20) & ~block & kHigh;
  return (below_space | has_zero(block ^ (kOnes * '"')) | has_zero(block ^ (kOnes * '\\'))) != 0;
}

} // namespace

CanonicalWriter::CanonicalWriter(std::initializer_list<std::string_view> omitted_root_members)
    : omitted_(omitted_root_members.begin(), omitted_root_members.end()) {}

void CanonicalWriter::grow(std::size_t n) {
  // Capacity at least doubles, always fits `n`, and starts at 256. A first call with n = 10 gives
  // max(0, 10, 256) = 256.
  const std::size_t capacity = std::max({capacity_ * 2, size_ + n, std::size_t{256}});
  auto grown = std::make_unique_for_overwrite<char[]>(capacity);
  // The new buffer is uninitialised; only the `size_` bytes written so far are copied.
  std::copy_n(buffer_.get(), size_, grown.get());
  buffer_ = std::move(grown);
  capacity_ = capacity;
}

// As append_json_string writes it.
void CanonicalWriter::put_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Every byte written as \u00xx at worst.
  char *out = room(text.size() * 6 + 2);
  // `start` lets `size_` advance once, by the number of bytes written.
  char *const start = out;
  *out++ = '"';
  const char *in = text.data();
  const char *const end = in + text.size();
  while (in != end) {
    // Eight plain bytes at a time, then one byte.
    if (end - in >= 8) {
      // memcpy loads the eight bytes without needing aligned input.
      std::uint64_t block;
      std::memcpy(&block, in, 8);
      // A block that needs escaping falls through to handle one byte, and the scan then tries a
      // block again from the next byte.
      if (!needs_escape(block)) {
        std::memcpy(out, in, 8);
        in += 8;
        out += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(*in++);
    if (!kEscaped[c]) {
      *out++ = static_cast<char>(c);
      continue;
    }
    *out++ = '\\';
    switch (c) {
    case '"':
      *out++ = '"';
      break;
    case '\\':
      *out++ = '\\';
      break;
    case '\b':
      *out++ = 'b';
      break;
    case '\t':
      *out++ = 't';
      break;
    case '\n':
      *out++ = 'n';
      break;
    case '\f':
      *out++ = 'f';
      break;
    case '\r':
      *out++ = 'r';
      break;
    default:
      *out++ = 'u';
      *out++ = '0';
      *out++ = '0';
      *out++ = kHex[c >> 4];
      *out++ = kHex[c & 0xF];
    }
  }
  *out++ = '"';
  size_ += static_cast<std::size_t>(out - start);
}

void CanonicalWriter::drain_into(std::function<void(std::string_view)> drain, std::size_t piece) {
  drain_ = std::move(drain);
  piece_ = piece;
  // Room for a piece and a quarter is reserved because text is handed over only at the start of a
  // value, so it can run past `piece` by the last value written.
  room(piece + piece / 4);
}

void CanonicalWriter::flush() {
  // Resetting `size_` reuses the buffer; the view given to the drain is valid only during that
  // call.
  if (drain_ && size_ > 0) {
    drain_(text());
    size_ = 0;
  }
}

bool CanonicalWriter::begin_value_slow() {
  // This path skips the value after an omitted member's key and everything inside a skipped
  // container. An omitted container then counts its depth in open().
  if (skip_next_ || skipped_depth_ > 0) {
    skip_next_ = false;
    return false;
  }
  // This is also reached when the text has reached `piece_`, so pieces break before a value and
  // its comma. Without a drain, `piece_` stays at SIZE_MAX.
  flush();
  return true;
}

bool CanonicalWriter::begin_member_slow(std::string_view name) {
  if (skipped_depth_ > 0) {
    return false;
  }
  // Reached for members of the outermost object (depth 1); the names are searched in order.
  if (std::find(omitted_.begin(), omitted_.end(), name) != omitted_.end()) {
    skip_next_ = true;
    return false;
  }
  return true;
}

CanonicalWriter &CanonicalWriter::key(std::string_view name) {
  if (begin_member(name)) {
    put_string(name);
    put(':');
  }
  return *this;
}

CanonicalWriter &CanonicalWriter::plain_key(std::string_view name) {
  if (begin_member(name)) {
    // Two quotation marks and a colon make the 3 bytes around the unescaped name.
    char *out = room(name.size() + 3);
    *out++ = '"';
    out = std::copy_n(name.data(), name.size(), out);
    *out++ = '"';
    *out = ':';
    size_ += name.size() + 3;
  }
  return *this;
}

CanonicalWriter &CanonicalWriter::number(const Number &n) {
  if (!begin_value()) {
    return *this;
  }
  // 24 bytes hold the 20 digits of any uint64 or a sign and 19 digits of any int64.
  char *out = room(24);
  switch (n.kind()) {
  case NumberKind::unsigned_integer:
    // `out` equals buffer_ + size_, so the end pointer from to_chars gives the new size.
    size_ = static_cast<std::size_t>(std::to_chars(out, out + 24, *n.as_u64()).ptr - buffer_.get());
    break;
  case NumberKind::negative_integer:
    size_ = static_cast<std::size_t>(std::to_chars(out, out + 24, *n.as_i64()).ptr - buffer_.get());
    break;
  case NumberKind::fraction:
    put(n.text());
    break;
  }
  return *this;
}

CanonicalWriter &CanonicalWriter::number(std::uint64_t n) {
  if (begin_value()) {
    char *out = room(24);
    size_ = static_cast<std::size_t>(std::to_chars(out, out + 24, n).ptr - buffer_.get());
  }
  return *this;
}

std::string write_compact(const Value &value) {
  // The writer used here is TextWriter, so scalars and nested values come out compact.
  TextWriter w;
  w.value(value);
  return w.take();
}

namespace {

void write_indented_at(const Value &value, std::size_t depth, std::string &out) {
  // Starts a line indented two spaces per level. `{"a":[1]}` becomes `{`, `  "a": [`, `    1`, `
  // ]`, `}`.
  const auto newline = [&out](std::size_t level) {
    out.push_back('\n');
    out.append(2 * level, ' ');
  };
  switch (value.kind()) {
  case Kind::array: {
    const Array &items = *value.as_array();
    if (items.empty()) {
      out += "[]";
      return;
    }
    out.push_back('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) {
        out.push_back(',');
      }
      newline(depth + 1);
      write_indented_at(items[i], depth + 1, out);
    }
    newline(depth);
    out.push_back(']');
    return;
  }
  case Kind::object: {
    const Object &members = *value.as_object();
    if (members.empty()) {
      out += "{}";
      return;
    }
    out.push_back('{');
    bool first = true;
    for (const auto &[name, member] : members) {
      if (!first) {
        out.push_back(',');
      }
      first = false;
      newline(depth + 1);
      append_json_string(out, name);
      out += ": ";
      write_indented_at(member, depth + 1, out);
    }
    newline(depth);
    out.push_back('}');
    return;
  }
  // Scalars have no inner layout and are written compact.
  default:
    out += write_compact(value);
    return;
  }
}

} // namespace

std::string write_indented(const Value &value) {
  std::string out;
  write_indented_at(value, 0, out);
  return out;
}

void write_canonical_json(const Value &value, std::string &out) {
  switch (value.kind()) {
  case Kind::null:
    out += "null";
    return;
  case Kind::boolean:
    out += *value.as_bool() ? "true" : "false";
    return;
  case Kind::number:
    // Integers are written in decimal and fractions as their stored literal.
    out += value.as_number()->text();
    return;
  case Kind::string:
    append_json_string(out, *value.as_string());
    return;
  case Kind::array: {
    out.push_back('[');
    bool first = true;
    for (const Value &item : *value.as_array()) {
      if (!first) {
        out.push_back(',');
      }
      first = false;
      write_canonical_json(item, out);
    }
    out.push_back(']');
    return;
  }
  case Kind::object: {
    const Object &members = *value.as_object();
    // Pointers to the members are sorted, so no names or values are copied.
    std::vector<const Object::value_type *> order;
    order.reserve(members.size());
    for (const auto &member : members) {
      order.push_back(&member);
    }
    // Byte order (the map's) already is UTF-16 order unless a name holds
    // a character above U+FFFF; the sort is cheap on sorted input.
    std::sort(order.begin(), order.end(),
              [](const auto *a, const auto *b) { return compare_utf16(a->first, b->first); });
    out.push_back('{');
    bool first = true;
    for (const auto *member : order) {
      if (!first) {
        out.push_back(',');
      }
      first = false;
      append_json_string(out, member->first);
      out.push_back(':');
      write_canonical_json(member->second, out);
    }
    out.push_back('}');
    return;
  }
  }
}

std::string canonical_json(const Value &value) {
  std::string out;
  // Each call starts from an empty string, so the text is only this value.
  write_canonical_json(value, out);
  return out;
}

} // namespace tobrek::core::json
