// okvtool: a companion for people who look after OKV files. It shows a file's
// definition, lists its records in any key's order through the engine, runs the
// independent format checker, and makes demonstration files.
//
// `dump --fields` decodes the records of the files people edit through the
// record tables of schema/record_fields.h: one line per field in use under the
// custom feature and map flag (by default those of the Config.zdb and
// CfgOfc.zdb beside the file).
//
// Enciphered files: an engine handle starts with the record key stored in the
// file's header, and OKVSetKey combines the given bytes into it by exclusive or.
// `--key HEX` names the record key the records were actually written with, so
// the tool hands OKVSetKey (stored key XOR given key), which leaves the handle
// holding exactly the given key.
#include <strings.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "okv/check/okv_check.h"
#include "okv/okv.h"
#include "schema/field_codec.h"
#include "schema/record_fields.h"

namespace {

using RecordKey = std::array<uint8_t, 32>;

// Exit statuses: 0 for success, 1 only when check finds problems, 2 for usage and engine errors.
constexpr int kExitOk = 0;
constexpr int kExitProblems = 1;
constexpr int kExitError = 2;

// ---- Texts ------------------------------------------------------------------

constexpr const char* kUsage =
    "usage: okvtool [--key HEX] COMMAND ...\n"
    "\n"
    "commands:\n"
    "  info FILE                         header fields and key definitions\n"
    "  dump FILE [--key N] [--reverse] [--fields [--feature N] [--map|--no-map]]\n"
    "                                    records in key order, in hex or field by field\n"
    "  check FILE                        verify the file format; exit 1 when problems are found\n"
    "  sample FILE COUNT                 create a demonstration file of COUNT records\n"
    "\n"
    "--key HEX   the 64-hex-digit record key the file's records were enciphered with,\n"
    "            when it differs from the key stored in the file.\n"
    "'okvtool COMMAND --help' explains a command.\n";

constexpr const char* kInfoHelp =
    "usage: okvtool [--key HEX] info FILE\n"
    "Prints the header fields (version, file ID and name, record size, counts,\n"
    "levels, free list head, encryption and stored key) and, for every key, its\n"
    "offset, length, type and flags. Opening the file applies a complete journal\n"
    "left beside it.\n";

constexpr const char* kDumpHelp =
    "usage: okvtool [--key HEX] dump FILE [--key N] [--reverse] [--fields [--feature N] [--map|--no-map]]\n"
    "Lists the records in the order of key N (default 0), first to last, or last\n"
    "to first with --reverse. Each line holds the record's address, its bytes in\n"
    "hex and its printable text (other bytes as '.'). A file without keys shows\n"
    "its single record. '--key' followed by 64 hex digits is the record key,\n"
    "followed by a number it is the key to list by.\n"
    "--fields decodes the records of the fourteen files the office edits (Cash.zdb,\n"
    "Config.zdb, CustAcct.zdb, Customer.zdb, Dispatch.zdb, Driver.zdb, FuelType.zdb,\n"
    "MiscTran.zdb, Product.zdb, SysDefs.zdb, Tank.zdb, Tax.zdb, TaxCode.zdb,\n"
    "Volume.zdb, known by the file's name): a line 'record N at ADDRESS', then one\n"
    "line 'name = value' per field in use under the custom feature (--feature 0-7,\n"
    "default: the Config.zdb beside the file, else 0) and the product map flag\n"
    "(--map or --no-map, default: the CfgOfc.zdb beside the file, else off).\n"
    "Texts are quoted with other bytes as \\xNN; drop-downs show their code and text.\n";

constexpr const char* kCheckHelp =
    "usage: okvtool [--key HEX] check FILE\n"
    "Verifies every structural rule of the file from its bytes alone: header,\n"
    "key blocks, node layout, free list, every key's lists and their order, the\n"
    "counts, and that enciphered records decipher (with the stored key or --key).\n"
    "Prints one line per problem and exits 1, or prints 'FILE: OK' and exits 0.\n"
    "The file is not changed; a journal left beside it is not applied.\n";

constexpr const char* kSampleHelp =
    "usage: okvtool [--key HEX] sample FILE COUNT\n"
    "Creates FILE (which must not exist) with COUNT customer-like records of 72\n"
    "bytes: a unique text key (customer number, key 0) and an unsigned route\n"
    "number allowing duplicates (key 1). Safe writes are off while filling.\n"
    "With --key the records are enciphered with that key, which the file does not\n"
    "store: reading them back then needs the same --key.\n";

// ---- Small helpers ----------------------------------------------------------

void PrintEngineError(uint8_t code, OKVOperation operation, const std::string& file) {
  // The message OKVFormatError returns is printed on one line, prefixed with the tool's name.
  std::array<char, 512> line{};
  std::fprintf(stderr, "okvtool: %s\n", OKVFormatError(code, line.data(), line.size(), operation, file.c_str()));
}

// Exactly 64 hex digits, two per byte in order, upper or lower case: "0aFF..." gives bytes 0x0A,
// 0xFF. Any other length or character gives nothing.
std::optional<RecordKey> ParseRecordKey(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  RecordKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    unsigned value = 0;
    for (char c : hex.substr(2 * i, 2)) {
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    key[i] = static_cast<uint8_t>(value);
  }
  return key;
}

// At most ten decimal digits and no more than limit; signs and spaces are refused. It reads key
// numbers up to 254, features up to 7 and sample counts up to 10000000.
std::optional<unsigned long> ParseCount(std::string_view text, unsigned long limit) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value > limit) return std::nullopt;
  return value;
}

