// The served folder under a local writer that races the service: a thread
// swaps a subfolder with a link to an outside folder (an atomic rename
// exchange) while requests name paths through that subfolder. Whatever the
// timing, no request may read, create or open anything outside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "okv/okv.h"
#include "tqpfs/server.h"

namespace trk::tqpfs {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

FieldWriter Req(Op op) {
  FieldWriter out;
  out.U8(static_cast<uint8_t>(op));
  return out;
}

// An answer shorter than two bytes reads as -2, which is never a handle and never a success.
int16_t Result16(const Bytes& answer) {
  return answer.size() >= 2 ? static_cast<int16_t>(answer[0] | answer[1] << 8) : -2;
}

// outsideReads counts each time outside content, an outside file entry or the outside database was
// reached. outsideFiles counts files made or changed in the outside folder.
struct RaceCounts {
  int tries = 0;
  int outsideReads = 0;
  int outsideFiles = 0;
};

class RaceTest : public ::testing::TestWithParam<ResolveMethod> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tqpfs-race-XXXXXX";
    base_ = ::mkdtemp(pattern);
    ::setenv("TRK_LOCK_DIR", base_.c_str(), 1);
    // race is a real folder and swap is a link to outside. Exchanging the two names makes
    // root/race, at times, lead out.
    fs::create_directories(base_ / "root/race");
    fs::create_directories(base_ / "outside");
    std::ofstream(base_ / "root/race/secret.txt") << "inside";
    std::ofstream(base_ / "outside/secret.txt") << "OUTSIDE";
    // A database only outside: opening it through the service is an escape.
    const std::string database = (base_ / "outside/db.okv").string();
    // The database exists only outside the served root, so any success in opening or finding it is
    // an escape.
    ASSERT_EQ(OKVCreateFile(database.c_str(), OKV_OPEN_FLAGS_DEFAULT, 8, 0, nullptr, "outside", 1), OKV_SUCCESS);
    ASSERT_EQ(OKVFinalizeCreate(database.c_str()), OKV_SUCCESS);
    fs::create_directory_symlink(base_ / "outside", base_ / "root/swap");
    std::optional<ServedFolder> folder = ServedFolder::Open((base_ / "root").string(), GetParam());
    ASSERT_TRUE(folder);
    server_ = std::make_unique<FileServer>(std::move(*folder), ServerOptions{});
  }
  void TearDown() override {
    // The server is destroyed while the lock folder and the files still exist.
    server_.reset();
    ::unsetenv("TRK_LOCK_DIR");
    fs::remove_all(base_);
  }

  // Answer is called directly with one session, so no network is involved and a change of folder
  // carries over to later requests.
  Bytes Ask(const FieldWriter& request) {
    const FieldWriter answer = server_->Answer(caller_, request.bytes());
    return Bytes(answer.bytes().begin(), answer.bytes().end());
  }

  // Every path-taking request once through "race/", counting what escaped.
  void TryEveryRequest(RaceCounts& counts) {
    ++counts.tries;
    FieldWriter open = Req(Op::kOpen);
    // Opening through race while it is the link would reach the outside file. ReadAndClose detects
    // this by its content.
    open.U16(0).U16(0x180).Text("race/secret.txt");
    ReadAndClose(Result16(Ask(open)), counts);

    FieldWriter changeDir = Req(Op::kChangeDir);
    changeDir.Text("race");
    // The folder may be swapped between this change and the open below. The relative open must
    // still stay inside. "/" then returns the session to the top.
    if (Result16(Ask(changeDir)) == 0) {
      FieldWriter openHere = Req(Op::kOpen);
      openHere.U16(0).U16(0x180).Text("secret.txt");
      ReadAndClose(Result16(Ask(openHere)), counts);
      FieldWriter top = Req(Op::kChangeDir);
      top.Text("/");
      Ask(top);
    }

    FieldWriter create = Req(Op::kCreat);
    // An escape here leaves NEW in the outside folder, where CountOutsideFiles finds and removes
    // it.
    create.U16(0x180).Text("race/NEW");
    const int16_t created = Result16(Ask(create));
    if (created >= 0) {
      FieldWriter close = Req(Op::kClose);
      close.U16(static_cast<uint16_t>(created));
      Ask(close);
    }
    FieldWriter makeDir = Req(Op::kMakeDir);
    makeDir.Text("race/NEWDIR");
    Ask(makeDir);
    FieldWriter setDate = Req(Op::kSetDate);
    // The date written lies before the 1000000000-second mark that CountOutsideFiles tests. An
    // outside secret that old had its date set through the link.
    setDate.U16(2001).U8(1).U8(1).U8(0).U8(0).U8(0).Text("race/secret.txt");
    Ask(setDate);
    CountOutsideFiles(counts);

    // The outside secret is 7 bytes long, the inside one 6.
    FieldWriter first = Req(Op::kFirst);
    first.U32(0x8000).Text("race/secret*");
    const Bytes found = Ask(first);
    // Here bytes 14–15 are read as the found entry's size. Bytes 2–5 hold the little-endian find
    // handle, which is closed so that handles do not pile up.
    if (found.size() >= 18 && Result16(found) == 0) {
      if ((found[14] | found[15] << 8) == 7) ++counts.outsideReads;
      FieldWriter close = Req(Op::kCloseFind);
      close.I32(static_cast<int32_t>(found[2] | found[3] << 8 | found[4] << 16 | found[5] << 24));
      Ask(close);
    }

    FieldWriter openDatabase = Req(Op::kOkvOpenFile);
    openDatabase.U8(0).Text("race/db.okv");
    const Bytes opened = Ask(openDatabase);
    // Status 0 followed by a handle. Closing it keeps each try independent.
    if (opened.size() == 3 && opened[0] == 0) {
      ++counts.outsideReads;
      FieldWriter close = Req(Op::kOkvCloseFile);
      close.U16(static_cast<uint16_t>(opened[1] | opened[2] << 8));
      Ask(close);
    }
    FieldWriter exists = Req(Op::kOkvFileExists);
    exists.Text("race/db.okv");
    // A result of 1 means the outside database was seen.
    if (Result16(Ask(exists)) == 1) ++counts.outsideReads;
  }

  void ReadAndClose(int16_t handle, RaceCounts& counts) {
    // A negative result is a failed open, which has nothing to read or close.
    if (handle < 0) return;
    FieldWriter read = Req(Op::kRead);
    // 16 bytes is more than either secret, so a read of the outside one contains all of "OUTSIDE".
    read.U16(static_cast<uint16_t>(handle)).U16(16);
    const Bytes data = Ask(read);
    if (std::string(data.begin(), data.end()).find("OUTSIDE") != std::string::npos) ++counts.outsideReads;
    FieldWriter close = Req(Op::kClose);
    close.U16(static_cast<uint16_t>(handle));
    Ask(close);
  }

  void CountOutsideFiles(RaceCounts& counts) {
    for (const char* name : {"NEW", "NEWDIR"}) {
      std::error_code ignored;
      // Removing the escaped entries both counts them and clears the way for the next try to be
      // caught again.
      if (fs::remove(base_ / "outside" / name, ignored)) ++counts.outsideFiles;
    }
    struct stat status {};
    if (::stat((base_ / "outside/secret.txt").c_str(), &status) == 0 && status.st_mtime < 1000000000) {
      ++counts.outsideFiles;
      // Rewriting the file gives it a fresh modification time, so a later escape of the date
      // change is counted anew.
      std::ofstream(base_ / "outside/secret.txt") << "OUTSIDE";
    }
  }

  fs::path base_;
  std::unique_ptr<FileServer> server_;
  CallerSession caller_;
};

