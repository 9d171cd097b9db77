// The serving node's dispatcher: answers the requests of the remote file
// service for one served folder, through the OKV engine for the database
// operations, on behalf of callers that each hold a CallerSession.
//
// Every request, of any length and content, gets an answer of at most 255
// bytes in its operation's layout: the operation's result, or its failure
// answer (its row in operations.h: -1 for the file operations, 1, the engine's
// parameter error, for the database operations) when the request is
// malformed, names a path outside the served folder, or names a handle its
// caller did not open. Unknown codes and empty requests are answered with the
// single byte 1. Each request goes to the handler of its operation's kind.
//
// A caller's session holds what the caller opened: its files, searches and
// engine handles, its current folder, and per engine handle the pieces of a
// record or key value still arriving and the last record read (for continued
// reads). A handle number of another caller is no handle. Ending a session
// (destroying it) closes all of it; a new session starts at the top of the
// served folder. Each caller may hold at most `openFiles` files and database
// files together and `searches` searches.
//
// Paths are resolved beneath the served folder by descriptor (confine.h); the
// engine is handed a database file as "/proc/self/fd/N/name", N the resolved
// folder's descriptor, after the last component was found to be no link and
// no other kind of entry than a regular file.
//
// Not thread-safe: one thread serves every caller. A session must not outlive
// the server that answered it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "tqpfs/confine.h"
#include "tqpfs/fields.h"
#include "tqpfs/local_files.h"
#include "tqpfs/local_search.h"
#include "tqpfs/request.h"

namespace trk::tqpfs {

inline constexpr uint8_t kProductCode = 0x46;
inline constexpr char kProductText[] = "TQPFS node v1.09";

struct CallerLimits {
  size_t openFiles = 32;  // files and database files
  size_t searches = 16;
};

struct ServerOptions {
  bool allowClockSetting = false;
};

class FileServer;

class CallerSession {
 public:
  explicit CallerSession(CallerLimits limits = {});
  CallerSession(const CallerSession&) = delete;
  CallerSession& operator=(const CallerSession&) = delete;
  ~CallerSession();  // closes the engine handles; files and searches close with their tables

  size_t openFiles() const { return files_.size() + databases_.size(); }
  size_t openSearches() const { return searches_.size(); }

 private:
  friend class FileServer;

  // An engine handle opened by this caller.
  struct Database {
    UniqueFd folder;    // holds the engine's path "/proc/self/fd/N/name"
    std::string name;   // its last component
    dev_t device = 0;   // the file opened, which must still stand at the name
    ino_t inode = 0;
    uint16_t recordSize = 0;
    Op pendingOp = Op::kProductInformation;  // of the pieces below
    uint16_t pendingKeyNumber = 0;
    uint16_t pendingKeyLength = 0;
    std::vector<uint8_t> pending;     // record or key-value pieces so far
    std::vector<uint8_t> lastRecord;  // for continued reads

    // Whether the file opened still stands at its name: the engine reopens it
    // by name in every call, and a link swapped in must not be followed.
    bool StillInPlace() const;
  };

  bool MayOpen() const { return openFiles() < limits_.openFiles; }

  CallerLimits limits_;
  FileTable files_;
  SearchList searches_;
  std::map<uint16_t, Database> databases_;
  std::string current_;  // relative to the served folder, without leading or trailing '/'
};

class FileServer {
 public:
  FileServer(ServedFolder folder, ServerOptions options);
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  FieldWriter Answer(CallerSession& caller, std::span<const uint8_t> requestBytes);

 private:
  using Database = CallerSession::Database;

  // One handler per kind of operation (operations.h), each a switch over its operations.
  FieldWriter AnswerServiceRequest(const Request& request) const;
  FieldWriter AnswerEngineRequest(CallerSession& caller, const Request& request);
  FieldWriter AnswerDatabaseByName(CallerSession& caller, const Request& request);
  FieldWriter AnswerDatabaseByHandle(CallerSession& caller, const Request& request);
  FieldWriter AnswerFileRequest(CallerSession& caller, const Request& request);
  // `relative`: the request's path beneath the served folder.
  FieldWriter AnswerPathRequest(CallerSession& caller, const Request& request, const std::string& relative);
  FieldWriter AnswerNameRequest(const CallerSession& caller, const Request& request, const std::string& relative);
  FieldWriter AnswerSearch(CallerSession& caller, const Request& request);
  FieldWriter AnswerMachineRequest(const CallerSession& caller, const Request& request);

  FieldWriter AnswerOpen(CallerSession& caller, const Request& request, const std::string& relative);
  FieldWriter AnswerOpenDatabase(CallerSession& caller, const Request& request);
  FieldWriter AnswerRecordPiece(const Request& request, Database& database);
  FieldWriter AnswerKeyPiece(const Request& request, Database& database);
  FieldWriter AnswerRead(const Request& request, Database& database);
  FieldWriter AnswerRecord(uint8_t result, Database& database, uint16_t offset);

  // The status of a search entry: a link counts only through what it leads to beneath the served folder.
  bool EntryStatusBeneath(const std::string& folder, int folderFd, const std::string& name, struct stat* status) const;

  ServedFolder folder_;
  ServerOptions options_;
  int32_t downloadCount_ = 0;  // files opened for writing through the service
};

}  // namespace trk::tqpfs
