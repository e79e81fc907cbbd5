// The JSON value: what readers build and what writers turn into text.
// Numbers keep their kind, so 1, -1 and 1.0 are three different values, and
// object members are unique and held in ascending unsigned byte order of
// their names (the canonical writer re-sorts them by UTF-16 units itself).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tobrek::core::json {

// The three kinds a JSON number can have. `fraction` is every number that is
// not an integer in range: a fraction or an exponent part, -0, or an integer
// above 2^64 - 1 or below -2^63. It is kept as the text it was written as,
// since nothing here uses floating point.
enum class NumberKind { unsigned_integer, negative_integer, fraction };

class Number {
public:
  Number() = default;
  static Number from_unsigned(std::uint64_t value);
  // A non-negative value becomes an unsigned integer, so each integer has
  // exactly one representation.
  static Number from_signed(std::int64_t value);
  // The text of a number literal that is not an integer in range; the
  // caller vouches that it follows the JSON number grammar.
  static Number from_fraction_text(std::string text);

  NumberKind kind() const;
  std::optional<std::uint64_t> as_u64() const;
  std::optional<std::int64_t> as_i64() const;
  // Decimal text of an integer, or the literal of a fraction as read.
  std::string text() const;

  friend bool operator==(const Number &, const Number &) = default;

private:
  // uint64_t: unsigned integer; int64_t: negative integer; string: fraction.
  std::variant<std::uint64_t, std::int64_t, std::string> repr_{std::uint64_t{0}};
};

class Value;
using Array = std::vector<Value>;
// Unique names; std::string compares bytes as unsigned char, so the
// iteration order is the unsigned byte order of the UTF-8 names.
using Object = std::map<std::string, Value, std::less<>>;

enum class Kind { null, boolean, number, string, array, object };

class Value {
public:
  Value() = default; // null
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(Number n) : v_(std::move(n)) {}
  Value(std::uint64_t n) : v_(Number::from_unsigned(n)) {}
  Value(std::uint32_t n) : v_(Number::from_unsigned(n)) {}
  Value(std::int64_t n) : v_(Number::from_signed(n)) {}
  Value(int n) : v_(Number::from_signed(n)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char *s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}
  // Out of line: inlined copies of a variant that holds trivial alternatives
  // make g++ 12 warn of uninitialized storage where there is none.
  Value(const Value &other);
  Value(Value &&other) noexcept;
  Value &operator=(const Value &other);
  Value &operator=(Value &&other) noexcept;
  ~Value();

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::null; }

  // Each accessor gives nothing (a null pointer) when the kind differs.
  const bool *as_bool() const { return std::get_if<bool>(&v_); }
  const Number *as_number() const { return std::get_if<Number>(&v_); }
  const std::string *as_string() const { return std::get_if<std::string>(&v_); }
  const Array *as_array() const { return std::get_if<Array>(&v_); }
  Array *as_array() { return std::get_if<Array>(&v_); }
  const Object *as_object() const { return std::get_if<Object>(&v_); }
  Object *as_object() { return std::get_if<Object>(&v_); }

  // The member `name` of an object, or null when absent or not an object.
  const Value *find(std::string_view name) const;

  // Deep equality; numbers are equal only when kind and value are.
  friend bool operator==(const Value &, const Value &) = default;

private:
  // The order of the alternatives follows Kind.
  std::variant<std::nullptr_t, bool, Number, std::string, Array, Object> v_{nullptr};
};

} // namespace tobrek::core::json
