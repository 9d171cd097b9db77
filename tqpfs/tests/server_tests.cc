// The serving node's dispatcher over a temporary folder, without a link: every
// request answered, paths kept inside the folder, records and key values in
// pieces, the clock guarded.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "okv/okv.h"
#include "tqpfs/operations.h"
#include "tqpfs/server.h"

namespace trk::tqpfs {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A lone byte 1 is the failure these tests expect from service requests and database operations; a
// lone 0 is their success.
constexpr Bytes::value_type kRefused = 1;
// An i16 result of -1 in little-endian order, the failure answer of the file operations.
const Bytes kFailed16 = {0xFF, 0xFF};

// Starts every request with its operation code as the first byte; callers chain the fields after
// it.
FieldWriter Req(Op op) {
  FieldWriter out;
  out.U8(static_cast<uint8_t>(op));
  return out;
}

// Each test gets a fresh temporary tree: "root" is served and holds "sub", a folder link "out" and
// a file link "secret-link", both leading into the sibling "outside".
class FileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the X's in place, so the pattern must be a writable array, not a string
    // literal.
    char pattern[] = "/tmp/tqpfs-server-XXXXXX";
    base_ = ::mkdtemp(pattern);
    ::setenv("TRK_LOCK_DIR", base_.c_str(), 1);
    fs::create_directories(base_ / "root/sub");
    fs::create_directories(base_ / "outside");
    std::ofstream(base_ / "outside/secret") << "secret";
    fs::create_directory_symlink(base_ / "outside", base_ / "root/out");
    fs::create_symlink(base_ / "outside/secret", base_ / "root/secret-link");
    Start(ServerOptions{});
  }
  void TearDown() override {
    // The session goes first, then the server it was used with, and only then are the files
    // removed.
    caller_.reset();
    server_.reset();
    ::unsetenv("TRK_LOCK_DIR");
    fs::remove_all(base_);
  }

  // Drops any earlier session and server before building new ones, so a test can restart with
  // other options, such as allowing the clock to be set, and begin again from a fresh session.
  void Start(ServerOptions options) {
    caller_.reset();
    server_.reset();
    server_ = std::make_unique<FileServer>(*ServedFolder::Open((base_ / "root").string()), options);
    caller_ = std::make_unique<CallerSession>();
  }

  // Hands the raw bytes to the dispatcher as they are, with the current session, and copies out
  // the answer.
  Bytes Ask(const Bytes& request) {
    const FieldWriter answer = server_->Answer(*caller_, request);
    return Bytes(answer.bytes().begin(), answer.bytes().end());
  }
  Bytes Ask(const FieldWriter& request) { return Ask(Bytes(request.bytes().begin(), request.bytes().end())); }

  // A finalized database file of `recordSize` bytes whose key 0 (bytes) spans `keyLength` bytes, opened.
  uint16_t OpenDatabase(const char* name, uint16_t recordSize, uint16_t keyLength) {
    // Fields after the flags: record size, a byte 0, 32 zero bytes, "test" padded to 32, a U16 1,
    // then the file name.
    FieldWriter create = Req(Op::kOkvCreateFile);
    create.U16(OKV_OPEN_FLAGS_DEFAULT).U16(recordSize).U8(0).Zeros(32).PaddedText("test", 32).U16(1).Text(name);
    EXPECT_EQ(Ask(create), Bytes{0});
    FieldWriter key = Req(Op::kOkvCreateKey);
    // Key 0 of the bytes kind, starting at offset 0 and spanning keyLength bytes.
    key.U8(OKV_KEY_BYTES).U16(0).U16(keyLength).Text(name);
    EXPECT_EQ(Ask(key), (Bytes{0, 0, 0}));
    FieldWriter finalize = Req(Op::kOkvFinalizeCreate);
    finalize.Text(name);
    EXPECT_EQ(Ask(finalize), Bytes{0});
    FieldWriter open = Req(Op::kOkvOpenFile);
    open.U8(1).Text(name);
    const Bytes opened = Ask(open);
    EXPECT_EQ(opened.size(), 3u);
    // The answer is a status 0 followed by the handle in little-endian order, so {0, 5, 0} gives
    // 5. Any other length gives 0, which callers reject with ASSERT_NE.
    return opened.size() == 3 ? static_cast<uint16_t>(opened[1] | opened[2] << 8) : 0;
  }

  fs::path base_;
  std::unique_ptr<FileServer> server_;
  std::unique_ptr<CallerSession> caller_;
};

