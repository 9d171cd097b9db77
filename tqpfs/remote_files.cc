// File operations on a remote node; see remote_files.h.
#include "tqpfs/remote_files.h"

#include <algorithm>
#include <cstring>

#include "tqpfs/exchange.h"
#include "tqpfs/layouts.h"
#include "tqpfs/library.h"

namespace trk::tqpfs {

// Zeroes the whole record first, so both names end in a zero byte and any fields not copied here
// read as zero. Each name is cut to one byte less than its array, which keeps that last byte as
// the terminator.
void FillFindInfo(const FoundEntry& entry, std::string_view shortName, TQPFindInfo* info) {
  std::memset(info, 0, sizeof *info);
  info->attributes = entry.attributes;
  info->lastWriteTime = entry.lastWriteTime;
  info->size = entry.size;
  // An over-long short name keeps only its first bytes. The remaining byte of the array stays zero
  // from the memset.
  shortName = shortName.substr(0, sizeof info->shortName - 1);
  std::memcpy(info->shortName, shortName.data(), shortName.size());
  const size_t nameLength = std::min(entry.name.size(), sizeof info->longName - 1);
  std::memcpy(info->longName, entry.name.data(), nameLength);
}

namespace remote {

namespace {

// The i16 result that begins most file answers takes two bytes.
constexpr size_t kResult16Size = 2;
// The date is the year (u16) and five u8 fields, so 2 + 5 = 7 bytes: 9 in all.
constexpr size_t kDateAnswerSize = kResult16Size + 7;
// A u32 of attributes follows the result: 2 + 4 = 6 bytes.
constexpr size_t kAttributesAnswerSize = kResult16Size + 4;
// Four u32 drive figures follow the result: 2 + 16 = 18 bytes.
constexpr size_t kDriveAnswerSize = kResult16Size + 16;
// One drive byte follows the result: 3 bytes.
constexpr size_t kDiskAnswerSize = kResult16Size + 1;
// A found entry's name may end with the answer, without its terminator.
constexpr size_t kFirstAnswerSize = kResult16Size + 4 + kFoundEntryFixedSize;
// Same as the first answer, without the i32 find handle, because a next answer carries no handle.
constexpr size_t kNextAnswerSize = kResult16Size + kFoundEntryFixedSize;
// One result byte and an i32 count: 1 + 4 = 5 bytes.
constexpr size_t kDownloadCountAnswerSize = 5;

// The node checks, 213 for a request that does not fit, the exchange, then
// `unpack` over the answer (0, or 218 for an answer that does not fit its
// layout). Node 0 gets no answer and nothing is unpacked.
template <typename Unpack>
uint8_t Call(int node, TQPNodeAddress* address, const Request& fields, Unpack unpack) {
  // A nonzero check result is returned as is, and nothing is encoded or sent.
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  const FieldWriter request = EncodeRequest(fields);
  // A request that overflows its writer is never sent.
  if (request.overflowed()) return TQP_FLAG_20;
  Answer answer;
  if (const uint8_t result = Exchange(node, address, request.bytes(), answer)) return result;
  // With node 0, the out values the caller passed are left untouched.
  if (node == 0) return TQP_OK;
  // Whatever the unpacker returns becomes the call's result, so a short or malformed answer
  // surfaces as kBadReply.
  return unpack(answer.view());
}

// An answer that begins with an i16 result, and holds at least `sizeWhenZero`
// bytes when that result is 0. Calls `unpack(reader)` after the result.
template <typename T, typename Unpack>
auto Result16(T* result, size_t sizeWhenZero, Unpack unpack) {
  // The result pointer and unpacker are captured by value, so the lambda outlives the call that
  // built it.
  return [=](std::span<const uint8_t> answer) -> uint8_t {
    FieldReader in(answer);
    const int16_t value = in.I16();
    // A nonzero result needs only its two bytes. For example, GetAttributes accepts the 2-byte
    // answer of -1, but rejects a result of 0 in fewer than 6 bytes. Bytes past the expected size
    // are ignored.
    if (in.failed() || (value == 0 && answer.size() < sizeWhenZero)) return kBadReply;
    // Out values beyond the result are written only on success. The result itself is stored in
    // every accepted case.
    if (value == 0) unpack(in);
    *result = value;
    return TQP_OK;
  };
}

// Only the two result bytes are required, whatever the result. Any trailing bytes are ignored.
template <typename T>
auto Result16Only(T* result) {
  return Result16(result, kResult16Size, [](FieldReader&) {});
}

// Any i32 is stored as the result, with no size check for success beyond the four bytes read.
auto Result32(int* result) {
  return [=](std::span<const uint8_t> answer) -> uint8_t {
    FieldReader in(answer);
    const int32_t value = in.I32();
    if (in.failed()) return kBadReply;
    *result = value;
    return TQP_OK;
  };
}

}  // namespace

// Flags and mode are narrowed to the request's u16 fields. The handle is the node's i16 result,
// stored whatever its value.
uint8_t Open(int node, TQPNodeAddress* address, const char* path, int flags, int mode, int* handle) {
  const Request request{.op = Op::kOpen,
                        .openFlags = static_cast<uint16_t>(flags),
                        .permission = static_cast<uint16_t>(mode),
                        .path = path};
  return Call(node, address, request, Result16Only(handle));
}

// Like Open, with no open flags in the request.
uint8_t Create(int node, TQPNodeAddress* address, const char* path, int mode, int* handle) {
  const Request request{.op = Op::kCreat, .permission = static_cast<uint16_t>(mode), .path = path};
  return Call(node, address, request, Result16Only(handle));
}

// Serves every operation whose request is just a handle and whose answer is an i16 result.
uint8_t HandleCall(Op op, int node, TQPNodeAddress* address, int handle, int* result) {
  const Request request{.op = op, .handle = static_cast<uint16_t>(handle)};
  return Call(node, address, request, Result16Only(result));
}

// The position comes back as an i32 rather than an i16.
uint8_t Tell(int node, TQPNodeAddress* address, int handle, int* position) {
  const Request request{.op = Op::kTell, .handle = static_cast<uint16_t>(handle)};
  return Call(node, address, request, Result32(position));
}

// The request count is clamped to 65535 for its u16 field. The bytes accepted are capped again at
// kReadDataLimit; for example, count 100000 asks for 65535 and accepts at most min(100000,
// kReadDataLimit).
uint8_t Read(int node, TQPNodeAddress* address, int handle, void* buffer, unsigned count, int* countRead) {
  const Request request{.op = Op::kRead,
                        .handle = static_cast<uint16_t>(handle),
                        .count = static_cast<uint16_t>(std::min<unsigned>(count, UINT16_MAX))};
  // The smaller of the caller's count and the data limit bounds what may be copied into the
  // buffer.
  const size_t most = std::min<size_t>(count, kReadDataLimit);
  return Call(node, address, request, [&](std::span<const uint8_t> answer) -> uint8_t {
    FieldReader in(answer);
    const int16_t got = in.I16();
    // More data than was asked for would run past the caller's buffer.
    if (in.failed() || (got > 0 && static_cast<size_t>(got) > most)) return kBadReply;
    // A zero or negative result carries no data; it is stored as the count without touching the
    // buffer.
    const auto data = in.Bytes(got > 0 ? static_cast<size_t>(got) : 0);
    if (in.failed()) return kBadReply;
    // The lambda captures buffer and count by reference; this holds because Call runs it before
    // returning.
    if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
    *countRead = got;
    return TQP_OK;
  });
}

// The answer's i16 result is stored as the count written.
uint8_t Write(int node, TQPNodeAddress* address, int handle, const void* buffer, unsigned count,
              int* countWritten) {
  const Request request{.op = Op::kWrite,
                        .handle = static_cast<uint16_t>(handle),
                        .count = static_cast<uint16_t>(count),
                        .data = {static_cast<const uint8_t*>(buffer), count}};
  return Call(node, address, request, Result16Only(countWritten));
}

// The origin travels as u16 and the signed offset as i32. The new position comes back as an i32.
uint8_t Seek(int node, TQPNodeAddress* address, int handle, int offset, int origin, int* position) {
  const Request request{.op = Op::kLseek,
                        .handle = static_cast<uint16_t>(handle),
                        .origin = static_cast<uint16_t>(origin),
                        .seekOffset = offset};
  return Call(node, address, request, Result32(position));
}

// Serves every operation whose request is only a path.
uint8_t PathCall(Op op, int node, TQPNodeAddress* address, const char* path, int* result) {
  const Request request{.op = op, .path = path};
  return Call(node, address, request, Result16Only(result));
}

// Both paths travel as texts, the old one first.
uint8_t Rename(int node, TQPNodeAddress* address, const char* oldPath, const char* newPath, int* result) {
  const Request request{.op = Op::kRename, .path = oldPath, .secondPath = newPath};
  return Call(node, address, request, Result16Only(result));
}

// The answer is the i16 result and a text, even on failure, where the node sends -1 and an empty
// text. So anything shorter than 3 bytes is rejected before the result is looked at.
uint8_t GetDirectory(int node, TQPNodeAddress* address, uint8_t drive, char* directory, int* result) {
  const Request request{.op = Op::kGetDir, .drive = drive};
  return Call(node, address, request, [&](std::span<const uint8_t> answer) -> uint8_t {
    FieldReader in(answer);
    const int16_t value = in.I16();
    if (answer.size() < kResult16Size + 1) return kBadReply;
    // The directory is copied only for result 0. Any other result is stored with the buffer left
    // unchanged.
    if (value == 0) {
      // The text must fill the answer exactly: text, terminator, nothing after.
      const std::string_view text = in.Text();
      if (in.failed() || in.remaining() != 0) return kBadReply;
      // The caller's buffer must hold the text and its terminator.
      std::memcpy(directory, text.data(), text.size());
      directory[text.size()] = 0;
    }
    *result = value;
    return TQP_OK;
  });
}

// The u32 from the answer is cast to int for the caller.
uint8_t GetAttributes(int node, TQPNodeAddress* address, const char* path, int* attributes, int* result) {
  const Request request{.op = Op::kGetAttrib, .path = path};
  return Call(node, address, request, Result16(result, kAttributesAnswerSize, [&](FieldReader& in) {
                *attributes = static_cast<int>(in.U32());
              }));
}

uint8_t SetAttributes(int node, TQPNodeAddress* address, const char* path, int attributes, int* result) {
  const Request request{.op = Op::kSetAttrib, .attributes = static_cast<uint32_t>(attributes), .path = path};
  return Call(node, address, request, Result16Only(result));
}

// A null path asks for the node's own clock under the other operation code. The path field then
// travels as an empty text.
uint8_t GetDate(int node, TQPNodeAddress* address, const char* path, DateFields* date, int* result) {
  const Request request{.op = path ? Op::kGetDate : Op::kGetOsDate, .path = path ? path : ""};
  return Call(node, address, request,
              Result16(result, kDateAnswerSize, [&](FieldReader& in) { *date = ReadDate(in); }));
}

// A null path sets the node's clock rather than a file's date, sending an empty path.
uint8_t SetDate(int node, TQPNodeAddress* address, const char* path, const DateFields& date, int* result) {
  const Request request{.op = path ? Op::kSetDate : Op::kSetOsDate, .date = date, .path = path ? path : ""};
  return Call(node, address, request, Result16Only(result));
}

// The request is the code alone; the answer's single byte after the result is the current drive.
uint8_t GetDisk(int node, TQPNodeAddress* address, uint8_t* drive, int* result) {
  return Call(node, address, Request{.op = Op::kGetDisk},
              Result16(result, kDiskAnswerSize, [&](FieldReader& in) { *drive = in.U8(); }));
}

uint8_t SetDisk(int node, TQPNodeAddress* address, uint8_t drive, int* result) {
  const Request request{.op = Op::kSetDisk, .drive = drive};
  return Call(node, address, request, Result16Only(result));
}

// The four u32 values are read in the order bytes per sector, sectors per cluster, total clusters,
// free clusters.
uint8_t QueryDrive(int node, TQPNodeAddress* address, uint8_t drive, uint32_t* bytesPerSector,
                   uint32_t* sectorsPerCluster, uint32_t* totalClusters, uint32_t* freeClusters, int* result) {
  const Request request{.op = Op::kDrive, .drive = drive};
  return Call(node, address, request, Result16(result, kDriveAnswerSize, [&](FieldReader& in) {
                *bytesPerSector = in.U32();
                *sectorsPerCluster = in.U32();
                *totalClusters = in.U32();
                *freeClusters = in.U32();
              }));
}

// On success the answer holds the i32 find handle, then the found entry, whose name may run to the
// end of the answer. The find handle and info are written only then.
uint8_t First(int node, TQPNodeAddress* address, const char* path, int flags, int* findHandle, TQPFindInfo* info,
              int16_t* result) {
  const Request request{.op = Op::kFirst, .searchFlags = static_cast<uint32_t>(flags), .path = path};
  return Call(node, address, request, Result16(result, kFirstAnswerSize, [&](FieldReader& in) {
                *findHandle = in.I32();
                const FoundEntryFields found = ReadFoundEntry(in);
                // The info record is filled only while the library's named mutex is held, here and
                // in Next.
                platform::NamedMutexLock lock(LibraryMutex());
                FillFindInfo(found.entry, found.shortName, info);
              }));
}

// Passes the find handle from First. The answer carries just the entry after the result.
uint8_t Next(int node, TQPNodeAddress* address, int findHandle, TQPFindInfo* info, int16_t* result) {
  const Request request{.op = Op::kNext, .findHandle = findHandle};
  return Call(node, address, request, Result16(result, kNextAnswerSize, [&](FieldReader& in) {
                const FoundEntryFields found = ReadFoundEntry(in);
                platform::NamedMutexLock lock(LibraryMutex());
                FillFindInfo(found.entry, found.shortName, info);
              }));
}

uint8_t CloseFind(int node, TQPNodeAddress* address, int findHandle, int16_t* result) {
  const Request request{.op = Op::kCloseFind, .findHandle = findHandle};
  return Call(node, address, request, Result16Only(result));
}

// The answer's first byte is the call's result, and any bytes after it are ignored. An empty
// answer is a bad reply.
uint8_t ByteCall(Op op, int node, TQPNodeAddress* address, uint16_t slaveValue) {
  // Only the slave request carries the value.
  const Request request{.op = op, .slaveValue = slaveValue};
  return Call(node, address, request, [](std::span<const uint8_t> answer) -> uint8_t {
    return answer.empty() ? kBadReply : answer[0];
  });
}

// A nonzero first byte must stand alone and is returned as the result. A zero first byte must be
// followed by exactly an i32, so only a 5-byte answer yields a count.
uint8_t DownloadCount(int node, TQPNodeAddress* address, int* count) {
  return Call(node, address, Request{.op = Op::kDownloadCount}, [&](std::span<const uint8_t> answer) -> uint8_t {
    if (answer.empty()) return kBadReply;
    if (answer[0] != 0) return answer.size() == 1 ? answer[0] : kBadReply;
    if (answer.size() != kDownloadCountAnswerSize) return kBadReply;
    FieldReader in(answer.subspan(1));
    *count = in.I32();
    return TQP_OK;
  });
}

// Only an answer of exactly one byte is accepted, and that byte is returned.
uint8_t Compare(int node, TQPNodeAddress* address) {
  return Call(node, address, Request{.op = Op::kCompare}, [](std::span<const uint8_t> answer) -> uint8_t {
    return answer.size() == 1 ? answer[0] : kBadReply;
  });
}

}  // namespace remote
}  // namespace trk::tqpfs