// Two lowercase digits per byte, high nibble first: byte 0x3C becomes "3c".
std::string Hex(const uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// Bytes 0x20 to 0x7E appear as themselves and any other byte as '.', so each record byte keeps
// exactly one column.
std::string Printable(const uint8_t* bytes, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? char(bytes[i]) : '.';
  return text;
}

// Only the bits under OKV_KEY_TYPE_MASK choose the name; flag bits such as no-case and duplicates
// are left for the caller to print.
const char* KeyTypeName(uint8_t type) {
  static constexpr const char* kNames[] = {"string", "bytes", "unsigned", "signed", "float"};
  unsigned base = type & OKV_KEY_TYPE_MASK;
  return base < std::size(kNames) ? kNames[base] : "unknown";
}

// The journal beside a data file: its extension replaced by ".okt".
std::string JournalNameOf(const std::string& file) {
  // A dot counts as the extension only when it follows the last slash: "data/Cust.zdb" gives
  // "data/Cust.okt", while "v1.2/Cust" gives "v1.2/Cust.okt".
  std::size_t slash = file.rfind('/');
  std::size_t dot = file.rfind('.');
  bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? file.substr(0, dot) : file) + ".okt";
}

// The raw header fields the engine's info call does not report.
struct LevelFields {
  uint32_t freeHead = 0;
  unsigned currentLevel = 0;
  unsigned maxLevel = 0;
};

// Reads the first 128 bytes directly, without the engine. It takes the free list head as a
// little-endian 32-bit value from bytes 8 to 11 and the levels from bytes 27 and 28. A file that
// can't be opened, or is shorter than 128 bytes, gives nothing.
std::optional<LevelFields> ReadLevelFields(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::array<uint8_t, 128> header{};
  std::size_t got = std::fread(header.data(), 1, header.size(), file);
  std::fclose(file);
  if (got != header.size()) return std::nullopt;
  LevelFields fields;
  fields.freeHead = static_cast<uint32_t>(header[8] | (header[9] << 8) | (header[10] << 16)) |
                    (static_cast<uint32_t>(header[11]) << 24);
  fields.currentLevel = header[27];
  fields.maxLevel = header[28];
  return fields;
}

// ---- An open file -----------------------------------------------------------

// An engine handle that closes itself.
class OpenFile {
 public:
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  // A moved-from object holds handle 0, so each engine handle is closed exactly once.
  ~OpenFile() {
    if (handle_ != 0) OKVCloseFile(handle_);
  }

