// Random sequences of draft operations on the catalogue fixture that uses
// every record of the document: pointers found by
// walking the current document (and sometimes spoilt), values of every
// kind. A stored draft takes a result only when the strict reader accepted
// it and its revision is unchanged, as the handler does; after every
// operation the stored text must still read strictly and be in the stored
// form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "catalog/reader.hpp"
#include "catalogue/draft_document.hpp"

namespace {

using namespace tobrek::app::catalogue;
namespace json = tobrek::core::json;
namespace op = tobrek::app::records::draft_op;

class Bytes {
public:
  Bytes(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint64_t number() {
    const std::uint8_t b = next();
    return b < 250 ? b % 8 : (std::uint64_t{1} << (b - 200)); // mostly small, sometimes huge
  }

private:
  const std::uint8_t *data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::string escape(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

// A pointer to a place of the document, found by walking it, and the value
// there.
std::string walk(const json::Value &doc, Bytes &in, const json::Value *&at) {
  std::string pointer;
  at = &doc;
  for (int depth = in.next() % 7; depth > 0; --depth) {
    if (const auto *object = at->as_object(); object && !object->empty()) {
      auto it = object->begin();
      std::advance(it, in.next() % object->size());
      pointer += "/" + escape(it->first);
      at = &it->second;
    } else if (const auto *array = at->as_array(); array && !array->empty()) {
      const std::size_t i = in.next() % array->size();
      pointer += "/" + std::to_string(i);
      at = &(*array)[i];
    } else {
      break;
    }
  }
  switch (in.next() % 10) {
  case 0:
    pointer += "/-";
    break;
  case 1:
    pointer += "/" + std::string(1, static_cast<char>(in.next()));
    break;
  case 2:
    pointer += "/0" + std::to_string(in.next() % 3);
    break;
  case 3:
    pointer += "/~";
    break;
  default:
    break;
  }
  return pointer;
}

json::Value value(const json::Value &doc, Bytes &in) {
  switch (in.next() % 9) {
  case 0:
    return nullptr;
  case 1:
    return in.next() % 2 == 0;
  case 2:
    return static_cast<int>(in.next()) - 100;
  case 3:
    return json::Number::from_fraction_text("1.5");
  case 4:
    return std::string(in.next() % 4, static_cast<char>(in.next()));
  case 5:
    return json::Object{{"kind", "fictional"}};
  case 6:
    return json::Array{};
  default: {
    const json::Value *at = nullptr;
    walk(doc, in, at);
    return *at;
  }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const std::string start = [] {
    std::ifstream file(std::string(TOBREK_SOURCE_DIR) + "/core/catalog/testdata/full.json");
    std::ostringstream text;
    text << file.rdbuf();
    return write_draft_json(parse_stored_json(text.str()).value());
  }();
  static const auto revision = tobrek::core::catalog::system_from_json(start).value().revision;
  std::string stored = start;
  Bytes in(data, size);
  for (int steps = 0; steps < 8 && !in.empty(); ++steps) {
    const json::Value doc = parse_stored_json(stored).value();
    const json::Value *at = nullptr;
    std::string pointer = walk(doc, in, at);
    DraftOp o;
    switch (in.next() % 5) {
    case 0:
      o = op::Set{pointer, value(doc, in)};
      break;
    case 1:
      o = op::Insert{pointer, in.number(), value(doc, in)};
      break;
    case 2:
      o = op::Remove{pointer, in.number()};
      break;
    case 3:
      o = op::Move{pointer, in.number(), in.number()};
      break;
    default:
      o = op::CiteFictional{in.number()};
      break;
    }
    auto edited = edit_draft_text(stored, o);
    if (edited && edited->system.revision == revision)
      stored = std::move(edited->text);
    // The stored draft always reads, and is in its stored form.
    if (!tobrek::core::catalog::system_from_json(stored))
      std::abort();
    if (write_draft_json(parse_stored_json(stored).value()) != stored)
      std::abort();
  }
  return 0;
}
