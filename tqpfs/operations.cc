// The operations of the remote file service as rows; see operations.h.
#include "tqpfs/operations.h"

#include <array>

namespace trk::tqpfs {

namespace {

// The fields, by what they carry.
constexpr RequestField kSlaveValue{"value", Wire::kU16, &Request::slaveValue};
// Each field ties a label for RequestLayoutText, a wire form and the Request member the field
// fills.
constexpr RequestField kHandle{"handle", Wire::kU16, &Request::handle};
constexpr RequestField kKeyNumber{"key number", Wire::kU16, &Request::keyNumber};
constexpr RequestField kPieceOffset{"offset", Wire::kU16, &Request::pieceOffset};
// kRecordPiece, kKeyValuePiece and kData all fill Request::data. They differ only in label and,
// for kData, in wire.
constexpr RequestField kRecordPiece{"piece", Wire::kRest, &Request::data};
constexpr RequestField kKeyValuePiece{"key-value piece", Wire::kRest, &Request::data};
constexpr RequestField kOpenFlags{"open flags", Wire::kU16, &Request::openFlags};
constexpr RequestField kRecordSize{"record size", Wire::kU16, &Request::recordSize};
constexpr RequestField kEncrypted{"encrypted", Wire::kU8, &Request::encrypted};
constexpr RequestField kRecordKey{"record key", Wire::kFixed32, &Request::recordKey};
constexpr RequestField kFileNameText{"file name text", Wire::kFixed32, &Request::fileNameText};
constexpr RequestField kFileId{"file ID", Wire::kU16, &Request::fileId};
// kDatabaseName, kText, kServedPath and kOldPath all fill Request::path. Only kNewPath uses
// secondPath, so rename is the one layout carrying two paths.
constexpr RequestField kDatabaseName{"name", Wire::kText, &Request::path};
constexpr RequestField kKeyType{"key type", Wire::kU8, &Request::keyType};
constexpr RequestField kKeyOffset{"key offset", Wire::kU16, &Request::keyOffset};
constexpr RequestField kKeyLength{"key length", Wire::kU16, &Request::keyLength};
constexpr RequestField kOpenMode{"open mode", Wire::kU8, &Request::openMode};
constexpr RequestField kRecordAddress{"address", Wire::kU32, &Request::recordAddress};
constexpr RequestField kFlag{"flag", Wire::kU8, &Request::flag};
constexpr RequestField kText{"text", Wire::kText, &Request::path};
// kKey and kRecordKey fill the same member with the same wire and differ only in label.
constexpr RequestField kKey{"key", Wire::kFixed32, &Request::recordKey};
constexpr RequestField kFindHandle{"find handle", Wire::kI32, &Request::findHandle};
constexpr RequestField kDate{"date", Wire::kDate, &Request::date};
constexpr RequestField kServedPath{"path", Wire::kText, &Request::path};
constexpr RequestField kAttributes{"attributes", Wire::kU32, &Request::attributes};
constexpr RequestField kDrive{"drive", Wire::kU8, &Request::drive};
constexpr RequestField kSearchFlags{"flags", Wire::kU32, &Request::searchFlags};
constexpr RequestField kPermission{"permission mode", Wire::kU16, &Request::permission};
constexpr RequestField kCount{"count", Wire::kU16, &Request::count};
constexpr RequestField kData{"data", Wire::kCounted, &Request::data};
constexpr RequestField kOrigin{"origin", Wire::kU16, &Request::origin};
// Labels need not be unique. This "offset" and kPieceOffset differ in wire and member, and in
// layout text only the wire suffix tells them apart.
constexpr RequestField kSeekOffset{"offset", Wire::kI32, &Request::seekOffset};
constexpr RequestField kOldPath{"old path", Wire::kText, &Request::path};
constexpr RequestField kNewPath{"new path", Wire::kText, &Request::secondPath};

// The request layouts, each shared by the operations that carry the same fields.
constexpr std::span<const RequestField> kNothing;
// RequestLayoutText lists fields in a layout's array order. A layout shared by several rows
// changes all of them at once. kNothing, an empty span, serves rows with no request fields.
constexpr RequestField kSlaveLayout[] = {kSlaveValue};
constexpr RequestField kHandleLayout[] = {kHandle};
// Shared by create record in key order, create record and update record.
constexpr RequestField kRecordPieceLayout[] = {kHandle, kPieceOffset, kRecordPiece};
constexpr RequestField kCreateFileLayout[] = {kOpenFlags, kRecordSize, kEncrypted, kRecordKey,
                                              kFileNameText, kFileId, kDatabaseName};
constexpr RequestField kCreateKeyLayout[] = {kKeyType, kKeyOffset, kKeyLength, kDatabaseName};
constexpr RequestField kNameLayout[] = {kDatabaseName};
constexpr RequestField kKeyNumberLayout[] = {kHandle, kKeyNumber};
constexpr RequestField kOpenFileLayout[] = {kOpenMode, kDatabaseName};
constexpr RequestField kContinueLayout[] = {kHandle, kPieceOffset};
// Used by the five comparing reads EQ, GE, GT, LE and LT. HI, LO, NX and PR carry only a key
// number.
constexpr RequestField kKeyValuePieceLayout[] = {kHandle, kKeyNumber, kPieceOffset, kKeyValuePiece};
constexpr RequestField kAddressLayout[] = {kHandle, kRecordAddress};
constexpr RequestField kFlagLayout[] = {kHandle, kFlag};
constexpr RequestField kFileIdLayout[] = {kHandle, kFileId};
constexpr RequestField kTextLayout[] = {kHandle, kText};
constexpr RequestField kKeyLayout[] = {kHandle, kKey};
constexpr RequestField kFindHandleLayout[] = {kFindHandle};
constexpr RequestField kDateLayout[] = {kDate};
// Shared by six rows: the attribute and date getters, making and removing folders, changing folder
// and removing files.
constexpr RequestField kPathLayout[] = {kServedPath};
constexpr RequestField kAttributesLayout[] = {kAttributes, kServedPath};
constexpr RequestField kDatePathLayout[] = {kDate, kServedPath};
constexpr RequestField kDriveLayout[] = {kDrive};
constexpr RequestField kFirstLayout[] = {kSearchFlags, kServedPath};
constexpr RequestField kOpenLayout[] = {kOpenFlags, kPermission, kServedPath};
constexpr RequestField kCreatLayout[] = {kPermission, kServedPath};
constexpr RequestField kReadLayout[] = {kHandle, kCount};
constexpr RequestField kWriteLayout[] = {kHandle, kCount, kData};
constexpr RequestField kSeekLayout[] = {kHandle, kOrigin, kSeekOffset};
// The only layout with two text fields.
constexpr RequestField kRenameLayout[] = {kOldPath, kNewPath};

using enum OpKind;
using enum Failure;

// Rows must stay in strictly ascending code order, which RowsAreSound enforces at compile time, so
// a new row goes at its code's place. Each row gives the code, a name, the kind, the request
// layout and the form its failure takes. The number of rows must stay below 255.
constexpr Operation kOperations[] = {
    {Op::kProductInformation, "product information", kService, kNothing, kResultByte},
    {Op::kAbort, "abort", kService, kNothing, kResultByte},
    {Op::kSlave, "slave", kService, kSlaveLayout, kResultByte},
    {Op::kDownloadCount, "download count", kService, kNothing, kResultByte},
    {Op::kCompare, "compare", kService, kNothing, kResultByte},
    {Op::kFsRequest, "fs request", kService, kNothing, kResultByte},
    {Op::kOkvAbortSession, "abort session", kEngine, kNothing, kResultByte},
    {Op::kOkvBeginSession, "begin session", kEngine, kNothing, kResultByte},
    {Op::kOkvCloseFile, "close database", kEngineHandle, kHandleLayout, kResultByte},
    {Op::kOkvCreateBTreeRec, "create record in key order", kEngineHandle, kRecordPieceLayout, kResultByte},
    {Op::kOkvCreateFile, "create database", kEngineName, kCreateFileLayout, kResultByte},
    {Op::kOkvCreateKey, "create key", kEngineName, kCreateKeyLayout, kResultByte},
    {Op::kOkvCreateRec, "create record", kEngineHandle, kRecordPieceLayout, kResultByte},
    {Op::kOkvDeleteFile, "delete database", kEngineName, kNameLayout, kResultByte},
    {Op::kOkvDeleteRec, "delete record", kEngineHandle, kHandleLayout, kResultByte},
    {Op::kOkvEndSession, "end session", kEngine, kNothing, kResultByte},
    {Op::kOkvFileExists, "database exists", kEngine, kNameLayout, kAnswerNo},
    {Op::kOkvFileInfo, "database information", kEngineHandle, kHandleLayout, kResultByte},
    {Op::kOkvGetRecIX, "record address", kEngineHandle, kHandleLayout, kResultByte},
    {Op::kOkvGetSafeWrites, "get safe writes", kEngineHandle, kHandleLayout, kResultByte},
    {Op::kOkvKeyInfo, "key information", kEngineHandle, kKeyNumberLayout, kResultByte},
    {Op::kOkvNumRecords, "record count", kEngineHandle, kHandleLayout, kResultByte},
    {Op::kOkvOpenFile, "open database", kEngine, kOpenFileLayout, kResultByte},
    {Op::kOkvContinueRead, "continue reading", kEngineHandle, kContinueLayout, kResultByte},
    {Op::kOkvReadRec, "read keyless record", kEngineHandle, kHandleLayout, kResultByte},
    {Op::kOkvReadRecEQ, "read EQ", kEngineHandle, kKeyValuePieceLayout, kResultByte},
    {Op::kOkvReadRecGE, "read GE", kEngineHandle, kKeyValuePieceLayout, kResultByte},
    {Op::kOkvReadRecGT, "read GT", kEngineHandle, kKeyValuePieceLayout, kResultByte},
    {Op::kOkvReadRecHI, "read HI", kEngineHandle, kKeyNumberLayout, kResultByte},
    {Op::kOkvReadRecIX, "read by address", kEngineHandle, kAddressLayout, kResultByte},
    {Op::kOkvReadRecLE, "read LE", kEngineHandle, kKeyValuePieceLayout, kResultByte},
    {Op::kOkvReadRecLO, "read LO", kEngineHandle, kKeyNumberLayout, kResultByte},
    {Op::kOkvReadRecLT, "read LT", kEngineHandle, kKeyValuePieceLayout, kResultByte},
    {Op::kOkvReadRecNX, "read NX", kEngineHandle, kKeyNumberLayout, kResultByte},
    {Op::kOkvReadRecPR, "read PR", kEngineHandle, kKeyNumberLayout, kResultByte},
    {Op::kOkvSetSafeWrites, "set safe writes", kEngineHandle, kFlagLayout, kResultByte},
    {Op::kOkvUpdateRec, "update record", kEngineHandle, kRecordPieceLayout, kResultByte},
    {Op::kOkvSetFileID, "set file ID", kEngineHandle, kFileIdLayout, kResultByte},
    {Op::kOkvSetFileName, "set file name text", kEngineHandle, kTextLayout, kResultByte},
    {Op::kOkvFinalizeCreate, "finalize database", kEngineName, kNameLayout, kResultByte},
    {Op::kOkvSetKey, "set record key", kEngineHandle, kKeyLayout, kResultByte},
    {Op::kCloseFind, "close find", kSearch, kFindHandleLayout, kResult16},
    {Op::kGetOsDate, "get clock", kMachine, kNothing, kResult16},
    {Op::kSetOsDate, "set clock", kMachine, kDateLayout, kResult16},
    {Op::kSetEof, "set end of file", kFileHandle, kHandleLayout, kResult16},
    {Op::kGetAttrib, "get attributes", kPath, kPathLayout, kResult16},
    {Op::kSetAttrib, "set attributes", kPath, kAttributesLayout, kResult16},
    {Op::kGetDate, "get file date", kPath, kPathLayout, kResult16},
    {Op::kSetDate, "set file date", kPath, kDatePathLayout, kResult16},
    {Op::kMakeDir, "make folder", kName, kPathLayout, kResult16},
    {Op::kRemoveDir, "remove folder", kName, kPathLayout, kResult16},
    {Op::kGetDir, "current folder", kMachine, kDriveLayout, kEmptyFolder},
    {Op::kChangeDir, "change folder", kPath, kPathLayout, kResult16},
    {Op::kFirst, "first", kSearch, kFirstLayout, kResult16},
    {Op::kNext, "next", kSearch, kFindHandleLayout, kResult16},
    {Op::kOpen, "open", kPath, kOpenLayout, kResult16},
    {Op::kClose, "close", kFileHandle, kHandleLayout, kResult16},
    {Op::kCreat, "creat", kPath, kCreatLayout, kResult16},
    {Op::kRemove, "remove file", kName, kPathLayout, kResult16},
    {Op::kRead, "read", kFileHandle, kReadLayout, kResult16},
    {Op::kWrite, "write", kFileHandle, kWriteLayout, kResult16},
    {Op::kLseek, "lseek", kFileHandle, kSeekLayout, kResult32},
    {Op::kTell, "tell", kFileHandle, kHandleLayout, kResult32},
    {Op::kEof, "end-of-file test", kFileHandle, kHandleLayout, kResult16},
    {Op::kCommit, "commit", kFileHandle, kHandleLayout, kResult16},
    {Op::kDrive, "drive space", kMachine, kDriveLayout, kResult16},
    {Op::kGetDisk, "current drive", kMachine, kNothing, kResult16},
    {Op::kSetDisk, "set drive", kMachine, kDriveLayout, kResult16},
    {Op::kRename, "rename", kName, kRenameLayout, kResult16},
};

// The slot alternative each wire needs: the request machine reads and writes
// the slot by its wire.
constexpr size_t SlotIndexOf(Wire wire) {
  // Gives the variant alternative a field's slot must hold for its wire. Fixed-32, rest and
  // counted share alternative 5. Example: kHandle is kU16, so &Request::handle must be held in
  // alternative 1.
  switch (wire) {
    case Wire::kU8: return 0;
    case Wire::kU16: return 1;
    case Wire::kU32: return 2;
    case Wire::kI32: return 3;
    case Wire::kText: return 4;
    case Wire::kFixed32:
    case Wire::kRest:
    case Wire::kCounted: return 5;
    case Wire::kDate: return 6;
  }
  // Returned for any Wire value outside the listed ones.
  return 7;
}

// Runs at compile time. Strictly ascending codes also rule out duplicate codes, which RowsByCode
// relies on. Every field's slot alternative must equal SlotIndexOf of its wire, so a wrong member
// or wire fails the build.
constexpr bool RowsAreSound() {
  for (size_t i = 0; i < std::size(kOperations); ++i) {
    if (i > 0 && kOperations[i - 1].op >= kOperations[i].op) return false;
    for (const RequestField& field : kOperations[i].request) {
      if (field.slot.index() != SlotIndexOf(field.wire)) return false;
    }
  }
  return true;
}
static_assert(RowsAreSound(), "rows in code order, each field's slot fitting its wire");

constexpr uint8_t kNoOperation = 0xFF;

// Builds a 256-entry table in which the entry for a row's code holds that row's index. Every other
// code keeps kNoOperation.
constexpr std::array<uint8_t, 256> RowsByCode() {
  std::array<uint8_t, 256> rows{};
  rows.fill(kNoOperation);
  // Casting to uint8_t means each code must fit in one byte.
  for (size_t i = 0; i < std::size(kOperations); ++i) rows[static_cast<uint8_t>(kOperations[i].op)] = static_cast<uint8_t>(i);
  return rows;
}
constexpr std::array<uint8_t, 256> kRowOfCode = RowsByCode();
// Ensures no row index can equal the kNoOperation marker.
static_assert(std::size(kOperations) < kNoOperation);

// Only numeric and fixed-32 wires get a suffix; text, date, rest and counted add none.
std::string_view WireSuffix(Wire wire) {
  switch (wire) {
    case Wire::kU8: return " u8";
    case Wire::kU16: return " u16";
    case Wire::kU32: return " u32";
    case Wire::kI32: return " i32";
    case Wire::kFixed32: return " 32";
    default: return "";
  }
}

}  // namespace

// The whole table, in ascending code order.
std::span<const Operation> Operations() { return kOperations; }

// Every byte value is a valid index into the 256-entry table, so no range check is needed. Codes
// without a row give nullptr.
const Operation* FindOperation(uint8_t code) {
  const uint8_t row = kRowOfCode[code];
  return row == kNoOperation ? nullptr : &kOperations[row];
}

// Example: kSeekLayout gives "handle u16, origin u16, offset i32", and kWriteLayout gives "handle
// u16, count u16, data". An empty layout gives an empty string.
std::string RequestLayoutText(const Operation& operation) {
  std::string text;
  for (const RequestField& field : operation.request) {
    if (!text.empty()) text += ", ";
    text += field.label;
    text += WireSuffix(field.wire);
  }
  return text;
}

}  // namespace trk::tqpfs