  // Opens `path` and, when a record key is given, makes it the handle's key.
  static std::optional<OpenFile> Open(const std::string& path, const std::optional<RecordKey>& recordKey) {
    uint16_t handle = 0;
    uint8_t rc = OKVOpenFile(path.c_str(), 1, &handle);
    if (rc != OKV_SUCCESS) {
      PrintEngineError(rc, OKV_OP_OPEN_FILE, path);
      return std::nullopt;
    }
    // The object owns the handle from here on, so each later failure returns nothing and the
    // destructor closes the handle.
    std::optional<OpenFile> file(std::in_place, path, handle);
    rc = OKVFileInfo(handle, &file->info_);
    if (rc != OKV_SUCCESS) {
      PrintEngineError(rc, OKV_OP_FILE_INFO, path);
      return std::nullopt;
    }
    if (recordKey) {
      RecordKey change{};
      // With a stored byte of 0x5A and a wanted byte of 0x33, the change is 0x69, and 0x5A ^ 0x69
      // leaves 0x33 in the handle.
      for (std::size_t i = 0; i < change.size(); ++i) change[i] = file->info_.storedKey[i] ^ (*recordKey)[i];
      rc = OKVSetKey(handle, change.data());
      if (rc != OKV_SUCCESS) {
        PrintEngineError(rc, OKV_OP_SET_KEY, path);
        return std::nullopt;
      }
    }
    return file;
  }

  OpenFile(std::string path, uint16_t handle) : path_(std::move(path)), handle_(handle) {}
  // The file information moves with the handle, so a moved file still reports its record size and
  // key count.
  OpenFile(OpenFile&& other) noexcept : path_(std::move(other.path_)), handle_(other.handle_), info_(other.info_) {
    other.handle_ = 0;
  }

  uint16_t handle() const { return handle_; }
  const OKVFileInfoBuf& info() const { return info_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  uint16_t handle_ = 0;
  OKVFileInfoBuf info_{};
};

// ---- Decoded fields ---------------------------------------------------------

struct FieldOptions {
  // feature and map stay empty unless given on the command line; RunDump then reads them from the
  // files beside the dumped one.
  bool wanted = false;
  std::optional<unsigned> feature;
  std::optional<bool> map;
};

// The byte at `offset` of the single record of a file beside `path`, if any.
std::optional<uint8_t> ByteBeside(const std::string& path, const char* fileName, uint16_t offset) {
  // The sibling path keeps everything up to and including the last slash, so "data/Tank.zdb" looks
  // for "data/Config.zdb", and a bare name looks in the current folder.
  const std::size_t slash = path.rfind('/');
  const std::string beside = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + fileName;
  uint16_t handle = 0;
  if (!OKVFileExists(beside.c_str()) || OKVOpenFile(beside.c_str(), 1, &handle) != OKV_SUCCESS) return std::nullopt;
  OKVFileInfoBuf info{};
  std::optional<uint8_t> byte;
  // Reads the file's single record without a key order. A missing file, a failed open or read, or
  // a record no longer than offset gives nothing. Once the open has succeeded, the handle is
  // closed on every path.
  if (OKVFileInfo(handle, &info) == OKV_SUCCESS && info.recordSize > offset) {
    std::vector<uint8_t> record(info.recordSize);
    if (OKVReadRec(handle, record.data()) == OKV_SUCCESS) byte = record[offset];
  }
  OKVCloseFile(handle);
  return byte;
}

// Only the part after the last slash is compared, ignoring case, so "/x/CUSTOMER.ZDB" matches
// Customer.zdb; a name outside EditedFiles gives null.
const trk::schema::RecordLayout* LayoutForPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (const trk::schema::FileIndex file : trk::schema::EditedFiles()) {
    if (strcasecmp(name.c_str(), trk::schema::FileNameOf(file)) == 0) return trk::schema::LayoutOf(file);
  }
  return nullptr;
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Quote and backslash get a backslash before them. Other bytes outside 0x20 to 0x7E become
    // \xNN in upper-case hex, so a tab prints as \x09.
    if (byte == '"' || byte == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      quoted += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      quoted += escape;
    }
  }
  return quoted + "\"";
}