// Codes 0 to 255 are each tried with several lengths and fills; an answer must never be empty or
// longer than 255 bytes.
TEST_F(FileServerTest, EveryRequestOfAnyLengthIsAnswered) {
  for (int code = 0; code <= 255; ++code) {
    for (size_t length : {0, 1, 2, 3, 5, 8, 40, 254}) {
      for (int fill : {0x00, 0xFF, int{'a'}}) {
        // The length counts only the bytes after the code, so the longest request is 255 bytes in
        // all.
        Bytes request(length + 1, static_cast<uint8_t>(fill));
        request[0] = static_cast<uint8_t>(code);
        const Bytes answer = Ask(request);
        ASSERT_GE(answer.size(), 1u) << "code " << code << " length " << length;
        ASSERT_LE(answer.size(), 255u);
      }
    }
  }
  // An empty request has no code at all and still gets the one-byte failure.
  EXPECT_EQ(Ask(Bytes{}), Bytes{kRefused});
  EXPECT_EQ(Ask(Bytes{100}), Bytes{kRefused}) << "unknown code";
  EXPECT_EQ(Ask(Bytes{242, 0}), kFailed16) << "open without its fields";
  // Even a one-byte field is too short for lseek, which fails with a 32-bit -1 rather than the
  // 16-bit one.
  EXPECT_EQ(Ask(Bytes{248, 1}), (Bytes{0xFF, 0xFF, 0xFF, 0xFF})) << "lseek answers a 32-bit position";
  EXPECT_EQ(Ask(Bytes{27}), Bytes{kRefused}) << "file information without a handle";
  EXPECT_EQ(Ask(Bytes{26, 'x'}), (Bytes{0, 0})) << "file exists: no";
}

// The failure answers as the file formats give them: i16 -1, i32 -1 for lseek
// and tell, the result 1 for the service's and the database operations, "no"
// for file exists, and -1 with an empty text for the current folder.
Bytes DocumentedFailure(uint8_t code) {
  if (code == 26) return {0, 0};
  if (code <= 50) return {kRefused};
  if (code == 248 || code == 249) return {0xFF, 0xFF, 0xFF, 0xFF};
  if (code == 238) return {0xFF, 0xFF, 0};
  return kFailed16;
}

TEST_F(FileServerTest, AMalformedRequestGetsItsOperationsFailure) {
  // A lone code byte must decode as malformed for each operation that declares request fields, and
  // must draw that operation's own failure.
  for (const Operation& operation : Operations()) {
    // Operations without request fields are complete as a lone code, so they are skipped.
    if (operation.request.empty()) continue;
    const auto code = static_cast<uint8_t>(operation.op);
    Request decoded;
    ASSERT_EQ(DecodeRequest(Bytes{code}, decoded), DecodeStatus::kMalformed) << operation.name;
    EXPECT_EQ(Ask(Bytes{code}), DocumentedFailure(code)) << operation.name;
  }
}

