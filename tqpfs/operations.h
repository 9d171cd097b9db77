// The operations of the remote file service, one row each: its code, its name,
// the fields of its request after the code byte, its kind (which part of the
// serving node answers it and what that part checks first) and the answer a
// request gets when it cannot be carried out.
//
// The request decoder and encoder (request.h), the serving node's dispatch and
// failure answers (server.cc) and the client's calls (remote_files.cc,
// remote_okv.cc) all read these rows, and a test holds them to the table of
// requests in docs/file-formats.md. A new operation is one row in
// operations.cc, its code in `Op`, its handler in the serving node under its
// kind, and its call in the client.
//
// The rows are constant data: safe to read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tqpfs/request.h"

namespace trk::tqpfs {

enum class OpKind : uint8_t {
  kService,       // answered by the node itself: product information, abort, slave ...
  kEngine,        // an engine call on no open file: sessions, open, file exists
  kEngineName,    // an engine call on a database file the request names
  kEngineHandle,  // an engine call on a handle the caller opened
  kFileHandle,    // a call on a file handle the caller opened
  kPath,          // a call on a path beneath the served folder
  kName,          // a change of a name in a folder beneath the served folder
  kSearch,        // first, next and close of a search
  kMachine,       // the node's clock, drives and the caller's current folder
};

// The answer to a request that cannot be carried out: malformed, naming a path
// outside the served folder, or a handle its caller did not open.
enum class Failure : uint8_t {
  kResultByte,   // the engine's parameter error, 1, alone
  kResult16,     // i16 -1
  kResult32,     // i32 -1
  kAnswerNo,     // i16 0: "no"
  kEmptyFolder,  // i16 -1 and an empty text
};

// How a field travels.
enum class Wire : uint8_t {
  kU8,
  kU16,
  kU32,
  kI32,
  kText,     // zero-terminated
  kFixed32,  // 32 bytes; a shorter value is sent zero-padded
  kRest,     // every byte left in the request
  kCounted,  // as many bytes as the request's count field
  kDate,     // year u16, month, day, hour, minute, second (u8 each)
};
inline constexpr size_t kFixedFieldSize = 32;
static_assert(kFixedFieldSize == kRecordKeySize && kFixedFieldSize == kFileNameTextSize);

// Where a field lands in a Request; the alternative follows from its Wire.
using RequestSlot = std::variant<uint8_t Request::*, uint16_t Request::*, uint32_t Request::*, int32_t Request::*,
                                 std::string_view Request::*, std::span<const uint8_t> Request::*,
                                 DateFields Request::*>;

struct RequestField {
  std::string_view label;  // as docs/file-formats.md names it
  Wire wire;
  RequestSlot slot;
};

struct Operation {
  Op op;
  std::string_view name;
  OpKind kind;
  std::span<const RequestField> request;
  Failure failure;
};

// Every operation, in code order.
std::span<const Operation> Operations();

// The operation of a code; null when the code names none.
const Operation* FindOperation(uint8_t code);

// The request's fields after the code as the file formats list them:
// "handle u16, offset u16, piece"; empty when there are none.
std::string RequestLayoutText(const Operation& operation);

}  // namespace trk::tqpfs