std::string DecodedValue(const trk::schema::FieldDefinition& field, const std::vector<uint8_t>& record) {
  using trk::schema::FieldKind;
  const std::string value = trk::schema::FieldValueText(field, record);
  switch (field.kind) {
    case FieldKind::kText:
    case FieldKind::kMultiLineText:
    case FieldKind::kPassword:
      return Quoted(value);
    case FieldKind::kChoice:
    case FieldKind::kCalibrationNode:
    case FieldKind::kCalibrationNumber: {
      // The field's text is read as an index into its choices: "2" with choices No, Yes, Auto
      // prints as 2 (Auto), while an index past the list prints the bare value.
      const std::size_t index = std::strtoul(value.c_str(), nullptr, 10);
      return index < field.choices.size() ? value + " (" + field.choices[index] + ")" : value;
    }
    default:
      return value;
  }
}

void PrintFields(const trk::schema::RecordLayout& layout, uint8_t feature, bool map, uint64_t number,
                 uint32_t address, const std::vector<uint8_t>& record) {
  std::printf("record %" PRIu64 " at %" PRIu32 "\n", number, address);
  for (const trk::schema::FieldDefinition& field : layout.fields) {
    // Inert fields and fields that InUse rejects for this feature and map flag are left out, so
    // the lines shown depend on both.
    if (field.kind == trk::schema::FieldKind::kInert || !trk::schema::InUse(field, feature, map)) continue;
    std::printf("  %s = %s\n", field.name.c_str(), DecodedValue(field, record).c_str());
  }
}

// ---- Commands ---------------------------------------------------------------

struct Arguments {
  std::optional<RecordKey> recordKey;
  std::vector<std::string> words;  // the command and its arguments, options included
};

// Every word is searched, so "dump FILE --help" also shows the command's help instead of running
// it.
bool WantsHelp(const std::vector<std::string>& words) {
  for (const auto& word : words) {
    if (word == "--help" || word == "-h") return true;
  }
  return false;
}

int UsageError(const char* help) {
  std::fputs(help, stderr);
  return kExitError;
}

int RunInfo(const Arguments& args) {
  // Exactly the command and one path; anything more is a usage error.
  if (args.words.size() != 2) return UsageError(kInfoHelp);
  const std::string& path = args.words[1];
  auto file = OpenFile::Open(path, args.recordKey);
  if (!file) return kExitError;
  const OKVFileInfoBuf& info = file->info();
  uint32_t records = 0;
  uint32_t nodes = 0;
  uint8_t rc = OKVNumRecords(file->handle(), &records, &nodes);
  if (rc != OKV_SUCCESS) {
    PrintEngineError(rc, OKV_OP_NUM_RECORDS, path);
    return kExitError;
  }
  std::printf("file:          %s\n", path.c_str());
  std::printf("version:       0x%04X\n", info.version);
  std::printf("file id:       %u\n", info.fileId);
  // %.31s stops after 31 characters even when the stored name has no terminator.
  std::printf("file name:     \"%.31s\"\n", info.fileName);
  std::printf("record size:   %u\n", info.recordSize);
  std::printf("open flags:    0x%04X\n", info.openFlags);
  // Reported as enciphered only when the flag is set and the header version is 0x0107 or later.
  std::printf("encrypted:     %s\n", info.encrypted != 0 && info.version >= 0x0107 ? "yes" : "no");
  std::printf("stored key:    %s\n", Hex(info.storedKey, sizeof info.storedKey).c_str());
  std::printf("records:       %" PRIu32 "\n", records);
  std::printf("nodes:         %" PRIu32 "\n", nodes);
  // When the raw header can't be read, these three lines are left out and the command still
  // succeeds.
  if (auto levels = ReadLevelFields(path)) {
    std::printf("free head:     %" PRIu32 "\n", levels->freeHead);
    std::printf("current level: %u\n", levels->currentLevel);
    std::printf("max level:     %u\n", levels->maxLevel);
  }
  std::printf("keys:          %u\n", info.keyCount);
  for (uint16_t k = 0; k < info.keyCount; ++k) {
    OKVKeyInfoBuf key{};
    rc = OKVKeyInfo(file->handle(), k, &key);
    if (rc != OKV_SUCCESS) {
      PrintEngineError(rc, OKV_OP_KEY_INFO, path);
      return kExitError;
    }
    // Any key whose type lacks the duplicates flag is described as unique.
    std::printf("key %u:         offset %u, length %u, type 0x%02X %s%s%s\n", k, key.keyOffset, key.keyLength,
                key.keyType, KeyTypeName(key.keyType), (key.keyType & OKV_KEY_NOCASE) ? ", no case" : "",
                (key.keyType & OKV_KEY_DUPLICATES) ? ", duplicates" : ", unique");
  }
  return kExitOk;
}