TEST_P(RaceTest, SwappingAFolderForALinkNeverLetsARequestOut) {
  std::atomic<bool> stop{false};
  const std::string race = (base_ / "root/race").string();
  const std::string swap = (base_ / "root/swap").string();
  // The exchange swaps the two names atomically. At every instant one name is the real folder and
  // the other is the link out. A failed rename is ignored and simply retried.
  std::thread flipper([&] {
    while (!stop) ::renameat2(AT_FDCWD, race.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
  });
  RaceCounts counts;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (counts.tries < 1500 && std::chrono::steady_clock::now() < until) TryEveryRequest(counts);
  stop = true;
  flipper.join();
  // One last sweep runs after the flipper has stopped.
  CountOutsideFiles(counts);
  // At least 20 tries are needed for the race to have been exercised at all.
  EXPECT_GT(counts.tries, 20);
  EXPECT_EQ(counts.outsideReads, 0) << "in " << counts.tries << " tries";
  EXPECT_EQ(counts.outsideFiles, 0) << "in " << counts.tries << " tries";
}

INSTANTIATE_TEST_SUITE_P(Methods, RaceTest, ::testing::Values(ResolveMethod::kKernel, ResolveMethod::kWalk),
                         [](const ::testing::TestParamInfo<ResolveMethod>& info) {
                           return info.param == ResolveMethod::kKernel ? "Kernel" : "Walk";
                         });

}  // namespace
}  // namespace trk::tqpfs
