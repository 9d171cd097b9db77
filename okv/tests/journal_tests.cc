// Safe writes: journals applied or discarded on open, calls without journal,
// and faults injected at every write of a journaled change.
#include <sys/inotify.h>

#include <filesystem>
#include <functional>

#include "okv/file_access.h"
#include "okv/format.h"
#include "okv/journal.h"
#include "okv/tests/okv_test_support.h"

namespace okv::testing {
namespace {

// Each test uses j.okv with its journal j.okt beside it in the test folder.
class JournalTest : public OkvTest {
 protected:
  void SetUp() override {
    OkvTest::SetUp();
    data_ = Path("j.okv");
    journal_ = Path("j.okt");
  }
  void TearDown() override {
    // The fault switches are process-wide, so they are cleared here in case a test fails while one
    // is set.
    faults::FailMutationAt(0);
    faults::StopBeforeApply(false);
    OkvTest::TearDown();
  }

  // A journal written by hand: status, the 260-byte name field, then records.
  static Bytes JournalOf(uint8_t status, const std::string& storedName, const Bytes& records) {
    // The prologue starts zeroed and at most 259 name bytes are copied, so the 260-byte name field
    // always ends in a zero.
    Bytes journal(kJournalPrologueSize, 0);
    journal[0] = status;
    std::memcpy(&journal[1], storedName.data(), std::min<size_t>(storedName.size(), 259));
    journal.insert(journal.end(), records.begin(), records.end());
    return journal;
  }
  // A write record is the kind byte, a little-endian offset, a little-endian length and then the
  // bytes, 9 + n bytes in all.
  static Bytes WriteRecord(uint32_t offset, const Bytes& bytes) {
    Bytes record(9, 0);
    record[0] = kRecordWrite;
    PutLe32(record, 1, offset);
    PutLe32(record, 5, static_cast<uint32_t>(bytes.size()));
    record.insert(record.end(), bytes.begin(), bytes.end());
    return record;
  }
  // A set-length record is the kind byte followed by the new length as a little-endian 32-bit
  // value.
  static Bytes LengthRecord(uint32_t length) {
    Bytes record(5, 0);
    record[0] = kRecordSetLength;
    PutLe32(record, 1, length);
    return record;
  }

