// A model of what a power cut leaves on disk, for the engine's power-loss tests.
//
// DiskRecorder watches the engine's file access layer and keeps, in order,
// every change made inside one folder: files created and removed, bytes
// written, lengths set, files and the folder flushed. PowerCut replays that
// record over the folder's content before it and lists the contents a power
// cut could leave at each point:
//  - a file's content changes (writes and length changes) reach the disk in
//    any combination until the file is flushed; after its flush all of them have;
//  - a folder entry (a file created or removed) reaches the disk only when the
//    folder is flushed; until then the entry changes of one name arrive in
//    order, those of different names independently, and a file whose entry did
//    not arrive is lost with its content.
// A write may also be torn: given a sector size, each sector a write covers
// is a change of its own. Every combination is built while at most
// Limits::exhaustiveUpTo changes are pending; beyond that, the in-order
// prefixes and a random sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "okv/file_access.h"

namespace okv::powerloss {

using Bytes = std::vector<uint8_t>;
// A folder's files by name, with their content.
using FolderImage = std::map<std::string, Bytes>;

struct DiskOp {
  DiskChange kind;
  std::string name;  // inside the folder
  uint64_t offset = 0;
  Bytes bytes;
};

// Records the changes made inside `folder` while it lives (one at a time).
class DiskRecorder final : public DiskObserver {
 public:
  explicit DiskRecorder(std::string folder);
  ~DiskRecorder();
  DiskRecorder(const DiskRecorder&) = delete;
  DiskRecorder& operator=(const DiskRecorder&) = delete;

  void Seen(const DiskEvent& event) override;
  const std::vector<DiskOp>& ops() const { return ops_; }

 private:
  std::string folder_;
  std::vector<DiskOp> ops_;
};

FolderImage ReadFolder(const std::string& folder);
// Makes the folder hold exactly the image's files.
void WriteFolder(const std::string& folder, const FolderImage& image);
// A 64-bit digest of an image, to tell states apart.
uint64_t Digest(const FolderImage& image);

struct Limits {
  unsigned exhaustiveUpTo = 10;
  unsigned samples = 64;
};

class PowerCut {
 public:
  // sectorSize 0 keeps every write whole.
  PowerCut(const FolderImage& start, const std::vector<DiskOp>& ops, uint32_t seed, uint32_t sectorSize = 0);

  size_t point() const { return applied_; }
  // Applies the next recorded change.
  void Advance();
  // The content that is certainly on disk: every pending change lost.
  FolderImage Durable() const;
  // How many changes are pending (not yet flushed).
  size_t Pending() const;
  // Visits every content a power cut at this point could leave (repeats possible).
  void ForEachState(const Limits& limits, const std::function<void(const FolderImage&)>& visit);

 private:
  // One change that reaches the disk or not: a length set, a write or the
  // part of it in one sector, or a folder entry created or removed.
  struct Change {
    const DiskOp* op;
    size_t begin = 0;  // the part of a write's bytes
    size_t end = 0;
    int file = -1;  // of an entry change: the file bound to the name, -1 for a removal
  };
  struct File {
    Bytes durable;
    std::vector<size_t> pending;  // changes
  };

  void AddContentChanges(const DiskOp& op, File* file);
  void ApplyChange(const Change& change, Bytes* content) const;
  // The pending changes in the order they were made.
  std::vector<size_t> PendingChanges() const;
  // The content left when exactly the pending changes marked in kept arrived.
  FolderImage Build(const std::vector<bool>& kept) const;

  const std::vector<DiskOp>& ops_;
  const uint32_t sectorSize_;
  size_t applied_ = 0;
  std::vector<Change> changes_;
  std::vector<File> files_;
  std::map<std::string, int> live_;
  std::map<std::string, int> durable_;
  std::vector<size_t> pendingEntries_;  // changes
  std::mt19937 random_;
};

}  // namespace okv::powerloss
