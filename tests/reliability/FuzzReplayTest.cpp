// Every input a fuzz target ever crashed on stays here, under
// regressions/<target>/, and runs again under the sanitizers of this build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"

namespace fs = std::filesystem;

namespace {

// The list is built on the first call, so registration works at any moment, even while another
// source file's statics are still being initialised.
std::vector<FuzzTargetInfo>& Targets() {
  static std::vector<FuzzTargetInfo> targets;
  return targets;
}

// A type of its own lets the replay loops catch failed checks alone; any other exception leaves
// the loop and ends that test.
struct FuzzCheckFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A file that cannot be opened gives an empty vector, just as an empty file does, and the target
// then runs on zero bytes.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path RegressionFolder(const char* target) {
  return fs::path(KORVID_SOURCE_DIR) / "tests/reliability/regressions" / target;
}

}  // namespace

void RegisterFuzzTarget(const char* name, FuzzEntry entry) { Targets().push_back({name, entry}); }

// Throwing instead of aborting ends just the current input: the loop records the failure with its
// file name and goes on to the next one. The exception has to travel through the target's own code
// to get there, so a catch-all on the way would hide it.
void FuzzCheckFailed(const char* file, int line, const char* what) {
  throw FuzzCheckFailure(std::string(file) + ":" + std::to_string(line) + ": " + what);
}

TEST(FuzzReplay, EveryTargetIsRegistered) { EXPECT_FALSE(Targets().empty()); }

TEST(FuzzReplay, RegressionInputsRunClean) {
  int replayed = 0;
  for (const FuzzTargetInfo& target : Targets()) {
    fs::path folder = RegressionFolder(target.name);
    // A target without recorded inputs is normal, whereas directory_iterator would throw on a
    // missing folder.
    if (!fs::is_directory(folder)) continue;
    for (const fs::directory_entry& file : fs::directory_iterator(folder)) {
      if (!file.is_regular_file() || file.path().extension() == ".md") continue;
      std::vector<uint8_t> bytes = ReadBytes(file.path());
      // Counted before the run, so an input that fails still counts as found.
      ++replayed;
      try {
        target.entry(bytes.data(), bytes.size());
      } catch (const FuzzCheckFailure& failure) {
        ADD_FAILURE() << target.name << " " << file.path().filename() << ": " << failure.what();
      }
    }
  }
  // Without this a wrong source folder would skip every target and pass with nothing replayed.
  EXPECT_GT(replayed, 0) << "no regression inputs found under " << RegressionFolder("");
}

// Known, not yet fixed faults (open/<target>/), on request only.
TEST(FuzzReplay, OpenFaultInputs) {
  // Only the variable's presence matters; a value of 0 turns the replay on as well.
  if (!std::getenv("KORVID_REPLAY_OPEN")) GTEST_SKIP() << "KORVID_REPLAY_OPEN not set";
  for (const FuzzTargetInfo& target : Targets()) {
    fs::path folder = fs::path(KORVID_SOURCE_DIR) / "tests/reliability/open" / target.name;
    if (!fs::is_directory(folder)) continue;
    for (const fs::directory_entry& file : fs::directory_iterator(folder)) {
      std::vector<uint8_t> bytes = ReadBytes(file.path());
      try {
        target.entry(bytes.data(), bytes.size());
      } catch (const FuzzCheckFailure& failure) {
        ADD_FAILURE() << target.name << " " << file.path().filename() << ": " << failure.what();
      }
    }
  }
}

// Seeds made by scripts/make-fuzz-corpus.sh, when KORVID_FUZZ_CORPUS points at them.
TEST(FuzzReplay, CorpusRunsClean) {
  const char* corpus = std::getenv("KORVID_FUZZ_CORPUS");
  if (!corpus) GTEST_SKIP() << "KORVID_FUZZ_CORPUS not set";
  for (const FuzzTargetInfo& target : Targets()) {
    fs::path folder = fs::path(corpus) / target.name;
    if (!fs::is_directory(folder)) continue;
    for (const fs::directory_entry& file : fs::directory_iterator(folder)) {
      std::vector<uint8_t> bytes = ReadBytes(file.path());
      try {
        target.entry(bytes.data(), bytes.size());
      } catch (const FuzzCheckFailure& failure) {
        ADD_FAILURE() << target.name << " " << file.path().filename() << ": " << failure.what();
      }
    }
  }
}