  std::string data_;
  std::string journal_;
};

TEST_F(JournalTest, ACompleteJournalIsAppliedToItsOwnDataFileOnOpen) {
  ASSERT_EQ(Define(data_, kPersonSize, {kNameKey}), OKV_SUCCESS);
  const size_t size = ReadFile(data_).size();
  // The two bytes store 0x1234 little-endian at the file-id offset. The length record that follows
  // keeps the file at its current size.
  Bytes records = WriteRecord(hdr::kFileId, {0x34, 0x12});
  const Bytes tail = LengthRecord(static_cast<uint32_t>(size));
  records.insert(records.end(), tail.begin(), tail.end());
  // The stored name points elsewhere: the journal still belongs to the file beside it.
  WriteFile(Path("other.okv"), Bytes{9});
  WriteFile(journal_, JournalOf(kJournalComplete, Path("other.okv"), records));
  // The open applies the journal to j.okv even though the journal names other.okv, and other.okv
  // is left as it was.
  const uint16_t handle = Open(data_);
  OKVFileInfoBuf info{};
  ASSERT_EQ(OKVFileInfo(handle, &info), OKV_SUCCESS);
  EXPECT_EQ(info.fileId, 0x1234);
  EXPECT_FALSE(Exists(journal_));
  EXPECT_EQ(ReadFile(Path("other.okv")), Bytes{9});
}

TEST_F(JournalTest, IncompleteTruncatedOrOutOfBoundsJournalsAreDiscarded) {
  ASSERT_EQ(Define(data_, kPersonSize, {kNameKey}), OKV_SUCCESS);
  const Bytes original = ReadFile(data_);
  const uint32_t size = static_cast<uint32_t>(original.size());
  // Dropping the last byte leaves the write record one data byte short.
  Bytes truncated = WriteRecord(hdr::kFileId, {0x34, 0x12});
  truncated.pop_back();
  const struct {
    const char* what;
    Bytes journal;
  } cases[] = {
      {"empty", {}},
      {"status 0", JournalOf(kJournalWriting, data_, WriteRecord(hdr::kFileId, {1, 2}))},
      {"prologue cut", Bytes(100, 1)},
      {"record cut", JournalOf(kJournalComplete, data_, truncated)},
      {"write beyond the end", JournalOf(kJournalComplete, data_, WriteRecord(size + 1, {1}))},
      {"write past 4 GiB", JournalOf(kJournalComplete, data_, WriteRecord(0xFFFFFFF0u, Bytes(32, 1)))},
      {"length beyond the end", JournalOf(kJournalComplete, data_, LengthRecord(size + 4096))},
  };
  // Every damaged form is discarded silently: the open succeeds, the journal is removed and the
  // data file is unchanged. 0xFFFFFFF0 + 32 passes 32 bits, and size + 1 starts past the end.
  for (const auto& c : cases) {
    WriteFile(journal_, c.journal);
    uint16_t handle = 0;
    EXPECT_EQ(OKVOpenFile(data_.c_str(), 1, &handle), OKV_SUCCESS) << c.what;
    OKVCloseFile(handle);
    EXPECT_FALSE(Exists(journal_)) << c.what;
    EXPECT_EQ(ReadFile(data_), original) << c.what;
  }
  // An unknown record kind is a damaged journal: reported, discarded, nothing applied.
  WriteFile(journal_, JournalOf(kJournalComplete, data_, Bytes{7, 0, 0, 0, 0}));
  uint16_t handle = 0;
  // Unlike the cases above, an unknown kind is reported as OKV_FILE_CORRUPTED, yet the journal is
  // still removed.
  EXPECT_EQ(OKVOpenFile(data_.c_str(), 1, &handle), OKV_FILE_CORRUPTED);
  EXPECT_FALSE(Exists(journal_));
  EXPECT_EQ(ReadFile(data_), original);
}

// A process that died between commit and apply leaves a complete journal; the
// next call through any handle on the file finishes it before it looks.
TEST_F(JournalTest, ALeftoverCompleteJournalIsFinishedByTheNextCallOfAnyKind) {
  const uint16_t handle = NewPeople("j.okv");
  ASSERT_EQ(OKVCreateRec(handle, Person("A", 1).data()), OKV_SUCCESS);
  Bytes record(kPersonSize);
  uint32_t count = 0;
  uint32_t nodes = 0;
  OKVFileInfoBuf info{};
  const struct {
    const char* what;
    std::function<uint8_t()> call;
  } calls[] = {
      {"read", [&] { return OKVReadRecHI(handle, 0, record.data()); }},
      {"count", [&] { return OKVNumRecords(handle, &count, &nodes); }},
      {"file info", [&] { return OKVFileInfo(handle, &info); }},
      {"journaled change", [&] { return OKVSetFileID(handle, 5); }},
      {"direct change",
       [&] {
         // With safe writes off, the change is written directly, but the leftover journal must
         // still be finished first. The flag is restored for the next iteration.
         OKVSetSafeWrites(handle, 0);
         const uint8_t rc = OKVSetFileID(handle, 5);
         OKVSetSafeWrites(handle, 1);
         return rc;
       }},
  };
  uint32_t number = 2;
  for (const auto& c : calls) {
    // Numbers 2 to 6 give names "B" to "F", so the highest name read afterwards must be the record
    // just added.
    const std::string name(1, static_cast<char>('A' + number - 1));
    faults::StopBeforeApply(true);
    // Stopping before apply leaves a complete journal and an unchanged data file, so the next call
    // must finish it.
    ASSERT_EQ(OKVCreateRec(handle, Person(name.c_str(), number).data()), OKV_SUCCESS) << c.what;
    faults::StopBeforeApply(false);
    ASSERT_TRUE(Exists(journal_)) << c.what;
    EXPECT_EQ(c.call(), OKV_SUCCESS) << c.what;
    EXPECT_FALSE(Exists(journal_)) << c.what;
    ASSERT_EQ(OKVReadRecHI(handle, 0, record.data()), OKV_SUCCESS) << c.what;
    EXPECT_EQ(NameOf(record), name) << c.what;
    ++number;
  }
  const uint32_t counted = info.recordCount;  // the buffer is packed
  // The count call ran after "A" to "C" existed, giving 3. The file-info call ran after "D" was
  // added, giving 4.
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(counted, 4u);
}

// A power cut during OKVCreateFile can leave its complete journal beside a
// data file that is missing or empty (its folder entry reached the disk, its
// header did not). Every call that looks at the name finishes the creation
// first and then answers for the created, not yet finalized file.
TEST_F(JournalTest, AnUnfinishedCreationIsFinishedByEveryCallThatLooksAtTheName) {
  // The key number starts at 99, so the final 0 proves that OKVCreateKey wrote it.
  uint16_t key = 99;
  uint16_t handle = 0;
  const struct {
    const char* what;
    std::function<int()> call;
    int answer;
    uint8_t creationState;
  } calls[] = {
      {"open", [&] { return OKVOpenFile(data_.c_str(), 1, &handle); }, OKV_NOT_FINALIZED, kCreationStateNew},
      {"exists", [&] { return OKVFileExists(data_.c_str()); }, 1, kCreationStateNew},
      {"create", [&] { return OKVCreateFile(data_.c_str(), 0x8002, 10, 0, nullptr, nullptr, 2); }, OKV_OPEN_ERROR,
       kCreationStateNew},
      {"define key", [&] { return OKVCreateKey(data_.c_str(), OKV_KEY_BYTES, 0, 4, &key); }, OKV_SUCCESS,
       kCreationStateKeyed},
      {"finalize", [&] { return OKVFinalizeCreate(data_.c_str()); }, OKV_SUCCESS, kCreationFinalized},
  };
  for (const bool empty : {false, true}) {
    for (const auto& c : calls) {
      SCOPED_TRACE(std::string(c.what) + (empty ? ", empty data file" : ", no data file"));
      // Each case starts over: the data file is removed and recreated with apply stopped, so only
      // the complete journal is left.
      std::filesystem::remove(data_);
      faults::StopBeforeApply(true);
      ASSERT_EQ(OKVCreateFile(data_.c_str(), 0x8002, 10, 0, nullptr, "first", 1), OKV_SUCCESS);
      faults::StopBeforeApply(false);
      ASSERT_FALSE(Exists(data_));
      // The second pass covers an empty data file as well as a missing one.
      if (empty) WriteFile(data_, {});
      EXPECT_EQ(c.call(), c.answer);
      EXPECT_FALSE(Exists(journal_));
      const Bytes header = ReadFile(data_);
      ASSERT_GE(header.size(), 128u);
      // "first" in the header shows that the journal's header was applied, not a fresh one.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&header[hdr::kFileName])), "first");
      EXPECT_EQ(header[hdr::kCreationState], c.creationState);
    }
  }
  EXPECT_EQ(key, 0);
}

// An incomplete creation journal beside a missing or empty data file means the
// creation did not happen: the data file is left as it is, and the open throws
// the journal away (asking whether the name exists leaves it alone).
TEST_F(JournalTest, AnIncompleteCreationJournalMeansTheCreationDidNotHappen) {
  // A recreate record holds open flags and a permission, followed by a write of a 128-byte header.
  Bytes records(9, 0);
  records[0] = kRecordRecreate;
  PutLe32(records, 1, kRecreateOpenFlags);
  PutLe32(records, 5, kRecreatePermission);
  const Bytes header = WriteRecord(0, Bytes(128, 'P'));
  records.insert(records.end(), header.begin(), header.end());
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty data file" : "no data file");
    std::filesystem::remove(data_);
    if (empty) WriteFile(data_, {});
    // Status kJournalWriting marks the journal as incomplete.
    WriteFile(journal_, JournalOf(kJournalWriting, data_, records));
    // Asking whether the name exists reports only the data file and keeps the journal.
    EXPECT_EQ(OKVFileExists(data_.c_str()), empty ? 1 : 0);
    EXPECT_TRUE(Exists(journal_));
    uint16_t handle = 0;
    // An empty data file is too short to be a data file, while a missing one is not found. In both
    // cases the open deletes the journal and leaves the data file as it was.
    EXPECT_EQ(OKVOpenFile(data_.c_str(), 1, &handle), empty ? OKV_NOT_OKV_FILE : OKV_FILE_NOT_FOUND);
    EXPECT_FALSE(Exists(journal_));
    EXPECT_EQ(Exists(data_), empty);
  }
}

TEST_F(JournalTest, ACommittedButUnappliedChangeAppearsAtTheNextOpen) {
  const uint16_t handle = NewPeople("j.okv");
  ASSERT_EQ(OKVCreateRec(handle, Person("A", 1).data()), OKV_SUCCESS);
  const Bytes before = ReadFile(data_);
  faults::StopBeforeApply(true);
  ASSERT_EQ(OKVCreateRec(handle, Person("B", 2).data()), OKV_SUCCESS);
  faults::StopBeforeApply(false);
  // The committed change is only in the journal, which has status kJournalComplete, while the data
  // file still holds "A" alone.
  EXPECT_EQ(ReadFile(data_), before);
  ASSERT_TRUE(Exists(journal_));
  EXPECT_EQ(ReadFile(journal_).front(), kJournalComplete);
  const uint16_t reopened = Open(data_);
  EXPECT_FALSE(Exists(journal_));
  EXPECT_EQ(Walk(reopened, 0), (std::vector<std::string>{"A", "B"}));
}

TEST_F(JournalTest, SafeWritesOffCreateNoJournal) {
  const uint16_t handle = NewPeople("j.okv");
  ASSERT_EQ(OKVSetSafeWrites(handle, 0), OKV_SUCCESS);
  // With a non-blocking inotify watch, read fails when no event is queued, so a failed read means
  // no file was created in the folder.
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir_.c_str(), IN_CREATE), 0);
  for (const char* name : {"A", "B", "C"}) ASSERT_EQ(OKVCreateRec(handle, Person(name, 1).data()), OKV_SUCCESS);
  ASSERT_EQ(OKVUpdateRec(handle, Person("C", 2).data()), OKV_SUCCESS);
  // The update made "C" current and the delete removes it, which leaves "A" and "B".
  ASSERT_EQ(OKVDeleteRec(handle), OKV_SUCCESS);
  ASSERT_EQ(OKVSetFileID(handle, 3), OKV_SUCCESS);
  alignas(inotify_event) char events[4096];
  EXPECT_LT(read(watch, events, sizeof events), 0) << "a file was created";
  close(watch);
  ASSERT_EQ(OKVSetSafeWrites(handle, 1), OKV_SUCCESS);
  EXPECT_EQ(Walk(handle, 0), (std::vector<std::string>{"A", "B"}));
}

