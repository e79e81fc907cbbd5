// Runs every transcript, app/<domain>/testdata/*.jsonl, each file as a test
// of its own (the format is in shell/testdata/transcript.hpp).
#include "shell/testdata/transcript.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace tobrek::app::shell {
namespace {

namespace fs = std::filesystem;

// Paths as text: a parameter GoogleTest prints.
std::vector<std::string> transcript_files() {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto &domain : fs::directory_iterator(fs::path(TOBREK_SOURCE_DIR) / "app", ec)) {
    const fs::path folder = domain.path() / "testdata";
    if (!fs::is_directory(folder))
      continue;
    for (const auto &entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".jsonl")
        files.push_back(entry.path().string());
  }
  std::ranges::sort(files);
  return files;
}

// "cutting_settings" for app/cutting/testdata/settings.jsonl.
std::string test_name(const ::testing::TestParamInfo<std::string> &info) {
  const fs::path file = info.param;
  std::string name =
      file.parent_path().parent_path().filename().string() + "_" + file.stem().string();
  std::ranges::replace_if(
      name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

class Transcript : public ::testing::TestWithParam<std::string> {};

TEST_P(Transcript, AnswersAsWritten) {
  for (const auto &failure : testing::run_transcript(GetParam()))
    ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(App, Transcript, ::testing::ValuesIn(transcript_files()), test_name);

// A line whose answer differs fails with its file and line, what was
// expected and what came; the lines after it still run, with saved texts.
TEST(TranscriptRunner, ReportsEachFailingLineWithWhatCame) {
  store::TempDir dir;
  const fs::path file = dir / "wrong.jsonl";
  std::ofstream(file) << R"(# a comment, then a blank line

{"call":"kv_get","args":{"key":"k"},"answer":"nothing"}
{"call":"kv_set","args":{"key":"k","value":"v"},"answer":null}
{"call":"kv_get","args":{"key":"k"},"match":"v","save":{"v":""}}
{"call":"kv_set","args":{"key":"devis:","value":"$v"},"error":"other","status":403}
{"call":"kv_get","args":{"key":"k"},"answer":"$w"}
{"call":"kv_get","answr":null}
)";
  const auto failures = testing::run_transcript(file);
  ASSERT_EQ(failures.size(), 4u);
  EXPECT_EQ(failures[0], file.string() + ":3: kv_get {\"key\":\"k\"}\n"
                                         "  expected: 200 \"nothing\"\n"
                                         "  actual:   200 null\n"
                                         "  differs from byte 0");
  EXPECT_EQ(failures[1], file.string() + ":6: kv_set {\"key\":\"devis:\",\"value\":\"v\"}\n"
                                         "  expected: 403 \"other\"\n"
                                         "  actual:   422 \"devis: is written by the app only\"\n"
                                         "  differs from byte 1");
  EXPECT_EQ(failures[2], file.string() + ":7: nothing was saved as $w");
  EXPECT_EQ(failures[3], file.string() + ":8: unknown member \"answr\"");
}

} // namespace
} // namespace tobrek::app::shell