void PrintRecord(uint32_t address, const std::vector<uint8_t>& record) {
  std::printf("%10" PRIu32 "  %s  %s\n", address, Hex(record.data(), record.size()).c_str(),
              Printable(record.data(), record.size()).c_str());
}

// How each record is printed: in hex, or field by field through a record table.
struct RecordPrinter {
  // When layout is null each record prints as hex; otherwise it prints field by field under
  // feature and map.
  const trk::schema::RecordLayout* layout = nullptr;
  uint8_t feature = 0;
  bool map = false;
  uint64_t printed = 0;

  // The counter is raised before printing, so the first record is shown as record 1 in field mode.
  void operator()(uint32_t address, const std::vector<uint8_t>& record) {
    ++printed;
    if (layout) {
      PrintFields(*layout, feature, map, printed, address, record);
    } else {
      PrintRecord(address, record);
    }
  }
};

// A file without keys holds a single record, which is read without a key order and shown with the
// fixed address 128; when there is no record at all, nothing is printed and the command succeeds.
int DumpKeyless(const OpenFile& file, std::vector<uint8_t>& record, RecordPrinter& print) {
  uint8_t rc = OKVReadRec(file.handle(), record.data());
  if (rc == OKV_RECORD_NOT_FOUND) return kExitOk;
  if (rc != OKV_SUCCESS) {
    PrintEngineError(rc, OKV_OP_READ_REC, file.path());
    return kExitError;
  }
  print(128, record);
  return kExitOk;
}

