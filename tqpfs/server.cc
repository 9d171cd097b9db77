// The serving node's dispatcher; see server.h.
#include "tqpfs/server.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "okv/okv.h"
#include "tqpfs/layouts.h"
#include "tqpfs/operations.h"

namespace trk::tqpfs {

namespace {

// Also the single byte sent for an empty request or an unknown code, where no failure shape is
// known.
constexpr uint8_t kRefused = OKV_PARAMETER;  // the engine's parameter error
// Any of these bits in the open flags counts as opening for writing, which is what raises
// downloadCount_.
constexpr int kWriteAccess = 0x0003;         // write-only or read-write open flags
// Used by creat in place of the request's flags, then converted by SystemOpenFlags like those of
// open.
constexpr int kCreateFlags = 0x0001 | 0x0100 | 0x0200;  // write-only, create, truncate
// Room for a directory text in one frame: the i16 result and the text's terminating zero take the
// other 3 bytes.
constexpr size_t kDirectoryTextLimit = kFrameDataSize - 3;

FieldWriter Byte(uint8_t value) {
  FieldWriter out;
  out.U8(value);
  return out;
}

FieldWriter Result16(int value) {
  FieldWriter out;
  out.I16(static_cast<int16_t>(value));
  return out;
}

// Keyed reads whose key value arrives in pieces, and the engine call of each.
using KeyedRead = uint8_t (*)(uint16_t, uint16_t, const void*, void*);
// Nullptr for any other code; AnswerKeyPiece is reached only for these same five reads, so its
// call never gets null.
KeyedRead KeyedReadOf(Op op) {
  switch (op) {
    case Op::kOkvReadRecEQ: return OKVReadRecEQ;
    case Op::kOkvReadRecGE: return OKVReadRecGE;
    case Op::kOkvReadRecGT: return OKVReadRecGT;
    case Op::kOkvReadRecLE: return OKVReadRecLE;
    case Op::kOkvReadRecLT: return OKVReadRecLT;
    default: return nullptr;
  }
}

// Reads that move along a key.
using StepRead = uint8_t (*)(uint16_t, uint16_t, void*);
// AnswerRead calls this for every read but ReadRec and ReadRecIX, and the by-handle dispatch sends
// it only HI, LO, NX and PR, so the result is never null there.
StepRead StepReadOf(Op op) {
  switch (op) {
    case Op::kOkvReadRecHI: return OKVReadRecHI;
    case Op::kOkvReadRecLO: return OKVReadRecLO;
    case Op::kOkvReadRecNX: return OKVReadRecNX;
    case Op::kOkvReadRecPR: return OKVReadRecPR;
    default: return nullptr;
  }
}

// Records that arrive in pieces, and the engine call of each.
using RecordWrite = uint8_t (*)(uint16_t, const void*);
// AnswerRecordPiece is reached only for these three codes, so its engine call never gets null.
RecordWrite RecordWriteOf(Op op) {
  switch (op) {
    case Op::kOkvCreateRec: return OKVCreateRec;
    case Op::kOkvCreateBTreeRec: return OKVCreateBTreeRec;
    case Op::kOkvUpdateRec: return OKVUpdateRec;
    default: return nullptr;
  }
}

void ClearPending(std::vector<uint8_t>& pending, Op& pendingOp) {
  pending.clear();
  // kProductInformation is never a piece operation, so a continued piece can never match a cleared
  // buffer.
  pendingOp = Op::kProductInformation;
}

// The folder part of a search path (up to its last separator) and the name pattern.
std::pair<std::string_view, std::string_view> SplitSearchPath(std::string_view path) {
  // Both separators are accepted: "data\\*.txt" gives ("data\\", "*.txt") and "*.txt" gives ("",
  // "*.txt"); the folder part keeps its trailing separator.
  const size_t separator = path.find_last_of("/\\");
  if (separator == std::string_view::npos) return {std::string_view(), path};
  return {path.substr(0, separator + 1), path.substr(separator + 1)};
}

std::string JoinedPath(const std::string& folder, const std::string& name) {
  // An empty folder is the served folder itself, so the name stands alone.
  return folder.empty() ? name : folder + '/' + name;
}

std::string_view LastComponentOf(const std::string& relative) {
  // "a/b/c" gives "c", and "c" gives "c".
  const size_t slash = relative.rfind('/');
  return slash == std::string::npos ? std::string_view(relative) : std::string_view(relative).substr(slash + 1);
}

// The engine keeps a journal beside a data file: the name with its extension
// replaced by this one (the file formats' journal).
constexpr std::string_view kJournalExtension = ".okt";

std::string JournalNameOf(const std::string& name) {
  // Only the last dot counts: "db.okv" gives "db.okt", "a.b.okv" gives "a.b.okt", and "db" gives
  // "db.okt".
  const size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + std::string(kJournalExtension);
}

// Whether `name` in `folder` is missing or a regular file, not a link or anything else.
bool MissingOrRegular(int folder, const std::string& name) {
  struct stat status {};
  // AT_SYMLINK_NOFOLLOW makes a link report itself, so it is never taken as regular; any stat
  // error but ENOENT also counts as not allowed.
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return S_ISREG(status.st_mode);
  return errno == ENOENT;
}

// A database file named by a request: the engine's path for it, and the
// descriptor of its folder that the path runs through.
struct DatabaseName {
  ParentFolder parent;
  std::string enginePath;
};

// Nothing when the name is outside, the served folder itself, or anything but
// a regular file (a link included); the same holds for its journal's name.
std::optional<DatabaseName> DatabaseNameOf(const ServedFolder& folder, const std::string& current,
                                           std::string_view path) {
  const std::optional<std::string> relative = NormalizeRequestPath(current, path);
  if (!relative) return std::nullopt;
  // The parent folder is held open as a descriptor, so later steps work on that folder rather than
  // walking the path again.
  std::optional<ParentFolder> parent = folder.OpenParent(*relative);
  if (!parent) return std::nullopt;
  DatabaseName name{std::move(*parent), {}};
  const int at = name.parent.folder.get();
  // Both names are checked because the engine works with the data file and its journal side by
  // side.
  if (!MissingOrRegular(at, name.parent.name) || !MissingOrRegular(at, JournalNameOf(name.parent.name))) {
    return std::nullopt;
  }
  // The engine gets a path through /proc/self/fd, so it resolves the name inside the held folder
  // descriptor; the path stays valid only while the returned DatabaseName owns that descriptor.
  name.enginePath = "/proc/self/fd/" + std::to_string(name.parent.folder.get()) + '/' + name.parent.name;
  return name;
}

// The answer given to a request that cannot be carried out.
FieldWriter FailureAnswer(Op op) {
  const Operation* operation = FindOperation(static_cast<uint8_t>(op));
  FieldWriter out;
  // A code with no operation row falls back to the single refusal byte.
  switch (operation ? operation->failure : Failure::kResultByte) {
    case Failure::kResultByte:
      out.U8(kRefused);
      break;
    case Failure::kResult16:
      out.I16(-1);
      break;
    case Failure::kResult32:
      out.I32(-1);
      break;
    case Failure::kAnswerNo:
      // An answer of no is a zero result, not an error value.
      out.I16(0);
      break;
    case Failure::kEmptyFolder:
      // Its answers are read only from 3 bytes on: the result and an empty text.
      out.I16(-1).U8(0);
      break;
  }
  return out;
}

}  // namespace

bool CallerSession::Database::StillInPlace() const {
  struct stat status {};
  // The device and inode recorded at open must still match, so a removed, replaced or linked-in
  // name makes calls on the handle be refused.
  return ::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
         status.st_dev == device && status.st_ino == inode;
}

CallerSession::CallerSession(CallerLimits limits)
    : limits_(limits), files_(limits.openFiles), searches_(limits.searches) {}

CallerSession::~CallerSession() {
  // Engine handles this caller still holds are closed when its session ends.
  for (const auto& [handle, database] : databases_) OKVCloseFile(handle);
}

FileServer::FileServer(ServedFolder folder, ServerOptions options)
    : folder_(std::move(folder)), options_(options) {}

FieldWriter FileServer::Answer(CallerSession& caller, std::span<const uint8_t> requestBytes) {
  Request request;
  switch (DecodeRequest(requestBytes, request)) {
    case DecodeStatus::kEmpty:
    case DecodeStatus::kUnknownCode:
      // With no code or no operation row there is no failure shape to follow, so one refusal byte
      // is sent.
      return Byte(kRefused);
    case DecodeStatus::kMalformed:
      // A malformed request still has a known code, so it gets its operation's own failure shape.
      return FailureAnswer(request.op);
    case DecodeStatus::kOk:
      break;
  }
  // Decoding succeeded only for a code with a row, so the lookup is not null here.
  const OpKind kind = FindOperation(static_cast<uint8_t>(request.op))->kind;
  switch (kind) {
    case OpKind::kService:
      return AnswerServiceRequest(request);
    case OpKind::kEngine:
      return AnswerEngineRequest(caller, request);
    case OpKind::kEngineName:
      return AnswerDatabaseByName(caller, request);
    case OpKind::kEngineHandle:
      return AnswerDatabaseByHandle(caller, request);
    case OpKind::kFileHandle:
      return AnswerFileRequest(caller, request);
    case OpKind::kPath:
    case OpKind::kName: {
      // Both kinds resolve the path against the caller's current folder first; one that does not
      // normalize gets the operation's failure answer.
      const std::optional<std::string> relative = NormalizeRequestPath(caller.current_, request.path);
      if (!relative) return FailureAnswer(request.op);
      return kind == OpKind::kPath ? AnswerPathRequest(caller, request, *relative)
                                   : AnswerNameRequest(caller, request, *relative);
    }
    case OpKind::kSearch:
      return AnswerSearch(caller, request);
    case OpKind::kMachine:
      return AnswerMachineRequest(caller, request);
  }
  // Reached only for a kind value outside the enumerators.
  return FailureAnswer(request.op);
}

FieldWriter FileServer::AnswerServiceRequest(const Request& r) const {
  FieldWriter out;
  switch (r.op) {
    case Op::kProductInformation:
      out.U8(0).U8(kProductCode).Text(kProductText);
      return out;
    case Op::kDownloadCount:
      out.U8(0).I32(downloadCount_);
      return out;
    case Op::kAbort:
    case Op::kSlave:
    case Op::kCompare:
    case Op::kFsRequest:
      // These are accepted and answered with 0 without any action.
      return Byte(0);
    default:
      return FailureAnswer(r.op);
  }
}

FieldWriter FileServer::AnswerFileRequest(CallerSession& caller, const Request& r) {
  FieldWriter out;
  FileTable& files = caller.files_;
  switch (r.op) {
    case Op::kSetEof:
      return Result16(files.SetEnd(r.handle));
    case Op::kClose:
      return Result16(files.Close(r.handle));
    case Op::kTell:
      out.I32(files.Tell(r.handle));
      return out;
    case Op::kEof:
      return Result16(files.AtEnd(r.handle));
    case Op::kCommit:
      return Result16(files.Commit(r.handle));
    case Op::kRead: {
      uint8_t data[kReadDataLimit];
      // The count is capped so the answer fits one frame: a request for 1000 bytes reads at most
      // kReadDataLimit.
      const int count = files.Read(r.handle, data, std::min<size_t>(r.count, kReadDataLimit));
      out.I16(static_cast<int16_t>(count));
      // A zero or negative count is sent alone, with no data after it.
      if (count > 0) out.Bytes({data, static_cast<size_t>(count)});
      return out;
    }
    case Op::kWrite:
      return Result16(files.Write(r.handle, r.data));
    case Op::kLseek:
      out.I32(files.Seek(r.handle, r.seekOffset, r.origin));
      return out;
    default:
      return FailureAnswer(r.op);
  }
}

FieldWriter FileServer::AnswerMachineRequest(const CallerSession& caller, const Request& r) {
  FieldWriter out;
  switch (r.op) {
    case Op::kGetOsDate: {
      DateFields date;
      if (GetClock(&date) != 0) return Result16(-1);
      out.I16(0);
      WriteDate(out, date);
      return out;
    }
    case Op::kSetOsDate:
      // Without allowClockSetting the clock is left untouched and -1 is answered.
      return Result16(options_.allowClockSetting ? SetClock(r.date) : -1);
    case Op::kGetDir:
      // A current folder too long for one frame is refused rather than cut.
      if (!IsOurDrive(r.drive) || caller.current_.size() > kDirectoryTextLimit) return FailureAnswer(r.op);
      out.I16(0).Text(caller.current_);
      return out;
    case Op::kDrive: {
      DriveSpace space;
      if (QueryDrive(r.drive, folder_.root(), &space) != 0) return Result16(-1);
      out.I16(0).U32(space.bytesPerSector).U32(space.sectorsPerCluster);
      out.U32(space.totalClusters).U32(space.freeClusters);
      return out;
    }
    case Op::kGetDisk:
      out.I16(0).U8(kOnlyDrive);
      return out;
    case Op::kSetDisk:
      return Result16(r.drive == kOnlyDrive ? 0 : -1);
    default:
      return FailureAnswer(r.op);
  }
}

FieldWriter FileServer::AnswerPathRequest(CallerSession& caller, const Request& r, const std::string& relative) {
  switch (r.op) {
    case Op::kChangeDir:
      // The folder is only checked by opening it beneath the served folder; the normalized text is
      // stored, so later requests resolve it again.
      if (!folder_.OpenBeneath(relative, O_PATH | O_DIRECTORY).valid()) return Result16(-1);
      caller.current_ = relative;
      return Result16(0);
    case Op::kGetAttrib: {
      uint32_t attributes = 0;
      const UniqueFd entry = folder_.OpenBeneath(relative, O_PATH);
      if (GetAttributesOf(entry.get(), LastComponentOf(relative), &attributes) != 0) return Result16(-1);
      FieldWriter out;
      out.I16(0).U32(attributes);
      return out;
    }
    case Op::kSetAttrib:
      return Result16(SetAttributesOf(folder_.OpenBeneath(relative, O_PATH).get(), r.attributes));
    case Op::kGetDate: {
      DateFields date;
      // release() gives up the UniqueFd's ownership, so the descriptor is no longer closed when
      // this scope ends.
      if (GetFileDateOf(folder_.OpenBeneath(relative, O_WRONLY | O_NONBLOCK | O_NOCTTY).release(), &date) != 0) {
        return Result16(-1);
      }
      FieldWriter out;
      out.I16(0);
      WriteDate(out, date);
      return out;
    }
    case Op::kSetDate:
      // The date is checked before the file is opened.
      if (!IsValidDate(r.date)) return Result16(-1);
      return Result16(SetFileDateOf(folder_.OpenBeneath(relative, O_WRONLY | O_NONBLOCK | O_NOCTTY).release(), r.date));
    case Op::kOpen:
    case Op::kCreat:
      return AnswerOpen(caller, r, relative);
    default:
      return FailureAnswer(r.op);
  }
}

// Requests on a name: the served folder itself is never removed or renamed.
FieldWriter FileServer::AnswerNameRequest(const CallerSession& caller, const Request& r, const std::string& relative) {
  // Nothing for a name outside the served folder or for the served folder itself, so neither is
  // made, removed or renamed.
  const std::optional<ParentFolder> parent = folder_.OpenParent(relative);
  if (!parent) return Result16(-1);
  const int at = parent->folder.get();
  switch (r.op) {
    case Op::kMakeDir:
      return Result16(MakeDirectoryAt(at, parent->name));
    case Op::kRemoveDir:
      return Result16(RemoveDirectoryAt(at, parent->name));
    case Op::kRemove:
      return Result16(RemoveFileAt(at, parent->name));
    case Op::kRename: {
      // The new path is resolved against the same current folder, and both ends must lie beneath
      // the served folder.
      const std::optional<std::string> second = NormalizeRequestPath(caller.current_, r.secondPath);
      const std::optional<ParentFolder> destination = second ? folder_.OpenParent(*second) : std::nullopt;
      if (!destination) return Result16(-1);
      return Result16(RenameAt(at, parent->name, destination->folder.get(), destination->name));
    }
    default:
      return FailureAnswer(r.op);
  }
}

FieldWriter FileServer::AnswerOpen(CallerSession& caller, const Request& r, const std::string& relative) {
  const int flags = r.op == Op::kOpen ? r.openFlags : kCreateFlags;
  const std::optional<int> system = SystemOpenFlags(flags);
  // The open-count limit is checked before opening, so a refused creat does not leave a new file
  // behind.
  if (!system || !caller.MayOpen()) return Result16(-1);
  UniqueFd fd = folder_.OpenBeneath(relative, *system | O_NONBLOCK | O_NOCTTY, CreationMode(r.permission));
  if (!fd.valid()) return Result16(-1);
  const int handle = caller.files_.AdoptRegular(fd.release(), flags);
  // Counts successful opens with write access; a negative handle is passed on as the result.
  if (handle >= 0 && (flags & kWriteAccess) != 0) ++downloadCount_;
  return Result16(handle);
}

bool FileServer::EntryStatusBeneath(const std::string& folder, int folderFd, const std::string& name,
                                    struct stat* status) const {
  if (::fstatat(folderFd, name.c_str(), status, AT_SYMLINK_NOFOLLOW) != 0) return false;
  // A link is followed only through OpenBeneath on the joined path, so one leading outside the
  // served folder gives false instead of its target's status.
  if (!S_ISLNK(status->st_mode)) return true;
  const UniqueFd target = folder_.OpenBeneath(JoinedPath(folder, name), O_PATH);
  return target.valid() && ::fstat(target.get(), status) == 0;
}

FieldWriter FileServer::AnswerSearch(CallerSession& caller, const Request& r) {
  // Close answers 0 or -1 only.
  if (r.op == Op::kCloseFind) return Result16(caller.searches_.Close(r.findHandle) ? 0 : -1);
  FoundEntry entry;
  FieldWriter out;
  SearchResult result = SearchResult::kUnknownHandle;
  int32_t handle = 0;
  if (r.op == Op::kNext) {
    result = caller.searches_.Next(r.findHandle, &entry);
  } else {
    const auto [folderPart, pattern] = SplitSearchPath(r.path);
    const std::optional<std::string> relative = NormalizeRequestPath(caller.current_, folderPart);
    if (!relative) return Result16(-1);
    UniqueFd opened = folder_.OpenBeneath(*relative, O_RDONLY | O_DIRECTORY);
    // A folder that is not there has nothing to find; one that leads out is refused.
    if (!opened.valid() && errno != ENOENT && errno != ENOTDIR) return Result16(-1);
    // The folder text is captured as a copy, so the lambda stays valid for as long as FirstIn
    // keeps calling it.
    auto status = [this, folder = *relative](int folderFd, const std::string& name, struct stat* found) {
      return EntryStatusBeneath(folder, folderFd, name, found);
    };
    result = caller.searches_.FirstIn(std::move(opened), pattern, r.searchFlags, &handle, &entry, status);
  }
  switch (result) {
    case SearchResult::kFound:
      out.I16(0);
      // Only First answers with the new search handle; Next sends the result and the entry.
      if (r.op == Op::kFirst) out.I32(handle);
      WriteFoundEntry(out, entry);
      return out;
    case SearchResult::kNothing:
      // An empty search answers 1, which is distinct from the -1 error.
      return Result16(1);
    default:
      return Result16(-1);
  }
}

FieldWriter FileServer::AnswerEngineRequest(CallerSession& caller, const Request& r) {
  switch (r.op) {
    case Op::kOkvAbortSession:
      return Byte(OKVAbortSession());
    case Op::kOkvBeginSession:
      return Byte(OKVBeginSession());
    case Op::kOkvEndSession:
      return Byte(OKVEndSession());
    case Op::kOkvOpenFile:
      return AnswerOpenDatabase(caller, r);
    case Op::kOkvFileExists: {
      // As the engine counts it: any entry, a folder too, reached beneath the served folder.
      const std::optional<std::string> relative = NormalizeRequestPath(caller.current_, r.path);
      // Answers 1 when the entry can be reached and 0 otherwise, never an error value.
      return Result16(relative && folder_.OpenBeneath(*relative, O_PATH).valid() ? 1 : 0);
    }
    default:
      return FailureAnswer(r.op);
  }
}

// Calls on a handle this caller opened, whose file still stands at its name.
FieldWriter FileServer::AnswerDatabaseByHandle(CallerSession& caller, const Request& r) {
  FieldWriter out;
  const auto found = caller.databases_.find(r.handle);
  // A handle this caller did not open is refused even if the engine holds it.
  if (found == caller.databases_.end()) return Byte(kRefused);
  Database& database = found->second;
  // Close comes before the StillInPlace check, so a moved file can still be closed; the entry is
  // erased whatever the engine answers.
  if (r.op == Op::kOkvCloseFile) {
    const uint8_t result = OKVCloseFile(r.handle);
    caller.databases_.erase(found);
    return Byte(result);
  }
  if (!database.StillInPlace()) return Byte(kRefused);
  switch (r.op) {
    case Op::kOkvCreateBTreeRec:
    case Op::kOkvCreateRec:
    case Op::kOkvUpdateRec:
      return AnswerRecordPiece(r, database);
    case Op::kOkvReadRecEQ:
    case Op::kOkvReadRecGE:
    case Op::kOkvReadRecGT:
    case Op::kOkvReadRecLE:
    case Op::kOkvReadRecLT:
      return AnswerKeyPiece(r, database);
    case Op::kOkvReadRec:
    case Op::kOkvReadRecHI:
    case Op::kOkvReadRecLO:
    case Op::kOkvReadRecNX:
    case Op::kOkvReadRecPR:
    case Op::kOkvReadRecIX:
      return AnswerRead(r, database);
    case Op::kOkvContinueRead:
      // Continuations serve the last record read: with a 600-byte record, offset 0 answered 254
      // bytes, 254 answers 254 more, and 508 answers the last 92.
      if (database.lastRecord.empty() || r.pieceOffset >= database.lastRecord.size()) return Byte(kRefused);
      return AnswerRecord(OKV_SUCCESS, database, r.pieceOffset);
    case Op::kOkvDeleteRec:
      return Byte(OKVDeleteRec(r.handle));
    case Op::kOkvFileInfo: {
      OKVFileInfoBuf info{};
      const uint8_t result = OKVFileInfo(r.handle, &info);
      if (result != OKV_SUCCESS) return Byte(result);
      out.U8(0);
      WriteFileInfo(out, info);
      return out;
    }
    case Op::kOkvGetRecIX: {
      uint32_t address = 0;
      const uint8_t result = OKVGetRecIX(r.handle, &address);
      if (result != OKV_SUCCESS) return Byte(result);
      out.U8(0).U32(address);
      return out;
    }
    case Op::kOkvGetSafeWrites: {
      uint8_t flag = 0;
      const uint8_t result = OKVGetSafeWrites(r.handle, &flag);
      if (result != OKV_SUCCESS) return Byte(result);
      out.U8(0).U8(flag);
      return out;
    }
    case Op::kOkvKeyInfo: {
      OKVKeyInfoBuf info{};
      const uint8_t result = OKVKeyInfo(r.handle, r.keyNumber, &info);
      if (result != OKV_SUCCESS) return Byte(result);
      out.U8(0).U16(info.keyOffset).U16(info.keyLength).U8(info.keyType);
      return out;
    }
    case Op::kOkvNumRecords: {
      uint32_t records = 0, nodes = 0;
      const uint8_t result = OKVNumRecords(r.handle, &records, &nodes);
      if (result != OKV_SUCCESS) return Byte(result);
      out.U8(0).U32(records).U32(nodes);
      return out;
    }
    case Op::kOkvSetSafeWrites:
      return Byte(OKVSetSafeWrites(r.handle, r.flag));
    case Op::kOkvSetFileID:
      return Byte(OKVSetFileID(r.handle, r.fileId));
    case Op::kOkvSetFileName:
      // The text is copied so the engine receives a zero-terminated name.
      return Byte(OKVSetFileName(r.handle, std::string(r.path).c_str()));
    case Op::kOkvSetKey:
      return Byte(OKVSetKey(r.handle, r.recordKey.data()));
    default:
      return FailureAnswer(r.op);
  }
}

FieldWriter FileServer::AnswerDatabaseByName(CallerSession& caller, const Request& r) {
  const std::optional<DatabaseName> target = DatabaseNameOf(folder_, caller.current_, r.path);
  if (!target) return Byte(kRefused);
  const char* name = target->enginePath.c_str();
  switch (r.op) {
    case Op::kOkvDeleteFile:
      return Byte(OKVDeleteFile(name));
    case Op::kOkvFinalizeCreate:
      return Byte(OKVFinalizeCreate(name));
    case Op::kOkvCreateFile: {
      // The decoded field need not hold a zero, so the name ends at its first zero or after
      // kFileNameTextSize bytes.
      const std::string text(reinterpret_cast<const char*>(r.fileNameText.data()),
                             strnlen(reinterpret_cast<const char*>(r.fileNameText.data()), kFileNameTextSize));
      return Byte(OKVCreateFile(name, r.openFlags, r.recordSize, r.encrypted, r.recordKey.data(), text.c_str(),
                                r.fileId));
    }
    case Op::kOkvCreateKey: {
      uint16_t keyNumber = 0;
      const uint8_t result = OKVCreateKey(name, r.keyType, r.keyOffset, r.keyLength, &keyNumber);
      if (result != OKV_SUCCESS) return Byte(result);
      FieldWriter out;
      out.U8(0).U16(keyNumber);
      return out;
    }
    default:
      return FailureAnswer(r.op);
  }
}

FieldWriter FileServer::AnswerOpenDatabase(CallerSession& caller, const Request& r) {
  std::optional<DatabaseName> target = DatabaseNameOf(folder_, caller.current_, r.path);
  // The open-count limit is checked before the engine opens anything.
  if (!target || !caller.MayOpen()) return Byte(kRefused);
  uint16_t handle = 0;
  uint8_t result = OKVOpenFile(target->enginePath.c_str(), r.openMode, &handle);
  if (result != OKV_SUCCESS) return Byte(result);
  OKVFileInfoBuf info{};
  result = OKVFileInfo(handle, &info);
  struct stat opened {};
  // The name's status after opening supplies the device and inode that StillInPlace later
  // compares; if it is no longer a regular file, the engine handle is closed again.
  const bool exists = ::fstatat(target->parent.folder.get(), target->parent.name.c_str(), &opened,
                                AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(opened.st_mode);
  if (result != OKV_SUCCESS || !exists) {
    OKVCloseFile(handle);
    return Byte(result != OKV_SUCCESS ? result : kRefused);
  }
  // operator[] reuses any stale entry under the same handle, so it is reset in full.
  Database& database = caller.databases_[handle];
  database = Database{};
  database.folder = std::move(target->parent.folder);
  database.name = std::move(target->parent.name);
  database.device = opened.st_dev;
  database.inode = opened.st_ino;
  database.recordSize = info.recordSize;
  FieldWriter out;
  out.U8(0).U16(handle);
  return out;
}

FieldWriter FileServer::AnswerRecordPiece(const Request& r, Database& database) {
  // A piece at offset 0 starts a new record; later pieces must be the same operation at an offset
  // equal to the bytes held.
  const bool continues = r.pieceOffset != 0;
  if (!continues) ClearPending(database.pending, database.pendingOp);
  if ((continues && (database.pendingOp != r.op || r.pieceOffset != database.pending.size())) ||
      database.pending.size() + r.data.size() > database.recordSize) {
    ClearPending(database.pending, database.pendingOp);
    return Byte(kRefused);
  }
  database.pendingOp = r.op;
  database.pending.insert(database.pending.end(), r.data.begin(), r.data.end());
  // Pieces are gathered until recordSize bytes: with a 600-byte record, pieces at 0, 250 and 500
  // answer success twice, and the third calls the engine.
  if (database.pending.size() < database.recordSize) return Byte(OKV_SUCCESS);
  // The buffer is moved out and cleared before the engine call, so the next record starts afresh
  // whatever the result.
  const std::vector<uint8_t> record = std::move(database.pending);
  ClearPending(database.pending, database.pendingOp);
  return Byte(RecordWriteOf(r.op)(r.handle, record.data()));
}

FieldWriter FileServer::AnswerKeyPiece(const Request& r, Database& database) {
  // The first piece looks up the key's length, which decides when the key value is complete.
  if (r.pieceOffset == 0) {
    ClearPending(database.pending, database.pendingOp);
    OKVKeyInfoBuf info{};
    if (const uint8_t result = OKVKeyInfo(r.handle, r.keyNumber, &info)) return Byte(result);
    database.pendingOp = r.op;
    database.pendingKeyNumber = r.keyNumber;
    database.pendingKeyLength = info.keyLength;
  }
  // Any mismatch in operation, key number or offset, or an overlong value, drops the buffer and
  // refuses.
  if (database.pendingOp != r.op || database.pendingKeyNumber != r.keyNumber ||
      r.pieceOffset != database.pending.size() ||
      database.pending.size() + r.data.size() > database.pendingKeyLength) {
    ClearPending(database.pending, database.pendingOp);
    return Byte(kRefused);
  }
  database.pending.insert(database.pending.end(), r.data.begin(), r.data.end());
  if (database.pending.size() < database.pendingKeyLength) return Byte(OKV_SUCCESS);
  const std::vector<uint8_t> keyValue = std::move(database.pending);
  ClearPending(database.pending, database.pendingOp);
  // The record buffer is sized before the read so that continued reads can later serve pieces of
  // it.
  database.lastRecord.assign(database.recordSize, 0);
  const uint8_t result = KeyedReadOf(r.op)(r.handle, r.keyNumber, keyValue.data(), database.lastRecord.data());
  return AnswerRecord(result, database, 0);
}

FieldWriter FileServer::AnswerRead(const Request& r, Database& database) {
  // Each read replaces the record that later continued reads serve.
  database.lastRecord.assign(database.recordSize, 0);
  uint8_t* record = database.lastRecord.data();
  uint8_t result = OKV_PARAMETER;
  if (r.op == Op::kOkvReadRec) {
    result = OKVReadRec(r.handle, record);
  } else if (r.op == Op::kOkvReadRecIX) {
    result = OKVReadRecIX(r.handle, r.recordAddress, record);
  } else {
    result = StepReadOf(r.op)(r.handle, r.keyNumber, record);
  }
  return AnswerRecord(result, database, 0);
}

FieldWriter FileServer::AnswerRecord(uint8_t result, Database& database, uint16_t offset) {
  if (result != OKV_SUCCESS) {
    // After a failure the record is cleared, so continued reads are refused until a read succeeds.
    database.lastRecord.clear();
    return Byte(result);
  }
  FieldWriter out;
  // Sends at most kAnswerPieceSize bytes from offset; callers keep offset below the record size.
  const size_t piece = std::min<size_t>(kAnswerPieceSize, database.lastRecord.size() - offset);
  out.U8(0).Bytes({database.lastRecord.data() + offset, piece});
  return out;
}

}  // namespace trk::tqpfs
