// Power-loss tests of the engine's journaled calls.
//
// Each test runs a row of calls on a real folder while recording every change
// the engine makes to the disk, then builds every folder content a power cut
// could leave during each call (see power_cut.h) and brings each one back the
// way a program would after the power returns: with OKVOpenFile, and for the
// creation also with OKVFileExists and by creating the file again. Each state
// must then hold no journal, answer as its content says (0, 9 or 36), pass the
// checker when finalized, and equal the folder before or after the call; only
// the folder after it once a complete journal of the call was on the disk or
// the call had returned. Where the open replays a journal, the power is cut
// again during that replay and each of those states must come back as the
// folder after the call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "okv/check/okv_check.h"
#include "okv/format.h"
#include "okv/journal.h"
#include "okv/powerloss/power_cut.h"
#include "okv/random.h"
#include "okv/tests/okv_test_support.h"

namespace okv::powerloss {
namespace {

using okv::testing::kNameKey;
using okv::testing::kNumberKey;
using okv::testing::TestKey;
using okv::testing::kPersonSize;
using okv::testing::Person;

constexpr char kData[] = "Power.zdb";
constexpr char kJournal[] = "Power.okt";
constexpr size_t kMaxListedFailures = 12;
const Limits kLimits{.exhaustiveUpTo = 10, .samples = 64};
constexpr size_t kReplaysCutPerCall = 16;
constexpr uint32_t kSectorSize = 512;  // a write may be torn between sectors

bool HasCompleteJournal(const FolderImage& image) {
  const auto journal = image.find(kJournal);
  return journal != image.end() && journal->second.size() >= kJournalPrologueSize &&
         journal->second[0] == kJournalComplete;
}

std::string Describe(const FolderImage& image) {
  if (image.empty()) return "(empty folder)";
  std::string text;
  for (const auto& [name, bytes] : image) {
    text += name + ":" + std::to_string(bytes.size());
    if (name == kJournal && !bytes.empty()) text += bytes[0] == kJournalComplete ? "(complete)" : "(incomplete)";
    text += " ";
  }
  return text;
}

// What OKVOpenFile must answer for a folder that holds `image` after it ran.
int ExpectedOpenAnswer(const FolderImage& image) {
  const auto data = image.find(kData);
  if (data == image.end()) return OKV_FILE_NOT_FOUND;
  if (data->second.size() < kHeaderSize || std::memcmp(data->second.data(), kMagic, sizeof kMagic) != 0) {
    return OKV_NOT_OKV_FILE;
  }
  return data->second[hdr::kCreationState] != kCreationFinalized ? OKV_NOT_FINALIZED : OKV_SUCCESS;
}

// A way back after the power returned, and the answer it must give for the
// folder content it leaves.
struct Observer {
  const char* what;
  std::function<int(const std::string& data)> run;
  std::function<bool(int answer, const FolderImage& result)> fits;
  bool leavesAfter = false;  // whatever the state, it ends as the folder after the call
  bool keepsIncompleteJournal = false;  // it only asks, and throws nothing away
};

Observer OpenObserver() {
  return {"open",
          [](const std::string& data) {
            uint16_t handle = 0;
            const uint8_t rc = OKVOpenFile(data.c_str(), 1, &handle);
            if (rc == OKV_SUCCESS) OKVCloseFile(handle);
            return int{rc};
          },
          [](int answer, const FolderImage& result) { return answer == ExpectedOpenAnswer(result); }};
}

Observer ExistsObserver() {
  return {"exists", [](const std::string& data) { return OKVFileExists(data.c_str()); },
          [](int answer, const FolderImage& result) { return answer == (result.contains(kData) ? 1 : 0); },
          /*leavesAfter=*/false, /*keepsIncompleteJournal=*/true};
}

uint8_t CreatePeopleFile(const std::string& data, uint8_t encrypted = 0) {
  static const uint8_t key[32] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3,
                                  2, 3, 8, 4, 6, 2, 6, 4, 3, 3, 8, 3, 2, 7, 9, 5};
  return OKVCreateFile(data.c_str(), OKV_OPEN_FLAGS_DEFAULT, kPersonSize, encrypted, encrypted ? key : nullptr,
                       "power", 7);
}

// Creating the file again, as a program does that did not see its creation end.
Observer CreateAgainObserver() {
  return {"create again", [](const std::string& data) { return int{CreatePeopleFile(data)}; },
          [](int answer, const FolderImage&) { return answer == OKV_SUCCESS || answer == OKV_OPEN_ERROR; },
          /*leavesAfter=*/true};
}

struct Step {
  std::string kind;  // the call kind the states are counted under
  std::function<uint8_t()> call;
  std::vector<Observer> observers = {OpenObserver()};
};

struct Counts {
  size_t states = 0;
  size_t replayStates = 0;
};

class PowerLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    // Memory-backed when there is one: the replays flush a great deal.
    std::error_code error;
    const bool shm = std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0;
    root_ = (shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
            ("okv-power-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    live_ = (root_ / "live").string();
    scratch_ = (root_ / "scratch").string();
    for (const auto& folder : {live_, scratch_, (root_ / "lock").string()}) std::filesystem::create_directories(folder);
    setenv("TRK_LOCK_DIR", (root_ / "lock").c_str(), 1);
    started_ = std::chrono::steady_clock::now();
  }

  void TearDown() override {
    for (uint16_t handle : handles_) OKVCloseFile(handle);
    std::filesystem::remove_all(root_);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    for (const auto& [kind, counts] : counts_) {
      std::printf("[ power-loss ] %-28s %6zu states, %6zu during replay\n", kind.c_str(), counts.states,
                  counts.replayStates);
    }
    std::printf("[ power-loss ] %.1f s\n", seconds);
  }

  std::string LiveData() const { return live_ + "/" + kData; }

  uint16_t OpenLive() {
    uint16_t handle = 0;
    EXPECT_EQ(OKVOpenFile(LiveData().c_str(), 1, &handle), OKV_SUCCESS);
    handles_.push_back(handle);
    // The same node levels on every run, so that every run checks the same states.
    ProcessLevelGenerator().Seed(-19);
    return handle;
  }

  uint8_t DefineLive(uint16_t recordSize, std::initializer_list<TestKey> keys, uint8_t encrypted = 0) {
    uint8_t rc = recordSize == kPersonSize ? CreatePeopleFile(LiveData(), encrypted)
                                           : OKVCreateFile(LiveData().c_str(), OKV_OPEN_FLAGS_DEFAULT, recordSize,
                                                           encrypted, nullptr, nullptr, 7);
    for (const TestKey& key : keys) {
      uint16_t number = 0;
      if (rc == OKV_SUCCESS) rc = OKVCreateKey(LiveData().c_str(), key.type, key.offset, key.length, &number);
    }
    return rc == OKV_SUCCESS ? OKVFinalizeCreate(LiveData().c_str()) : rc;
  }

  // Runs the steps on the live folder while recording, then checks every
  // state a power cut during each of them could leave.
  void CheckEveryPowerCut(const std::vector<Step>& steps) {
    const FolderImage start = ReadFolder(live_);
    std::vector<FolderImage> before;
    std::vector<FolderImage> after;
    std::vector<size_t> ends;
    std::vector<DiskOp> ops;
    {
      DiskRecorder recorder(live_);
      for (const Step& step : steps) {
        before.push_back(ReadFolder(live_));
        ASSERT_EQ(step.call(), OKV_SUCCESS) << step.kind;
        after.push_back(ReadFolder(live_));
        ends.push_back(recorder.ops().size());
      }
      ops = recorder.ops();
    }
    PowerCut cut(start, ops, /*seed=*/19, kSectorSize);
    for (size_t i = 0; i < steps.size(); ++i) {
      // Every distinct state of the call, and whether only the folder after it may come back.
      std::map<uint64_t, std::pair<FolderImage, bool>> states;
      std::vector<uint64_t> found;  // in the order the call reached them
      std::vector<uint64_t> journaled;
      bool committed = false;
      while (cut.point() < ends[i]) {
        cut.Advance();
        committed = committed || HasCompleteJournal(cut.Durable());
        const bool returned = cut.point() == ends[i];
        cut.ForEachState(kLimits, [&](const FolderImage& image) {
          const uint64_t digest = Digest(image);
          const auto [place, added] = states.try_emplace(digest, image, false);
          if (added) found.push_back(digest);
          if (added && HasCompleteJournal(image)) journaled.push_back(digest);
          place->second.second = place->second.second || committed || returned || HasCompleteJournal(image);
        });
      }
      // The replays of a sample of the states that hold a complete journal,
      // spread evenly over the call, are cut too.
      std::set<uint64_t> cutReplays;
      const size_t stride = std::max<size_t>(1, journaled.size() / kReplaysCutPerCall);
      for (size_t k = 0; k < journaled.size(); k += stride) cutReplays.insert(journaled[k]);
      std::map<uint64_t, FolderImage> replays;
      for (const uint64_t digest : found) {
        const auto& [image, afterOnly] = states.at(digest);
        CheckState(steps[i], image, before[i], after[i], afterOnly, cutReplays.contains(digest) ? &replays : nullptr);
      }
      for (const auto& [digest, image] : replays) {
        const auto seen = states.find(digest);
        if (seen == states.end() || !seen->second.second) {
          CheckState(steps[i], image, before[i], after[i], /*afterOnly=*/true, nullptr);
        }
      }
      counts_[steps[i].kind].replayStates += replays.size();
      counts_[steps[i].kind].states += states.size();
    }
    if (!failures_.empty()) {
      std::string listed;
      for (size_t i = 0; i < std::min(failures_.size(), kMaxListedFailures); ++i) listed += failures_[i] + "\n";
      ADD_FAILURE() << failures_.size() << " power-cut states came back wrong; the first:\n" << listed;
      failures_.clear();
    }
  }

  // Brings one state back with each observer of the step. When `replays` is
  // given and the open replays a journal, the states a power cut during that
  // replay could leave are added to it.
  void CheckState(const Step& step, const FolderImage& state, const FolderImage& before, const FolderImage& after,
                  bool afterOnly, std::map<uint64_t, FolderImage>* replays) {
    const std::string data = scratch_ + "/" + kData;
    for (size_t j = 0; j < step.observers.size(); ++j) {
      const Observer& observer = step.observers[j];
      WriteFolder(scratch_, state);
      std::optional<DiskRecorder> recorder;
      if (j == 0 && replays != nullptr && HasCompleteJournal(state)) recorder.emplace(scratch_);
      const int answer = observer.run(data);
      std::vector<DiskOp> replayOps;
      if (recorder) replayOps = recorder->ops();
      recorder.reset();
      FolderImage result = ReadFolder(scratch_);
      if (observer.keepsIncompleteJournal && !HasCompleteJournal(result)) result.erase(kJournal);
      std::string wrong;
      if (result.contains(kJournal)) {
        wrong = "a journal is left";
      } else if (result != after && (afterOnly || observer.leavesAfter || result != before)) {
        wrong = afterOnly || observer.leavesAfter ? "not the folder after the call" : "neither before nor after";
      } else if (!observer.fits(answer, result)) {
        wrong = "answered " + std::to_string(answer);
      } else if (ExpectedOpenAnswer(result) == OKV_SUCCESS && checked_.insert(Digest(result)).second) {
        const auto problems = check::CheckOkvBytes(result.at(kData));
        if (!problems.empty()) wrong = "checker: " + problems.front();
      }
      if (!wrong.empty()) {
        failures_.push_back(step.kind + " / " + observer.what + ": " + wrong + "; state " + Describe(state) +
                            "-> " + Describe(result) + "(answer " + std::to_string(answer) + ")");
      }
      if (replayOps.empty()) continue;
      PowerCut cut(state, replayOps, /*seed=*/23, kSectorSize);
      while (cut.point() < replayOps.size()) {
        cut.Advance();
        cut.ForEachState(kLimits, [&](const FolderImage& image) { replays->emplace(Digest(image), image); });
      }
    }
  }

  std::filesystem::path root_;
  std::string live_;
  std::string scratch_;
  std::vector<uint16_t> handles_;
  std::map<std::string, Counts> counts_;
  std::vector<std::string> failures_;
  std::set<uint64_t> checked_;  // results the checker passed
  std::chrono::steady_clock::time_point started_;
};

TEST_F(PowerLossTest, DefiningAFileAndAddingItsFirstRecords) {
  uint16_t handle = 0;
  const std::string data = LiveData();
  auto key = [&](TestKey definition) {
    return [&data, definition] {
      uint16_t number = 0;
      return OKVCreateKey(data.c_str(), definition.type, definition.offset, definition.length, &number);
    };
  };
  CheckEveryPowerCut({
      {"create", [&] { return CreatePeopleFile(data); }, {OpenObserver(), ExistsObserver(), CreateAgainObserver()}},
      {"define key", key(kNameKey)},
      {"define key", key(kNumberKey)},
      {"finalize", [&] { return OKVFinalizeCreate(data.c_str()); }},
      {"add", [&] {
         handle = OpenLive();
         return OKVCreateRec(handle, Person("Mara", 3).data());
       }},
      {"add", [&] { return OKVCreateBTreeRec(handle, Person("Abel", 3).data()); }},
  });
}

TEST_F(PowerLossTest, AddUpdateAndDeleteInPlainAndEncipheredFiles) {
  for (const uint8_t encrypted : {0, 1}) {
    SCOPED_TRACE(encrypted ? "enciphered" : "plain");
    std::filesystem::remove_all(live_);
    std::filesystem::create_directories(live_);
    ASSERT_EQ(DefineLive(kPersonSize, {kNameKey, kNumberKey}, encrypted), OKV_SUCCESS);
    const uint16_t handle = OpenLive();
    for (const char* name : {"Dora", "Bert", "Hugo", "Fay", "Carl", "Ines"}) {
      ASSERT_EQ(OKVCreateRec(handle, Person(name, static_cast<uint32_t>(name[0] % 3)).data()), OKV_SUCCESS);
    }
    const std::string suffix = encrypted ? " (enciphered)" : " (plain)";
    Bytes record(kPersonSize);
    auto select = [&](const char* name) { return OKVReadRecEQ(handle, 0, name, record.data()); };
    CheckEveryPowerCut({
        {"add" + suffix, [&] { return OKVCreateRec(handle, Person("Eli", 1).data()); }},
        {"update" + suffix,
         [&] {
           select("Bert");
           return OKVUpdateRec(handle, Person("Gus", 2).data());
         }},
        {"update" + suffix,
         [&] {
           select("Fay");
           return OKVUpdateRec(handle, Person("Fay", 2, 9).data());
         }},
        {"delete" + suffix,
         [&] {
           select("Dora");
           return OKVDeleteRec(handle);
         }},
        {"add" + suffix, [&] { return OKVCreateBTreeRec(handle, Person("Anna", 0).data()); }},
        {"set header field" + suffix, [&] { return OKVSetFileName(handle, "renamed"); }},
    });
  }
}

// A longer row of mixed calls on a larger file reaches nodes of higher levels,
// reused free nodes and records that move in both keys.
TEST_F(PowerLossTest, ARowOfMixedCallsOnALargerFile) {
  ASSERT_EQ(DefineLive(kPersonSize, {kNameKey, kNumberKey}, /*encrypted=*/1), OKV_SUCCESS);
  const uint16_t handle = OpenLive();
  std::vector<std::string> names;
  for (int i = 0; i < 24; ++i) {
    names.push_back("R" + std::to_string(100 + i * 7));
    ASSERT_EQ(OKVCreateRec(handle, Person(names.back().c_str(), i % 4).data()), OKV_SUCCESS);
  }
  std::mt19937 random(1219);
  Bytes record(kPersonSize);
  std::vector<Step> steps;
  for (int i = 0; i < 12; ++i) {
    const std::string name = names[random() % names.size()];
    const std::string fresh = "N" + std::to_string(200 + i);
    const uint32_t number = random() % 4;
    switch (i % 4) {
      case 0:
        steps.push_back({"add (row)", [=] { return OKVCreateRec(handle, Person(fresh.c_str(), number).data()); }});
        names.push_back(fresh);
        break;
      case 1: {
        // Every other update gives the record a new name as well.
        const std::string renamed = i % 8 == 1 ? fresh : name;
        steps.push_back({"update (row)", [=, &record] {
                           OKVReadRecEQ(handle, 0, name.c_str(), record.data());
                           return OKVUpdateRec(handle, Person(renamed.c_str(), number, 1).data());
                         }});
        std::erase(names, name);
        names.push_back(renamed);
        break;
      }
      case 2:
        steps.push_back({"delete (row)", [=, &record] {
                           OKVReadRecEQ(handle, 0, name.c_str(), record.data());
                           return OKVDeleteRec(handle);
                         }});
        std::erase(names, name);
        break;
      default:
        steps.push_back({"add (row)", [=] { return OKVCreateBTreeRec(handle, Person(fresh.c_str(), number).data()); }});
        names.push_back(fresh);
        break;
    }
  }
  CheckEveryPowerCut(steps);
}

TEST_F(PowerLossTest, AKeylessFile) {
  ASSERT_EQ(DefineLive(24, {}), OKV_SUCCESS);
  const uint16_t handle = OpenLive();
  const Bytes first(24, 0x11);
  const Bytes second(24, 0x22);
  CheckEveryPowerCut({
      {"add (keyless)", [&] { return OKVCreateRec(handle, first.data()); }},
      {"update (keyless)", [&] { return OKVUpdateRec(handle, second.data()); }},
      {"delete (keyless)", [&] { return OKVDeleteRec(handle); }},
      {"add (keyless)", [&] { return OKVCreateRec(handle, first.data()); }},
  });
}

}  // namespace
}  // namespace okv::powerloss