// Each journaled change, failed at its k-th write, set-length or flush for
// every k until it succeeds, must leave the file byte for byte as it was.
TEST_F(JournalTest, AFaultAtAnyWriteOfAJournaledChangeLeavesTheFileAsItWas) {
  const uint16_t handle = NewPeople("j.okv");
  // The records start as "B", "D" and "F". The changes then add "C" and "A", turn "B" into "G",
  // delete "D" and rename the file, ending with A, C, F and G.
  for (const char* name : {"D", "B", "F"}) ASSERT_EQ(OKVCreateRec(handle, Person(name, 4).data()), OKV_SUCCESS);
  Bytes record(kPersonSize);
  const struct {
    const char* what;
    std::function<uint8_t()> change;
  } changes[] = {
      {"add", [&] { return OKVCreateRec(handle, Person("C", 4).data()); }},
      {"add balanced", [&] { return OKVCreateBTreeRec(handle, Person("A", 1).data()); }},
      {"update",
       [&] {
         OKVReadRecEQ(handle, 0, "B", record.data());
         return OKVUpdateRec(handle, Person("G", 9).data());
       }},
      {"delete",
       [&] {
         OKVReadRecEQ(handle, 0, "D", record.data());
         return OKVDeleteRec(handle);
       }},
      {"set file name", [&] { return OKVSetFileName(handle, "renamed"); }},
  };
  for (const auto& c : changes) {
    const Bytes before = ReadFile(data_);
    int k = 1;
    for (;; ++k) {
      // Writes are failed from the k-th mutation on, with k growing until the change succeeds.
      // Each failure must be OKV_WRITE_ERROR and leave no journal and no byte changed.
      faults::FailMutationAt(k);
      const uint8_t rc = c.change();
      faults::FailMutationAt(0);
      if (rc == OKV_SUCCESS) break;
      ASSERT_EQ(rc, OKV_WRITE_ERROR) << c.what << " at " << k;
      ASSERT_EQ(ReadFile(data_), before) << c.what << " at " << k;
      ASSERT_FALSE(Exists(journal_)) << c.what << " at " << k;
      ASSERT_LT(k, 100);
    }
    EXPECT_GE(k, 6) << c.what;  // journal write and flush, status and flush, folder, data writes and flush
    // The successful run must actually change the file.
    EXPECT_NE(ReadFile(data_), before) << c.what;
  }
  EXPECT_EQ(Walk(handle, 0), (std::vector<std::string>{"A", "C", "F", "G"}));
}