TEST_F(FileServerTest, PathsThatLeaveTheFolderAreRefused) {
  std::ofstream(base_ / "root/sub/kept") << "kept";
  // Adds the fields each operation puts before its path, so the path lands where the decoder
  // expects it.
  const auto path = [](Op op, const std::string& text) {
    FieldWriter request = Req(op);
    if (op == Op::kOpen) request.U16(0).U16(0x180);
    if (op == Op::kCreat) request.U16(0x180);
    if (op == Op::kFirst) request.U32(0x8010);
    request.Text(text);
    return request;
  };
  struct Case {
    Op op;
    const char* path;
  };
  // The cases cover the parent folder, absolute and drive-letter paths, a path through the folder
  // link, the file link itself, the root folder and an empty path.
  const Case refused[] = {
      {Op::kOpen, "../outside/secret"}, {Op::kOpen, "/etc/passwd"},    {Op::kOpen, "out/secret"},
      {Op::kOpen, "secret-link"},       {Op::kOpen, "C:\\secret"},     {Op::kCreat, "out/new"},
      {Op::kMakeDir, "out/new-dir"},    {Op::kRemove, "out/secret"},   {Op::kGetAttrib, "out"},
      {Op::kGetDate, "secret-link"},    {Op::kChangeDir, "out"},       {Op::kChangeDir, ".."},
      {Op::kRemoveDir, "/"},            {Op::kRemove, ""},             {Op::kFirst, "out/*"},
      {Op::kFirst, "../*"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(Ask(path(c.op, c.path)), kFailed16) << static_cast<int>(c.op) << " " << c.path;
  }
  // The source is inside, but the target leads out through "out"; the whole rename must fail.
  FieldWriter rename = Req(Op::kRename);
  rename.Text("sub/kept").Text("out/kept");
  EXPECT_EQ(Ask(rename), kFailed16);
  FieldWriter setDate = Req(Op::kSetDate);
  setDate.U16(2020).U8(1).U8(1).U8(0).U8(0).U8(0).Text("secret-link");
  EXPECT_EQ(Ask(setDate), kFailed16);

  // The database operations fail with the one-byte 1, while file exists simply answers "no".
  FieldWriter openDatabase = Req(Op::kOkvOpenFile);
  openDatabase.U8(1).Text("out/secret");
  EXPECT_EQ(Ask(openDatabase), Bytes{kRefused});
  FieldWriter deleteDatabase = Req(Op::kOkvDeleteFile);
  deleteDatabase.Text("../outside/secret");
  EXPECT_EQ(Ask(deleteDatabase), Bytes{kRefused});
  FieldWriter exists = Req(Op::kOkvFileExists);
  exists.Text("out/secret");
  EXPECT_EQ(Ask(exists), (Bytes{0, 0}));
  // The engine follows links by name: none at a database's name or at its journal's.
  fs::create_symlink(base_ / "outside/secret", base_ / "root/planted.okt");
  for (Op op : {Op::kOkvCreateFile, Op::kOkvOpenFile, Op::kOkvDeleteFile}) {
    // No file named planted.okv exists; only planted.okt beside it is a link, so the name alone
    // must be enough for a refusal.
    for (const char* name : {"secret-link", "planted.okv"}) {
      FieldWriter request = Req(op);
      // Record size 8, with zeros in place of the padded text.
      if (op == Op::kOkvCreateFile) request.U16(OKV_OPEN_FLAGS_DEFAULT).U16(8).U8(0).Zeros(32).Zeros(32).U16(1);
      if (op == Op::kOkvOpenFile) request.U8(1);
      request.Text(name);
      EXPECT_EQ(Ask(request), Bytes{kRefused}) << static_cast<int>(op) << " " << name;
    }
  }

  // After all the refusals, nothing outside was removed or created, and the refused rename left
  // the source in place.
  EXPECT_TRUE(fs::exists(base_ / "outside/secret"));
  EXPECT_TRUE(fs::exists(base_ / "root/sub/kept"));
  EXPECT_FALSE(fs::exists(base_ / "outside/new"));
  EXPECT_FALSE(fs::exists(base_ / "outside/new-dir"));

  // A search of the folder does not show the links that lead out.
  Bytes listing = Ask(path(Op::kFirst, "*"));
  std::vector<std::string> names;
  // Each answer that starts with a result of 0 carries a name.
  while (listing.size() > 2 && listing[0] == 0 && listing[1] == 0) {
    // The first search answer holds its name at byte 31; the answers to kNext hold it at byte 27.
    const size_t nameAt = names.empty() ? 31 : 27;
    names.emplace_back(reinterpret_cast<const char*>(listing.data() + nameAt));
    // The search handle is little-endian in bytes 2 and 3 of the first answer.
    const int32_t handle = listing[2] | listing[3] << 8;
    if (names.size() == 1) {
      FieldWriter next = Req(Op::kNext);
      next.I32(handle);
      listing = Ask(next);
      // Asks for at most 10 further names and stops at the first answer that is no longer a
      // success.
      for (int more = 0; more < 10 && listing.size() > 2 && listing[0] == 0; ++more) {
        names.emplace_back(reinterpret_cast<const char*>(listing.data() + 27));
        listing = Ask(next);
      }
    }
  }
  // Neither link shows up; "sub" is the only entry left.
  EXPECT_EQ(names, std::vector<std::string>{"sub"});
}

TEST_F(FileServerTest, TheCurrentFolderMovesOnlyToFoldersInside) {
  std::ofstream(base_ / "root/sub/inner") << "inner";
  // A relative link target, so this link resolves to "root/sub" and stays inside.
  fs::create_directory_symlink("sub", base_ / "root/sub-link");
  const auto changeDir = [&](const char* path) {
    FieldWriter request = Req(Op::kChangeDir);
    request.Text(path);
    return Ask(request);
  };
  FieldWriter getDir = Req(Op::kGetDir);
  getDir.U8(0);
  EXPECT_EQ(changeDir("sub-link"), (Bytes{0, 0})) << "a link that stays inside";
  // The current folder is given relative to the served folder after two zero bytes, ending in a
  // NUL.
  EXPECT_EQ(Ask(getDir), (Bytes{0, 0, 's', 'u', 'b', '-', 'l', 'i', 'n', 'k', 0}));
  FieldWriter open = Req(Op::kOpen);
  open.U16(0).U16(0x180).Text("inner");
  // "inner" is found only because the name is resolved against the current folder "sub-link"; the
  // new file gets handle 3.
  EXPECT_EQ(Ask(open), (Bytes{3, 0})) << "relative to the current folder";
  // Leaving the folder, naming a file, an absolute path that leaves, and a folder that is missing
  // are each refused.
  for (const char* refused : {"..", "inner", "/out", "missing"}) {
    EXPECT_EQ(changeDir(refused), kFailed16) << refused;
  }
  EXPECT_EQ(Ask(getDir), (Bytes{0, 0, 's', 'u', 'b', '-', 'l', 'i', 'n', 'k', 0})) << "unchanged by a refusal";
  // A backslash alone returns to the top, and the folder text is then empty.
  EXPECT_EQ(changeDir("\\"), (Bytes{0, 0}));
  EXPECT_EQ(Ask(getDir), (Bytes{0, 0, 0})) << "back at the top";
  // The current folder belongs to the session, not the server: a new CallerSession starts again at
  // the top.
  caller_ = std::make_unique<CallerSession>();
  EXPECT_EQ(changeDir("sub"), (Bytes{0, 0}));
  caller_ = std::make_unique<CallerSession>();
  EXPECT_EQ(Ask(getDir), (Bytes{0, 0, 0})) << "a new session starts at the top";
}

TEST_F(FileServerTest, RecordsAndKeyValuesArriveAndLeaveInPieces) {
  // With a record and a key of 300 bytes, neither fits in one answer of at most 255 bytes.
  const uint16_t handle = OpenDatabase("big.okv", 300, 300);
  ASSERT_NE(handle, 0);
  Bytes record(300);
  // A pattern of i*7+1, wrapped to a byte, so that any misplaced byte shows in the comparison.
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 7 + 1);

  // Each piece carries the handle, its offset in the record and that slice of the record.
  const auto piece = [&](Op op, size_t offset, size_t length) {
    FieldWriter request = Req(op);
    request.U16(handle).U16(static_cast<uint16_t>(offset)).Bytes({record.data() + offset, length});
    return Ask(request);
  };
  // A piece that does not reach the record's end is only kept, and is answered 0.
  EXPECT_EQ(piece(Op::kOkvCreateRec, 0, 250), Bytes{0});
  EXPECT_EQ(piece(Op::kOkvCreateRec, 250, 50), Bytes{0}) << "the last piece adds the record";
  // The record is complete, so nothing is pending that a piece at offset 100 could continue.
  EXPECT_EQ(piece(Op::kOkvCreateRec, 100, 10), Bytes{kRefused}) << "a piece out of order";
  EXPECT_EQ(piece(Op::kOkvCreateRec, 0, 250), Bytes{0});
  // A create is pending, and an update piece cannot finish it.
  EXPECT_EQ(piece(Op::kOkvUpdateRec, 250, 50), Bytes{kRefused}) << "pieces of another operation";
  EXPECT_EQ(piece(Op::kOkvCreateRec, 0, 250), Bytes{0});
  FieldWriter tooLong = Req(Op::kOkvCreateRec);
  // Offset 250 plus 51 bytes reaches 301, one byte past the 300-byte record.
  tooLong.U16(handle).U16(250).Bytes(Bytes(51, 0));
  EXPECT_EQ(Ask(tooLong), Bytes{kRefused}) << "more than the record";

  FieldWriter lowest = Req(Op::kOkvReadRecLO);
  lowest.U16(handle).U16(0);
  Bytes first = Ask(lowest);
  // A status byte and the first 254 bytes of the record.
  ASSERT_EQ(first.size(), 255u);
  EXPECT_EQ(first[0], 0);
  FieldWriter rest = Req(Op::kOkvContinueRead);
  // Reading goes on at byte 254: the 46 bytes left plus a status byte make 47.
  rest.U16(handle).U16(254);
  const Bytes second = Ask(rest);
  ASSERT_EQ(second.size(), 47u);
  // Skips the second answer's status byte, so that the two pieces join into the record.
  first.insert(first.end(), second.begin() + 1, second.end());
  EXPECT_EQ(Bytes(first.begin() + 1, first.end()), record);
  FieldWriter beyond = Req(Op::kOkvContinueRead);
  // Offset 300 is the end of the record, so there is nothing to read.
  beyond.U16(handle).U16(300);
  EXPECT_EQ(Ask(beyond), Bytes{kRefused});

  // The key value: 248 bytes answered by a lone 0, then 52 bytes answered by the record.
  const auto keyPiece = [&](size_t offset, size_t length) {
    FieldWriter request = Req(Op::kOkvReadRecEQ);
    request.U16(handle).U16(0).U16(static_cast<uint16_t>(offset)).Bytes({record.data() + offset, length});
    return Ask(request);
  };
  // 248 bytes of the 300-byte key are only kept.
  EXPECT_EQ(keyPiece(0, 248), Bytes{0});
  const Bytes found = keyPiece(248, 52);
  ASSERT_EQ(found.size(), 255u);
  // The record found comes in the same shape as a lowest read: status, then the first 254 bytes.
  EXPECT_EQ(Bytes(found.begin() + 1, found.end()), Bytes(record.begin(), record.begin() + 254));
  // The completed lookup used up the kept key bytes.
  EXPECT_EQ(keyPiece(248, 52), Bytes{kRefused}) << "a last piece without its first";

  FieldWriter close = Req(Op::kOkvCloseFile);
  close.U16(handle);
  EXPECT_EQ(Ask(close), Bytes{0});
  // After the close, the same handle is refused.
  EXPECT_EQ(Ask(lowest), Bytes{kRefused}) << "a handle the service no longer has";
}