int RunDump(const Arguments& args) {
  std::optional<std::string> path;
  unsigned long keyNumber = 0;
  bool reverse = false;
  FieldOptions fields;
  // Options may come before or after the path; the first word not starting with "--" is the path,
  // and a second such word is a usage error.
  for (std::size_t i = 1; i < args.words.size(); ++i) {
    const std::string& word = args.words[i];
    if (word == "--reverse") {
      reverse = true;
    } else if (word == "--fields") {
      fields.wanted = true;
    } else if (word == "--map" || word == "--no-map") {
      fields.map = word == "--map";
    } else if (word == "--feature" && i + 1 < args.words.size()) {
      auto number = ParseCount(args.words[++i], 7);
      if (!number) return UsageError(kDumpHelp);
      fields.feature = static_cast<unsigned>(*number);
    } else if (word == "--key" && i + 1 < args.words.size()) {
      auto number = ParseCount(args.words[++i], 254);
      if (!number) return UsageError(kDumpHelp);
      keyNumber = *number;
    } else if (!path && !word.starts_with("--")) {
      path = word;
    } else {
      return UsageError(kDumpHelp);
    }
  }
  if (!path) return UsageError(kDumpHelp);
  // --feature, --map and --no-map only apply with --fields and are refused without it.
  if ((fields.feature || fields.map) && !fields.wanted) return UsageError(kDumpHelp);
  RecordPrinter print;
  if (fields.wanted) {
    print.layout = LayoutForPath(*path);
    if (print.layout == nullptr) {
      std::fprintf(stderr, "okvtool: %s is none of the files whose fields are known (see 'okvtool dump --help')\n",
                   path->c_str());
      return kExitError;
    }
    // Without --feature, the feature is byte 15 of the record of the Config.zdb beside the file,
    // or 0 when that can't be read. Without --map or --no-map, the flag is on when byte 3 of the
    // CfgOfc.zdb record is nonzero, and off when that can't be read.
    print.feature = static_cast<uint8_t>(fields.feature ? *fields.feature : ByteBeside(*path, "Config.zdb", 15).value_or(0));
    print.map = fields.map ? *fields.map : ByteBeside(*path, "CfgOfc.zdb", 3).value_or(0) != 0;
  }
  auto file = OpenFile::Open(*path, args.recordKey);
  if (!file) return kExitError;
  std::vector<uint8_t> record(file->info().recordSize);
  // A record size that differs from the size its table expects is refused before any record is
  // read, so fields are only decoded from records of the table's size.
  if (print.layout && file->info().recordSize != trk::schema::EntryOf(print.layout->file).recordSize) {
    std::fprintf(stderr, "okvtool: %s holds records of %u bytes, not %u\n", path->c_str(), file->info().recordSize,
                 trk::schema::EntryOf(print.layout->file).recordSize);
    return kExitError;
  }
  if (file->info().keyCount == 0) return DumpKeyless(*file, record, print);
  // The key number was only checked against 254 while parsing; here it is checked against the
  // file's own key count.
  if (keyNumber >= file->info().keyCount) {
    std::fprintf(stderr, "okvtool: %s has %u keys; there is no key %lu\n", path->c_str(), file->info().keyCount,
                 keyNumber);
    return kExitError;
  }
  auto key = static_cast<uint16_t>(keyNumber);
  // A forward listing starts at the lowest key and steps to the next; --reverse starts at the
  // highest and steps to the previous.
  auto first = reverse ? OKVReadRecHI : OKVReadRecLO;
  auto step = reverse ? OKVReadRecPR : OKVReadRecNX;
  // operation names the call that produced rc, so an error on the first read is reported as the LO
  // or HI read, and any later one as NX or PR.
  OKVOperation operation = reverse ? OKV_OP_READ_REC_HI : OKV_OP_READ_REC_LO;
  // A damaged file may link in a circle: never list more records than it has nodes.
  uint64_t limit = uint64_t{file->info().nodeCount} + 1;
  uint8_t rc = first(file->handle(), key, record.data());
  for (uint64_t listed = 0; rc == OKV_SUCCESS; ++listed) {
    // With nodeCount 3 the limit is 4: four records print, and a fifth successful read stops the
    // listing with an error.
    if (listed == limit) {
      std::fprintf(stderr, "okvtool: %s: more records in key %u than nodes in the file; run check\n",
                   path->c_str(), key);
      return kExitError;
    }
    uint32_t address = 0;
    // Its result is not checked; when the call fails, the address shown is 0.
    OKVGetRecIX(file->handle(), &address);
    print(address, record);
    rc = step(file->handle(), key, record.data());
    operation = reverse ? OKV_OP_READ_REC_PR : OKV_OP_READ_REC_NX;
  }
  // The walk ends normally only with OKV_RECORD_NOT_FOUND; any other code is reported as an engine
  // error.
  if (rc != OKV_RECORD_NOT_FOUND) {
    PrintEngineError(rc, operation, *path);
    return kExitError;
  }
  return kExitOk;
}

int RunCheck(const Arguments& args) {
  if (args.words.size() != 2) return UsageError(kCheckHelp);
  const std::string& path = args.words[1];
  struct stat info {};
  // The journal is found only by its name beside the file; it just produces a note on standard
  // error and does not change the outcome.
  if (::stat(JournalNameOf(path).c_str(), &info) == 0) {
    std::fprintf(stderr, "okvtool: note: journal %s lies beside the file; it is checked without it\n",
                 JournalNameOf(path).c_str());
  }
  // The checker receives the 32 bytes of --key when one was given, and a null pointer otherwise.
  std::vector<std::string> problems = okv::check::CheckOkvFile(path, args.recordKey ? args.recordKey->data() : nullptr);
  for (const auto& problem : problems) std::printf("%s: %s\n", path.c_str(), problem.c_str());
  if (!problems.empty()) return kExitProblems;
  std::printf("%s: OK\n", path.c_str());
  return kExitOk;
}

