#include "platform/failure.hpp"
#include "platform/tasks.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace tobrek::platform {
namespace {

// Records every failure while installed; puts the previous hook back after.
class FailureHookTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = replace_failure_hook([this](const Failure &f) {
      std::lock_guard lock(mutex_);
      seen_.push_back(f);
    });
  }
  void TearDown() override { replace_failure_hook(previous_); }

  std::vector<Failure> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  FailureHook previous_;
  std::mutex mutex_;
  std::vector<Failure> seen_;
};

TEST_F(FailureHookTest, ARaisedFailureIsReportedOnceWithWhereItWasRaised) {
  const int line = __LINE__ + 1;
  EXPECT_THROW(raise_failure("plan check broke"), InternalFailure);
  ASSERT_EQ(seen().size(), 1u);
  EXPECT_EQ(seen()[0].message, "plan check broke");
  EXPECT_NE(seen()[0].location.find("failure_test.cpp:" + std::to_string(line) + ":"),
            std::string::npos)
      << seen()[0].location;

  // Contained by a thread body: still one report, not two.
  // An empty text is a text: only a failure without one says "(no message)".
  run_guarded("optimize", [] { raise_failure(""); });
  ASSERT_EQ(seen().size(), 2u);
  EXPECT_EQ(seen()[1].message, "");
}

TEST_F(FailureHookTest, ExceptionsEscapingThreadsReachTheHookWithTheThreadName) {
  {
    ThreadPool pool("workspace", 1);
    pool.post([] { throw std::runtime_error("database gone"); });
    pool.post([] { throw 7; });
  }
  const auto failures = seen();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].message, "a task of workspace: database gone");
  EXPECT_EQ(failures[0].thread, "workspace");
  EXPECT_EQ(failures[0].location, "unknown");
  EXPECT_EQ(failures[1].message, "(no message)");
}

TEST_F(FailureHookTest, ReplacingGivesBackThePreviousHook) {
  int calls = 0;
  auto mine = replace_failure_hook([&](const Failure &) { ++calls; });
  report_failure({"x", "unknown", "main"});
  EXPECT_EQ(calls, 1);
  // The recorder installed by the fixture came back, and it works.
  replace_failure_hook(mine);
  report_failure({"y", "unknown", "main"});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen().size(), 1u);
}

} // namespace
} // namespace tobrek::platform