TEST_F(FileServerTest, AnOpenDatabaseSwappedForALinkIsNoLongerReached) {
  const uint16_t handle = OpenDatabase("swapped.okv", 8, 4);
  ASSERT_NE(handle, 0);
  FieldWriter count = Req(Op::kOkvNumRecords);
  count.U16(handle);
  EXPECT_EQ(Ask(count).size(), 9u);
  // The engine reopens the file by name in every call; a link now stands there.
  fs::create_symlink(base_ / "outside/secret", base_ / "root/link-in-waiting");
  // The rename replaces the open database's name with the link in one step.
  fs::rename(base_ / "root/link-in-waiting", base_ / "root/swapped.okv");
  EXPECT_EQ(Ask(count), Bytes{kRefused});
  FieldWriter close = Req(Op::kOkvCloseFile);
  close.U16(handle);
  EXPECT_EQ(Ask(close), Bytes{0}) << "closing needs no file";
}

TEST_F(FileServerTest, ServiceRequestsAndTheClock) {
  // Code 0 answers a status, the product code and a NUL-terminated product text.
  const Bytes product = Ask(Bytes{0});
  ASSERT_GE(product.size(), 3u);
  EXPECT_EQ(product[0], 0);
  EXPECT_EQ(product[1], kProductCode);
  EXPECT_STREQ(reinterpret_cast<const char*>(product.data() + 2), kProductText);
  for (uint8_t code : {1, 4, 5}) EXPECT_EQ(Ask(Bytes{code}), Bytes{0}) << int(code);
  EXPECT_EQ(Ask(Bytes{2, 7, 0}), Bytes{0});
  // The status is followed by a 4-byte little-endian count, which is zero before anything is
  // written.
  EXPECT_EQ(Ask(Bytes{3}), (Bytes{0, 0, 0, 0, 0}));
  FieldWriter create = Req(Op::kCreat);
  create.U16(0x180).Text("sub/new");
  EXPECT_EQ(Ask(create), (Bytes{3, 0}));
  // The creat through the service raises the count to 1.
  EXPECT_EQ(Ask(Bytes{3}), (Bytes{0, 1, 0, 0, 0})) << "one file written through the service";

  const Bytes clock = Ask(Bytes{229});
  ASSERT_EQ(clock.size(), 9u);
  EXPECT_EQ(clock[0], 0);
  // The year sits little-endian in bytes 2 and 3 of the clock answer.
  EXPECT_GE(clock[2] | clock[3] << 8, 2024);

  FieldWriter setClock = Req(Op::kSetOsDate);
  setClock.U16(2030).U8(1).U8(1).U8(0).U8(0).U8(0);
  EXPECT_EQ(Ask(setClock), kFailed16) << "refused without --allow-clock";
  // The server is rebuilt with setting allowed; the impossible date is refused all the same, so
  // the machine's clock is never changed.
  Start(ServerOptions{.allowClockSetting = true});
  FieldWriter badDate = Req(Op::kSetOsDate);
  badDate.U16(2030).U8(2).U8(30).U8(0).U8(0).U8(0);
  EXPECT_EQ(Ask(badDate), kFailed16) << "30 February";
}

}  // namespace
}  // namespace trk::tqpfs
