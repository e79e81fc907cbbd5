// Any bytes as the arguments of a command: every argument record reads them
// or refuses them with the argument error text, and never anything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cutting/records.hpp"
#include "lines/edit_op.hpp"
#include "records/arguments.hpp"

namespace {

using namespace tobrek::app::records;

constexpr std::string_view kPrefix = "invalid args `a` for command `fuzz`: ";

template <class T, class F> void check(const Args &args, F reader) {
  const auto required = args.required<T>("a", reader);
  if (!required && required.error().substr(0, kPrefix.size()) != kPrefix) {
    std::abort();
  }
  const auto optional = args.optional<T>("a", reader);
  if (!optional && optional.error().substr(0, kPrefix.size()) != kPrefix) {
    std::abort();
  }
  // An argument that reads as required also reads as optional.
  if (required && !optional) {
    std::abort();
  }
}

void check_all(const Args &args) {
  check<std::string>(args, read_text);
  check<bool>(args, read_bool);
  check<std::int64_t>(args, read_i64);
  check<std::uint64_t>(args, read_usize);
  check<std::vector<std::string>>(args, read_texts);
  check<tobrek::app::store::Lang>(args, read_lang);
  check<std::vector<RoundingSetting>>(args, read_rounding_settings);
  check<QuickAdd>(args, read_quick_add);
  check<Mapping>(args, read_mapping);
  check<ImportSource>(args, read_import_source);
  check<TestCaseInput>(args, read_test_case_input);
  check<DraftOp>(args, read_draft_op);
  check<tobrek::app::cutting::CuttingSettingsInput>(
      args, tobrek::app::cutting::read_cutting_settings_input);
  check<tobrek::app::lines::EditOp>(args, tobrek::app::lines::read_edit_op);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  // The bytes as the whole body, and as the value of the one argument.
  check_all(Args("fuzz", bytes));
  check_all(Args("fuzz", std::string(R"({"a":)") + std::string(bytes) + "}"));
  return 0;
}
