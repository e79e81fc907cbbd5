#include "optimize.hpp"

#include "check.hpp"
#include "plan_json.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace tobrek::opt {
namespace {

using namespace testing;

TEST(OptimizeJob, WorkedExampleGivesTheStoredBytes) {
  const Job job = job_with({demand("A1", 2950 * mm, 2)}, {6000 * mm});
  auto plan = optimize_job(job, core::make_cancel_flag());
  ASSERT_TRUE(plan) << plan.error().front().params["detail"];
  EXPECT_EQ(
      plan_to_json(*plan),
      R"({"job_id":"7","optimizer_version":"0.2.0","groups":[{"key":{"profile":"EX-100","colour":"white"},"bars":[{"source":{"kind":"new","length":"6000000000"},"cuts":[{"demand":0,"instance":0,"label":"A1","length":"2950000000","start":"90","end":"90","convention":"long_point"},{"demand":0,"instance":1,"label":"A1","length":"2950000000","start":"90","end":"90","convention":"long_point"}],"leftover":{"kind":"scrap","length":"82000000"}}],"totals":{"new_bars":{"6000000000":1},"new_length":"6000000000","new_bar_count":1,"offcuts_used":0,"offcuts_produced":0,"scrap":"82000000","used":"5900000000","consumed":"6000000000","yield_num":"59","yield_den":"60"},"lower_bound":{"length":"6000000000","bars":1},"quality":{"kind":"proven_best"},"proven":true,"errors":[]}],"complete":true})");
}

} // namespace
} // namespace tobrek::opt