// ---- The demonstration file -------------------------------------------------

// A customer-like record of 72 bytes.
constexpr uint16_t kSampleRecordSize = 72;
// The fields tile the record without gaps: number 0-11, name 12-43, route 44-47, balance 48-55,
// city 56-71, exactly 72 bytes.
constexpr uint16_t kNumberAt = 0;   // text[12], key 0, unique
constexpr uint16_t kNumberLength = 12;
constexpr uint16_t kNameAt = 12;    // text[32]
constexpr uint16_t kRouteAt = 44;   // u32, key 1, duplicates
constexpr uint16_t kBalanceAt = 48; // f64, hundredths kept as a double
constexpr uint16_t kCityAt = 56;    // text[16]

std::vector<uint8_t> SampleRecord(unsigned long index) {
  static constexpr const char* kFirst[] = {"Ada", "Ben", "Cleo", "Dov", "Esme", "Finn", "Gus", "Hana"};
  static constexpr const char* kLast[] = {"Marsh", "Quill", "Ostrander", "Vale", "Ngata", "Birch", "Lund"};
  static constexpr const char* kCities[] = {"Harlow Flats", "Pine Ridge", "Eastmoor", "Cold Spring", "Tarrow"};
  std::vector<uint8_t> record(kSampleRecordSize, 0);
  // At most width - 1 bytes are copied into the zeroed record, so every text keeps at least one
  // terminating zero.
  auto putText = [&](uint16_t at, std::size_t width, const std::string& text) {
    std::memcpy(record.data() + at, text.data(), std::min(text.size(), width - 1));
  };
  char number[kNumberLength + 8];
  // 7919 shares no factor with 10000000, so indexes below 10000000, the most RunSample allows,
  // give distinct numbers, as the unique key 0 requires; index 1 gives C0007919 and index 2 gives
  // C0015838.
  std::snprintf(number, sizeof number, "C%07lu", (index * 7919) % 10000000);
  putText(kNumberAt, kNumberLength, number);
  // The first name comes from index modulo 8 and the surname from index / 8 modulo 7, so the names
  // repeat every 56 records.
  putText(kNameAt, 32, std::string(kFirst[index % 8]) + " " + kLast[(index / 8) % 7]);
  // Routes run from 1 to 25 and repeat every 25 records, so key 1 holds many duplicates; the loop
  // stores the least significant byte first.
  uint32_t route = static_cast<uint32_t>(index % 25 + 1);
  for (int i = 0; i < 4; ++i) record[kRouteAt + i] = static_cast<uint8_t>(route >> (8 * i));
  // Balances run from 0.00 to 999.99, and index 1 gives 33.31; the double is copied in the
  // machine's own byte order.
  double balance = static_cast<double>((index * 3331) % 100000) / 100.0;
  std::memcpy(record.data() + kBalanceAt, &balance, sizeof balance);
  putText(kCityAt, 16, kCities[index % 5]);
  return record;
}

uint8_t CreateSampleDefinition(const std::string& path, bool encrypted, OKVOperation& failed) {
  static const RecordKey kNoStoredKey{};
  uint16_t number = 0;
  uint8_t rc = OKVCreateFile(path.c_str(), OKV_OPEN_FLAGS_DEFAULT, kSampleRecordSize, encrypted ? 1 : 0,
                             encrypted ? kNoStoredKey.data() : nullptr, "okvtool sample", 1);
  // failed is set before each step, so on an error the caller knows which call returned rc.
  failed = OKV_OP_CREATE_FILE;
  if (rc != OKV_SUCCESS) return rc;
  failed = OKV_OP_CREATE_KEY;
  rc = OKVCreateKey(path.c_str(), OKV_KEY_STRING, kNumberAt, kNumberLength, &number);
  // The route key is created only after the number key succeeded.
  if (rc == OKV_SUCCESS) rc = OKVCreateKey(path.c_str(), OKV_KEY_UNSIGNED | OKV_KEY_DUPLICATES, kRouteAt, 4, &number);
  if (rc != OKV_SUCCESS) return rc;
  failed = OKV_OP_FINALIZE_CREATE;
  return OKVFinalizeCreate(path.c_str());
}

