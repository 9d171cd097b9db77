// The requests of the remote file service: operation codes, the fields a
// request carries, and the decoder and encoder of request bytes. The layout of
// each operation's request is its row in operations.cc: after the code byte,
// the row's fields in order, multi-byte values low byte first, texts narrow
// and zero-terminated.
//
// DecodeRequest is a pure function over bytes: it never reads beyond them and
// its result points into them (texts and data stay valid only as long as the
// request bytes do). EncodeRequest writes the fields of the request's
// operation, and only those; the others are ignored.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "tqpfs/fields.h"

namespace trk::tqpfs {

enum class Op : uint8_t {
  kProductInformation = 0,
  kAbort = 1,
  kSlave = 2,
  kDownloadCount = 3,
  kCompare = 4,
  kFsRequest = 5,
  kOkvAbortSession = 16,
  kOkvBeginSession = 17,
  kOkvCloseFile = 18,
  kOkvCreateBTreeRec = 19,
  kOkvCreateFile = 20,
  kOkvCreateKey = 21,
  kOkvCreateRec = 22,
  kOkvDeleteFile = 23,
  kOkvDeleteRec = 24,
  kOkvEndSession = 25,
  kOkvFileExists = 26,
  kOkvFileInfo = 27,
  kOkvGetRecIX = 28,
  kOkvGetSafeWrites = 29,
  kOkvKeyInfo = 30,
  kOkvNumRecords = 31,
  kOkvOpenFile = 32,
  kOkvContinueRead = 33,
  kOkvReadRec = 34,
  kOkvReadRecEQ = 35,
  kOkvReadRecGE = 36,
  kOkvReadRecGT = 37,
  kOkvReadRecHI = 38,
  kOkvReadRecIX = 39,
  kOkvReadRecLE = 40,
  kOkvReadRecLO = 41,
  kOkvReadRecLT = 42,
  kOkvReadRecNX = 43,
  kOkvReadRecPR = 44,
  kOkvSetSafeWrites = 45,
  kOkvUpdateRec = 46,
  kOkvSetFileID = 47,
  kOkvSetFileName = 48,
  kOkvFinalizeCreate = 49,
  kOkvSetKey = 50,
  kCloseFind = 228,
  kGetOsDate = 229,
  kSetOsDate = 230,
  kSetEof = 231,
  kGetAttrib = 232,
  kSetAttrib = 233,
  kGetDate = 234,
  kSetDate = 235,
  kMakeDir = 236,
  kRemoveDir = 237,
  kGetDir = 238,
  kChangeDir = 239,
  kFirst = 240,
  kNext = 241,
  kOpen = 242,
  kClose = 243,
  kCreat = 244,
  kRemove = 245,
  kRead = 246,
  kWrite = 247,
  kLseek = 248,
  kTell = 249,
  kEof = 250,
  kCommit = 251,
  kDrive = 252,
  kGetDisk = 253,
  kSetDisk = 254,
  kRename = 255
};

// Pieces of records and key values, and the data an answer can carry.
inline constexpr uint16_t kRecordPieceSize = 250;   // a record sent to the node
inline constexpr uint16_t kKeyPieceSize = 248;      // a key value sent to the node
inline constexpr uint16_t kAnswerPieceSize = 254;   // a record piece after the result byte
inline constexpr uint16_t kReadDataLimit = 253;     // data bytes after a read's i16 count
inline constexpr size_t kRecordKeySize = 32;
inline constexpr size_t kFileNameTextSize = 32;      // 31 characters and a zero
inline constexpr size_t kFindShortNameSize = 13;

struct DateFields {
  uint16_t year = 0;
  uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// One decoded request: the fields its operation carries; the others stay zero.
struct Request {
  Op op = Op::kProductInformation;
  uint16_t handle = 0;  // a file handle, or an engine handle
  uint16_t keyNumber = 0;
  uint16_t pieceOffset = 0;  // of a record or key-value piece, or of a continued read
  uint16_t count = 0;        // read and write
  uint16_t origin = 0;       // lseek
  int32_t seekOffset = 0;
  uint16_t openFlags = 0;   // open, OKV create file
  uint16_t permission = 0;  // open, creat
  uint32_t searchFlags = 0;
  uint32_t attributes = 0;
  int32_t findHandle = 0;
  uint32_t recordAddress = 0;
  uint8_t drive = 0;
  uint8_t openMode = 0;  // OKV open
  uint8_t flag = 0;      // safe writes
  uint8_t keyType = 0;
  uint16_t keyOffset = 0;
  uint16_t keyLength = 0;
  uint16_t recordSize = 0;
  uint8_t encrypted = 0;
  uint16_t fileId = 0;
  uint16_t slaveValue = 0;
  DateFields date{};
  std::string_view path{};        // a path, an engine file name, or a file name text
  std::string_view secondPath{};  // the new path of rename
  std::span<const uint8_t> data{};  // written bytes, or a record or key-value piece
  // 32 bytes each as decoded; a shorter one is sent zero-padded.
  std::span<const uint8_t> recordKey{};     // OKV create file, set record key
  std::span<const uint8_t> fileNameText{};  // OKV create file
};

enum class DecodeStatus {
  kOk,
  kEmpty,        // no code byte
  kUnknownCode,  // request.op holds the code all the same
  kMalformed     // the fields are not all there; request.op holds the code
};

DecodeStatus DecodeRequest(std::span<const uint8_t> bytes, Request& request);

// The request's bytes: its code and its operation's fields; overflowed() when
// they do not fit one frame. REQUIRES: request.op names an operation.
FieldWriter EncodeRequest(const Request& request);

// Whether a code names an operation of the service.
bool IsKnownOp(uint8_t code);

}  // namespace trk::tqpfs
