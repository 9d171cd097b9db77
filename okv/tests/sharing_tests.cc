// What a handle keeps between calls never hides a change: another process's
// engine changes, a change cut short by a crash and finished by the next
// caller, and changes made to the file by other means (a copy over it, its
// removal, a truncation, a raw write of equal size) are all seen by the very
// next call. And what is kept stays within its bound.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "okv/change_watch.h"
#include "okv/file_access.h"
#include "okv/file_cache.h"
#include "okv/handles.h"
#include "okv/tests/okv_test_support.h"

namespace okv::testing {
namespace {

// Runs `body` in a child process; its exit status, or -signal when killed.
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

uint8_t AddPerson(uint16_t handle, const char* name, uint32_t number, uint8_t tag = 0) {
  const Bytes record = Person(name, number, tag);
  return OKVCreateRec(handle, record.data());
}

class SharingTest : public OkvTest {
 public:
  using OkvTest::Define;
  using OkvTest::ReadFile;
  using OkvTest::WriteFile;

 protected:
  // People Ann, Bob and Cid, read once through `handle_` so that it keeps them.
  void SetUp() override {
    OkvTest::SetUp();
    path_ = Path("people.okv");
    handle_ = NewPeople();
    OKVSetSafeWrites(handle_, 0);
    for (const char* name : {"Ann", "Bob", "Cid"}) ASSERT_EQ(AddPerson(handle_, name, 1), OKV_SUCCESS);
    ASSERT_EQ(Walk(handle_, 0), (std::vector<std::string>{"Ann", "Bob", "Cid"}));
    ASSERT_GT(ProcessHandles().Find(handle_)->cache->bytesKept(), 0u) << "the handle keeps pages";
  }

  uint8_t TagOf(uint16_t handle, const char* name) {
    Bytes record(kPersonSize);
    EXPECT_EQ(OKVReadRecEQ(handle, 0, Person(name, 0).data(), record.data()), OKV_SUCCESS) << name;
    return record[31];
  }

  // An engine change in another process, on a handle of its own.
  int ElsewhereOnEngine(const std::function<uint8_t(uint16_t)>& change) {
    const std::string path = path_;
    return InChild([&] {
      uint16_t handle = 0;
      if (OKVOpenFile(path.c_str(), 1, &handle) != OKV_SUCCESS) return 100;
      return static_cast<int>(change(handle));
    });
  }