int RunSample(const Arguments& args) {
  if (args.words.size() != 3) return UsageError(kSampleHelp);
  const std::string& path = args.words[1];
  // COUNT may be 0, which leaves a file with its keys and no records.
  auto count = ParseCount(args.words[2], 10000000);
  if (!count) return UsageError(kSampleHelp);
  OKVOperation failed{};
  uint8_t rc = CreateSampleDefinition(path, args.recordKey.has_value(), failed);
  if (rc != OKV_SUCCESS) {
    PrintEngineError(rc, failed, path);
    // Once the file exists, its partial definition is deleted; when creating the file itself
    // failed, nothing is deleted.
    if (failed != OKV_OP_CREATE_FILE) OKVDeleteFile(path.c_str());
    return kExitError;
  }
  auto file = OpenFile::Open(path, args.recordKey);
  if (!file) return kExitError;
  // Safe writes are turned off for the bulk fill, and the result of that call is not checked.
  OKVSetSafeWrites(file->handle(), 0);
  for (unsigned long i = 0; i < *count; ++i) {
    // A failed insert stops the fill and leaves the records written so far in the file.
    rc = OKVCreateRec(file->handle(), SampleRecord(i).data());
    if (rc != OKV_SUCCESS) {
      PrintEngineError(rc, OKV_OP_CREATE_REC, path);
      return kExitError;
    }
  }
  std::printf("%s: %lu records\n", path.c_str(), *count);
  return kExitOk;
}

// ---- Main -------------------------------------------------------------------

struct Command {
  const char* name;
  int (*run)(const Arguments&);
  const char* help;
};

// A command is chosen by an exact match of its name with the first remaining word.
constexpr Command kCommands[] = {
    {"info", RunInfo, kInfoHelp},
    {"dump", RunDump, kDumpHelp},
    {"check", RunCheck, kCheckHelp},
    {"sample", RunSample, kSampleHelp},
};

// Takes `--key HEX` out of the words; a `--key` followed by anything else is
// left for the command (dump's key number).
std::optional<Arguments> ParseArguments(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    // Anywhere on the line, a --key followed by a word of exactly 64 characters takes that word as
    // the record key; such a word that isn't all hex stops the tool with an error.
    if (word == "--key" && i + 1 < argc && std::strlen(argv[i + 1]) == 64) {
      args.recordKey = ParseRecordKey(argv[++i]);
      if (!args.recordKey) {
        std::fprintf(stderr, "okvtool: --key needs 64 hex digits\n");
        return std::nullopt;
      }
      continue;
    }
    args.words.emplace_back(word);
  }
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version count here only as the very first argument; after parsing, a first word
  // of --help, -h or help still shows the general usage.
  if (argc >= 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (argc >= 2 && std::string_view(argv[1]) == "--version") {
    std::printf("okvtool %s (PWOKV32 %s)\n", TRK_VERSION, verPWOKV);
    return kExitOk;
  }
  auto args = ParseArguments(argc, argv);
  if (!args) return kExitError;
  if (args->words.empty()) return UsageError(kUsage);
  for (const Command& command : kCommands) {
    if (args->words[0] != command.name) continue;
    // Help is shown instead of running the command wherever --help or -h appears among its words.
    if (WantsHelp(args->words)) {
      std::fputs(command.help, stdout);
      return kExitOk;
    }
    return command.run(*args);
  }
  if (args->words[0] == "--help" || args->words[0] == "-h" || args->words[0] == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  std::fprintf(stderr, "okvtool: unknown command '%s'\n", args->words[0].c_str());
  return UsageError(kUsage);
}
