// Any bytes: the plan reader answers a plan or one coded issue, never
// anything else, and every plan it answers writes back to a text that reads
// to the same plan and writes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "opt/plan_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace tobrek::opt;
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const auto plan = plan_from_json(text);
  if (!plan) {
    const OptIssueCode code = plan.error().code;
    if (code != OptIssueCode::plan_json && code != OptIssueCode::plan_version) {
      std::abort();
    }
    return 0;
  }
  const std::string written = plan_to_json(*plan);
  const auto again = plan_from_json(written);
  if (!again || *again != *plan || plan_to_json(*again) != written) {
    std::abort();
  }
  return 0;
}