  std::string path_;
  uint16_t handle_ = 0;
};

TEST_F(SharingTest, EngineChangesOfAnotherProcessAreSeenAtOnce) {
  EXPECT_EQ(ElsewhereOnEngine([](uint16_t h) { return AddPerson(h, "Dan", 2); }), 0);
  EXPECT_EQ(Walk(handle_, 0), (std::vector<std::string>{"Ann", "Bob", "Cid", "Dan"}));

  EXPECT_EQ(ElsewhereOnEngine([](uint16_t h) {
              Bytes record(kPersonSize);
              if (uint8_t rc = OKVReadRecEQ(h, 0, Person("Bob", 0).data(), record.data())) return rc;
              return OKVUpdateRec(h, Person("Bob", 1, 9).data());
            }),
            0);
  EXPECT_EQ(TagOf(handle_, "Bob"), 9);

  EXPECT_EQ(ElsewhereOnEngine([](uint16_t h) {
              Bytes record(kPersonSize);
              if (uint8_t rc = OKVReadRecEQ(h, 0, Person("Cid", 0).data(), record.data())) return rc;
              return OKVDeleteRec(h);
            }),
            0);
  EXPECT_EQ(Walk(handle_, 0), (std::vector<std::string>{"Ann", "Bob", "Dan"}));
  EXPECT_EQ(Walk(handle_, 1, /*backwards=*/true).size(), 3u);
}

TEST_F(SharingTest, AnotherHandleOfTheSameProcessIsSeenToo) {
  const uint16_t other = Open(path_);
  EXPECT_EQ(AddPerson(other, "Abe", 3), OKV_SUCCESS);
  EXPECT_EQ(Walk(handle_, 0), (std::vector<std::string>{"Abe", "Ann", "Bob", "Cid"}));
  OKVSetSafeWrites(other, 0);
  EXPECT_EQ(AddPerson(other, "Zoe", 3), OKV_SUCCESS);
  EXPECT_EQ(Walk(handle_, 0).back(), "Zoe");
}

// Kills the process the moment its journal is complete and in its folder,
// before the data file is touched: inside the call, holding the engine lock.
class DieOnceJournalIsDurable : public DiskObserver {
 public:
  void Seen(const DiskEvent& event) override {
    if (event.kind == DiskChange::kFlushFolder) raise(SIGKILL);
  }
};

TEST_F(SharingTest, ChangeCutByACrashIsFinishedByTheNextCaller) {
  const std::string path = path_;
  EXPECT_EQ(InChild([&] {
              uint16_t handle = 0;
              if (OKVOpenFile(path.c_str(), 1, &handle) != OKV_SUCCESS) return 100;
              static DieOnceJournalIsDurable dying;
              faults::ObserveDisk(&dying);
              AddPerson(handle, "Eve", 4);
              return 101;
            }),
            -SIGKILL);
  ASSERT_TRUE(Exists(Path("people.okt")));
  EXPECT_EQ(Walk(handle_, 0), (std::vector<std::string>{"Ann", "Bob", "Cid", "Eve"}));
  EXPECT_FALSE(Exists(Path("people.okt")));
}

// Changes made without the engine, each followed by the call that must see it.
struct OutsideChange {
  const char* name;
  std::function<void(const std::string& path)> change;
};

class OutsideChangeTest : public SharingTest, public ::testing::WithParamInterface<OutsideChange> {};

TEST_P(OutsideChangeTest, NextCallAnswersAsAFreshHandleWould) {
  const std::string path = path_;
  ASSERT_EQ(InChild([&] {
              GetParam().change(path);
              return 0;
            }),
            0);
  // A handle opened now knows nothing from before; where the file is still
  // an engine file the two must agree on every answer.
  Bytes kept(kPersonSize), fresh(kPersonSize);
  const uint8_t keptRc = OKVReadRecLO(handle_, 0, kept.data());
  uint16_t freshHandle = 0;
  if (OKVOpenFile(path.c_str(), 1, &freshHandle) != OKV_SUCCESS) {
    EXPECT_NE(keptRc, OKV_SUCCESS) << "the kept handle still answers from a file that is gone";
    return;
  }
  handles_.push_back(freshHandle);
  EXPECT_EQ(keptRc, OKVReadRecLO(freshHandle, 0, fresh.data()));
  EXPECT_EQ(kept, fresh);
  if (keptRc != OKV_SUCCESS) return;
  EXPECT_EQ(Walk(handle_, 0), Walk(freshHandle, 0));
  EXPECT_EQ(TagOf(handle_, "Bob"), TagOf(freshHandle, "Bob"));
}

void RewriteBobsTag(const std::string& path) {
  Bytes bytes = SharingTest::ReadFile(path);
  const Bytes bob = Person("Bob", 1);
  const auto at = std::search(bytes.begin(), bytes.end(), bob.begin(), bob.begin() + 20);
  ASSERT_NE(at, bytes.end());
  const int fd = open(path.c_str(), O_WRONLY);
  const uint8_t tag = 0x5A;
  ASSERT_EQ(pwrite(fd, &tag, 1, (at - bytes.begin()) + 31), 1);
  close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OutsideChangeTest,
    ::testing::Values(
        OutsideChange{"ReplacedByACopy",
                      [](const std::string& path) {
                        const std::string copy = path + ".new";
                        ASSERT_EQ(SharingTest::Define(copy, kPersonSize, {kNameKey, kNumberKey}), OKV_SUCCESS);
                        uint16_t handle = 0;
                        ASSERT_EQ(OKVOpenFile(copy.c_str(), 1, &handle), OKV_SUCCESS);
                        for (const char* name : {"Bob", "Yan"}) ASSERT_EQ(AddPerson(handle, name, 5, 7), OKV_SUCCESS);
                        ASSERT_EQ(rename(copy.c_str(), path.c_str()), 0);
                      }},
        OutsideChange{"Removed", [](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); }},
        OutsideChange{"TruncatedToItsHeader",
                      [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 128), 0); }},
        OutsideChange{"CutAndWrittenAgainAsItWas",
                      [](const std::string& path) {
                        // A copy from a device over the same file: first
                        // emptied, then written whole, with one byte different.
                        Bytes bytes = SharingTest::ReadFile(path);
                        ASSERT_EQ(truncate(path.c_str(), 0), 0);
                        SharingTest::WriteFile(path, bytes);
                        RewriteBobsTag(path);
                      }},
        OutsideChange{"OneByteRewrittenInPlace", [](const std::string& path) { RewriteBobsTag(path); }}),
    [](const ::testing::TestParamInfo<OutsideChange>& info) { return info.param.name; });

TEST_F(OkvTest, WhatAHandleKeepsStaysWithinItsBound) {
  // 10 000 records of 1 000 bytes: the file is larger than the bound.
  constexpr uint16_t kSize = 1000;
  const std::string path = Path("large.okv");
  ASSERT_EQ(Define(path, kSize, {{OKV_KEY_UNSIGNED, 0, 4}}), OKV_SUCCESS);
  const uint16_t handle = Open(path);
  OKVSetSafeWrites(handle, 0);
  constexpr uint32_t kCount = 10000;
  Bytes record(kSize, 0x33);
  for (uint32_t i = 0; i < kCount; ++i) {
    const uint32_t value = (i * 7919u) % kCount;
    std::memcpy(record.data(), &value, 4);
    ASSERT_EQ(OKVCreateRec(handle, record.data()), OKV_SUCCESS);
  }
  ASSERT_GT(std::filesystem::file_size(path), FileCache::kMaxBytes);
  const FileCache& cache = *ProcessHandles().Find(handle)->cache;
  uint32_t expected = 0;
  uint8_t rc = OKVReadRecLO(handle, 0, record.data());
  size_t largest = 0;
  for (; rc == OKV_SUCCESS; rc = OKVReadRecNX(handle, 0, record.data()), ++expected) {
    uint32_t value = 0;
    std::memcpy(&value, record.data(), 4);
    ASSERT_EQ(value, expected);
    largest = std::max(largest, cache.bytesKept());
  }
  EXPECT_EQ(rc, OKV_RECORD_NOT_FOUND);
  EXPECT_EQ(expected, kCount);
  EXPECT_LE(largest, FileCache::kMaxBytes);
  EXPECT_GT(largest, FileCache::kMaxBytes / 2) << "the walk was served from kept pages";
}

}  // namespace
}  // namespace okv::testing
