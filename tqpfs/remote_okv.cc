// OKV engine operations on a remote node; see remote_okv.h.
#include "tqpfs/remote_okv.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "tqpfs/exchange.h"
#include "tqpfs/layouts.h"
#include "tqpfs/library.h"

namespace trk::tqpfs::remote {

namespace {

// Returned for a missing argument and for a request too large to encode, in which case nothing is
// sent.
constexpr uint8_t kParameter = OKV_PARAMETER;
// The file name text travels in a 32-byte fixed field. A limit of 31 keeps at least one zero byte
// after the text.
constexpr size_t kMaxFileNameText = kFileNameTextSize - 1;
// The answer to a file-exists request is a lone i16, not an engine result byte.
constexpr size_t kFileExistsAnswerSize = 2;

// One exchange with the node checks already done; node 0 answers nothing.
uint8_t Send(int node, TQPNodeAddress* address, const Request& fields, Answer& answer) {
  // Callers must already have run CheckRemoteNode. An overflowing request returns kParameter here
  // rather than a node error.
  const FieldWriter request = EncodeRequest(fields);
  if (request.overflowed()) return kParameter;
  return Exchange(node, address, request.bytes(), answer);
}

// An answer of the engine's result and, when it is 0, exactly `payload` more
// bytes, handed to `unpack`.
template <typename Unpack>
uint8_t UnpackResult(const Answer& answer, size_t payload, Unpack unpack) {
  // A failing engine result must come alone. A success must carry exactly `payload` more bytes:
  // NumRecords, with payload 8, accepts only a 9-byte answer.
  const auto bytes = answer.view();
  if (bytes.empty()) return kBadReply;
  if (bytes[0] != OKV_SUCCESS) return bytes.size() == 1 ? bytes[0] : kBadReply;
  if (bytes.size() != 1 + payload) return kBadReply;
  FieldReader in(bytes.subspan(1));
  unpack(in);
  return OKV_SUCCESS;
}

// The node checks, the exchange and the unpacking of a result with `payload`
// bytes of out values.
template <typename Unpack>
uint8_t Call(int node, TQPNodeAddress* address, const Request& request, size_t payload, Unpack unpack) {
  // The node check runs first, so an invalid node never reaches encoding.
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  Answer answer;
  if (const uint8_t result = Send(node, address, request, answer)) return result;
  // For node 0 no answer is unpacked and the out values stay as they were.
  if (node == 0) return TQP_OK;
  return UnpackResult(answer, payload, unpack);
}

// Success here means an answer of exactly one byte.
uint8_t CallForResult(int node, TQPNodeAddress* address, const Request& request) {
  return Call(node, address, request, 0, [](FieldReader&) {});
}

// Copies the pieces of a record into `record` until it is complete: the first
// answer is at hand, further pieces are asked for with code 33.
uint8_t ReceiveRecord(const RemoteFile& file, const Answer& first, uint8_t* record) {
  // The first answer is copied because each further exchange overwrites `answer` in place.
  Answer answer = first;
  size_t offset = 0;
  for (;;) {
    const auto bytes = answer.view();
    if (bytes.empty()) return kBadReply;
    if (bytes[0] != OKV_SUCCESS) return bytes.size() == 1 ? bytes[0] : kBadReply;
    const auto piece = bytes.subspan(1);
    // An empty piece is rejected so every round moves the offset forward and the loop ends. A
    // piece past the record size is rejected so the copy stays within `record`.
    if (piece.empty() || piece.size() > file.recordSize - offset) return kBadReply;
    std::memcpy(record + offset, piece.data(), piece.size());
    offset += piece.size();
    // For example, a 1000-byte record arriving in 400-byte pieces asks for more at offsets 400 and
    // 800, and ends when the offset reaches 1000.
    if (offset == file.recordSize) return OKV_SUCCESS;
    const Request request{.op = Op::kOkvContinueRead,
                          .handle = file.handle,
                          .pieceOffset = static_cast<uint16_t>(offset)};
    // Later pieces go to the node and address stored when the file was opened, copied because
    // Exchange takes a non-const address.
    TQPNodeAddress address = file.address;
    if (const uint8_t result = Exchange(file.node, &address, EncodeRequest(request).bytes(), answer)) {
      return result;
    }
  }
}

// Sends the request whose answer begins the record, and receives the record.
// The file is one this library opened, so the node is never 0.
uint8_t ReadWithRequest(int node, TQPNodeAddress* address, const RemoteFile& file, const Request& request,
                        void* record) {
  // Unlike Call, there is no check for node 0 before the answer is read as a record.
  Answer answer;
  if (const uint8_t result = Send(node, address, request, answer)) return result;
  return ReceiveRecord(file, answer, static_cast<uint8_t*>(record));
}

}  // namespace

// Serves each operation whose request is the code alone and whose answer is a lone result byte.
uint8_t Session(Op op, int node, TQPNodeAddress* address) {
  return CallForResult(node, address, Request{.op = op});
}

// Rejected with kParameter before anything is sent: a null name, an encrypted file without a key,
// or a text longer than 31 bytes. A null text counts as empty.
uint8_t CreateFile(int node, TQPNodeAddress* address, const char* name, uint16_t openFlags, uint16_t recordSize,
                   uint8_t encrypted, const uint8_t* recordKey32, const char* fileNameText, uint16_t fileId) {
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  const std::string_view text = fileNameText ? fileNameText : "";
  if (name == nullptr || (encrypted && recordKey32 == nullptr) || text.size() > kMaxFileNameText) return kParameter;
  // No record key travels as zeros, the text zero-padded.
  const Request request{.op = Op::kOkvCreateFile,
                        .openFlags = openFlags,
                        .recordSize = recordSize,
                        .encrypted = encrypted,
                        .fileId = fileId,
                        .path = name,
                        .recordKey = recordKey32 ? std::span<const uint8_t>(recordKey32, kRecordKeySize)
                                                 : std::span<const uint8_t>(),
                        .fileNameText = {reinterpret_cast<const uint8_t*>(text.data()), text.size()}};
  return CallForResult(node, address, request);
}

// On success the answer's two payload bytes are the new key's number.
uint8_t CreateKey(int node, TQPNodeAddress* address, const char* name, uint8_t keyType, uint16_t keyOffset,
                  uint16_t keyLength, uint16_t* keyNumber) {
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  if (name == nullptr || keyNumber == nullptr) return kParameter;
  const Request request{
      .op = Op::kOkvCreateKey, .keyType = keyType, .keyOffset = keyOffset, .keyLength = keyLength, .path = name};
  return Call(node, address, request, 2, [&](FieldReader& in) { *keyNumber = in.U16(); });
}

// Serves each operation on a named database file whose request is only the name.
uint8_t NameCall(Op op, int node, TQPNodeAddress* address, const char* name) {
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  if (name == nullptr) return kParameter;
  return CallForResult(node, address, Request{.op = op, .path = name});
}

// Returns TQP_OK rather than the engine's code. With node 0, `exists` is left unwritten.
uint8_t FileExists(int node, TQPNodeAddress* address, const char* name, int* exists) {
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  if (name == nullptr || exists == nullptr) return kParameter;
  const Request request{.op = Op::kOkvFileExists, .path = name};
  Answer answer;
  if (const uint8_t result = Send(node, address, request, answer)) return result;
  if (node == 0) return TQP_OK;
  if (answer.length != kFileExistsAnswerSize) return kBadReply;
  FieldReader in(answer.view());
  *exists = in.I16();
  return TQP_OK;
}

// Opening takes three steps: the open, a file-info call for the record size, and registration in
// RemoteFiles. Later record transfers depend on that registration.
uint8_t OpenFile(int node, TQPNodeAddress* address, const char* name, uint8_t openMode, uint16_t* handle) {
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  if (name == nullptr || handle == nullptr) return kParameter;
  const Request request{.op = Op::kOkvOpenFile, .openMode = openMode, .path = name};
  uint16_t opened = 0;
  if (const uint8_t result = Call(node, address, request, 2, [&](FieldReader& in) { opened = in.U16(); })) {
    return result;
  }
  // With node 0 there is no handle to register, and `handle` is left unwritten.
  if (node == 0) return TQP_OK;
  OKVFileInfoBuf info{};
  if (const uint8_t result = FileInfo(node, address, opened, &info)) {
    // The handle just opened is closed again so it is not left open on the node. The close's own
    // result is dropped in favor of FileInfo's.
    CloseFile(node, address, opened);
    return result;
  }
  // The record size stored here bounds every later SendRecord and ReceiveRecord on this handle.
  RemoteFile file{.recordSize = info.recordSize, .handle = opened, .node = static_cast<uint16_t>(node)};
  // A null address leaves the entry's address at its default.
  if (address) file.address = *address;
  try {
    // Registration can only fail by running out of memory. The node's handle is then closed and
    // OKV_NO_MEMORY returned.
    RemoteFiles().Add(file);
  } catch (const std::bad_alloc&) {
    CloseFile(node, address, opened);
    return OKV_NO_MEMORY;
  }
  *handle = opened;
  return OKV_SUCCESS;
}

uint8_t CloseFile(int node, TQPNodeAddress* address, uint16_t handle) {
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  const uint8_t result = CallForResult(node, address, Request{.op = Op::kOkvCloseFile, .handle = handle});
  // The entry is dropped whatever the node answered, so a failed close still forgets the handle
  // locally.
  RemoteFiles().Remove(node, address, handle);
  return result;
}

uint8_t FileInfo(int node, TQPNodeAddress* address, uint16_t handle, OKVFileInfoBuf* info) {
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  if (info == nullptr) return kParameter;
  const Request request{.op = Op::kOkvFileInfo, .handle = handle};
  return Call(node, address, request, kFileInfoSize, [&](FieldReader& in) { *info = ReadFileInfo(in); });
}

uint8_t KeyInfo(int node, TQPNodeAddress* address, uint16_t handle, uint16_t keyNumber, OKVKeyInfoBuf* info) {
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  if (info == nullptr) return kParameter;
  const Request request{.op = Op::kOkvKeyInfo, .handle = handle, .keyNumber = keyNumber};
  // The 5 payload bytes are offset (u16), length (u16) and type (u8), in that order.
  return Call(node, address, request, 5, [&](FieldReader& in) {
    info->keyOffset = in.U16();
    info->keyLength = in.U16();
    info->keyType = in.U8();
  });
}

uint8_t NumRecords(int node, TQPNodeAddress* address, uint16_t handle, uint32_t* recordCount,
                   uint32_t* nodeCount) {
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  if (recordCount == nullptr || nodeCount == nullptr) return kParameter;
  const Request request{.op = Op::kOkvNumRecords, .handle = handle};
  // The 8 payload bytes are two u32 values: the record count, then the node count.
  return Call(node, address, request, 8, [&](FieldReader& in) {
    *recordCount = in.U32();
    *nodeCount = in.U32();
  });
}

uint8_t GetRecordAddress(int node, TQPNodeAddress* address, uint16_t handle, uint32_t* recordAddress) {
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  if (recordAddress == nullptr) return kParameter;
  const Request request{.op = Op::kOkvGetRecIX, .handle = handle};
  return Call(node, address, request, 4, [&](FieldReader& in) { *recordAddress = in.U32(); });
}

uint8_t GetSafeWrites(int node, TQPNodeAddress* address, uint16_t handle, uint8_t* flag) {
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  if (flag == nullptr) return kParameter;
  const Request request{.op = Op::kOkvGetSafeWrites, .handle = handle};
  return Call(node, address, request, 1, [&](FieldReader& in) { *flag = in.U8(); });
}

// The value goes both as the one-byte flag and as the u16 file id; which one travels depends on
// the operation's row. For example, 258 sent as the flag arrives as 2.
uint8_t HandleCall(Op op, int node, TQPNodeAddress* address, uint16_t handle, uint16_t value) {
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  // The operation's row decides which of the value's fields travels.
  const Request request{.op = op, .handle = handle, .flag = static_cast<uint8_t>(value), .fileId = value};
  return CallForResult(node, address, request);
}

uint8_t SetFileName(int node, TQPNodeAddress* address, uint16_t handle, const char* text) {
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  // The 31-byte limit keeps a zero byte in the 32-byte field.
  if (text == nullptr || std::strlen(text) > kMaxFileNameText) return kParameter;
  return CallForResult(node, address, Request{.op = Op::kOkvSetFileName, .handle = handle, .path = text});
}

uint8_t SetKey(int node, TQPNodeAddress* address, uint16_t handle, const uint8_t* key32) {
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  if (key32 == nullptr) return kParameter;
  // Exactly 32 bytes are read from key32.
  const Request request{.op = Op::kOkvSetKey, .handle = handle, .recordKey = {key32, kRecordKeySize}};
  return CallForResult(node, address, request);
}

// The handle must be registered, since its record size decides how many bytes go. Each piece names
// its offset and must succeed before the next is sent. With 128-byte pieces, a 300-byte record
// would go as 128 at 0, 128 at 128 and 44 at 256.
uint8_t SendRecord(Op op, int node, TQPNodeAddress* address, uint16_t handle, const void* record) {
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  const std::optional<RemoteFile> file = RemoteFiles().Find(node, address, handle);
  if (record == nullptr || !file) return kParameter;
  const auto* bytes = static_cast<const uint8_t*>(record);
  size_t offset = 0;
  // The do-while sends at least one request, even an empty piece when the record size is 0.
  do {
    const size_t piece = std::min<size_t>(kRecordPieceSize, file->recordSize - offset);
    const Request request{
        .op = op, .handle = handle, .pieceOffset = static_cast<uint16_t>(offset), .data = {bytes + offset, piece}};
    if (const uint8_t result = CallForResult(node, address, request)) return result;
    offset += piece;
  } while (offset < file->recordSize);
  return OKV_SUCCESS;
}

// Key info is fetched first, because the node receives exactly keyLength bytes of key value. These
// are sent in pieces whose last answer begins the record.
uint8_t ReadByKey(Op op, int node, TQPNodeAddress* address, uint16_t handle, uint16_t keyNumber,
                  const void* keyValue, void* record) {
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  const std::optional<RemoteFile> file = RemoteFiles().Find(node, address, handle);
  if (keyValue == nullptr || record == nullptr || !file) return kParameter;
  OKVKeyInfoBuf key{};
  if (const uint8_t result = KeyInfo(node, address, handle, keyNumber, &key)) return result;
  // A text key ends at its terminator, as the engine reads it; the rest travels as zeros.
  std::vector<uint8_t> value(key.keyLength, 0);
  // For a 10-byte text key given as "abc", 3 bytes are copied and 7 zeros follow. A key of another
  // type is copied at its full length.
  const size_t given = (key.keyType & OKV_KEY_TYPE_MASK) == OKV_KEY_STRING
                           ? strnlen(static_cast<const char*>(keyValue), key.keyLength)
                           : key.keyLength;
  if (given != 0) std::memcpy(value.data(), keyValue, given);
  size_t offset = 0;
  for (;;) {
    // A key length of 0 gives one empty piece, whose answer is then read as the record.
    const size_t piece = std::min<size_t>(kKeyPieceSize, value.size() - offset);
    const Request request{.op = op,
                          .handle = handle,
                          .keyNumber = keyNumber,
                          .pieceOffset = static_cast<uint16_t>(offset),
                          .data = {value.data() + offset, piece}};
    offset += piece;
    if (offset == value.size()) return ReadWithRequest(node, address, *file, request, record);
    Answer answer;
    if (const uint8_t result = Send(node, address, request, answer)) return result;
    // Every piece before the last must be answered by exactly one byte. A failure byte is returned
    // and the remaining pieces are not sent.
    if (answer.length != 1) return kBadReply;
    if (answer.bytes[0] != OKV_SUCCESS) return answer.bytes[0];
  }
}

// The same number fills both fields. The key number keeps only the low 16 bits, so 70000 would
// travel as key number 4464.
uint8_t Read(Op op, int node, TQPNodeAddress* address, uint16_t handle, uint32_t keyNumberOrAddress, void* record) {
  if (const uint8_t result = CheckRemoteNode(node)) return result;
  const std::optional<RemoteFile> file = RemoteFiles().Find(node, address, handle);
  if (record == nullptr || !file) return kParameter;
  // The operation's row decides whether a key number, an address or neither travels.
  const Request request{.op = op,
                        .handle = handle,
                        .keyNumber = static_cast<uint16_t>(keyNumberOrAddress),
                        .recordAddress = keyNumberOrAddress};
  // The registered file supplies the record size and the node to continue from.
  return ReadWithRequest(node, address, *file, request, record);
}

}  // namespace trk::tqpfs::remote