TEST_F(JournalTest, AFaultWithSafeWritesOffIsReported) {
  const uint16_t handle = NewPeople("j.okv");
  ASSERT_EQ(OKVSetSafeWrites(handle, 0), OKV_SUCCESS);
  faults::FailMutationAt(1);
  // Without a journal, the first failed write is reported, and the record is not left current.
  EXPECT_EQ(OKVCreateRec(handle, Person("A", 1).data()), OKV_WRITE_ERROR);
  faults::FailMutationAt(0);
  uint32_t address = 0;
  EXPECT_EQ(OKVGetRecIX(handle, &address), OKV_NO_CURRENT_RECORD);
}

TEST_F(JournalTest, FileCreationIsJournaledToo) {
  // Each failed creation must leave neither a data file nor a journal. The successful one leaves
  // only the 128-byte header.
  for (int k = 1;; ++k) {
    faults::FailMutationAt(k);
    const uint8_t rc = OKVCreateFile(data_.c_str(), 0x8002, 10, 0, nullptr, nullptr, 1);
    faults::FailMutationAt(0);
    if (rc == OKV_SUCCESS) break;
    ASSERT_EQ(rc, OKV_WRITE_ERROR) << k;
    ASSERT_FALSE(Exists(data_)) << k;
    ASSERT_FALSE(Exists(journal_)) << k;
    ASSERT_LT(k, 20);
  }
  EXPECT_EQ(ReadFile(data_).size(), 128u);
}

}  // namespace
}  // namespace okv::testing
