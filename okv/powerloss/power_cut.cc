// Power-cut model; see power_cut.h.
#include "okv/powerloss/power_cut.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

namespace okv::powerloss {


// Drops one trailing slash so that Seen can match names as the folder, a slash and a file name.
// Registers this recorder with faults::ObserveDisk; the destructor passes nullptr to the same
// call.
DiskRecorder::DiskRecorder(std::string folder) : folder_(std::move(folder)) {
  if (!folder_.empty() && folder_.back() == '/') folder_.pop_back();
  faults::ObserveDisk(this);
}

DiskRecorder::~DiskRecorder() { faults::ObserveDisk(nullptr); }

void DiskRecorder::Seen(const DiskEvent& event) {
  // A folder flush is recorded only when it names this folder itself, and it is stored with no
  // file name, offset or bytes.
  if (event.kind == DiskChange::kFlushFolder) {
    if (event.name == folder_) ops_.push_back({event.kind, {}, 0, {}});
    return;
  }
  const std::string_view name = event.name;
  // Keeps only names made of the folder, a slash and at least one more character. With folder
  // "db", "db/log" is kept as "log", while "dbx/log" and "db/" are dropped.
  if (name.size() <= folder_.size() + 1 || name.substr(0, folder_.size()) != folder_ || name[folder_.size()] != '/') {
    return;
  }
  // The name is stored relative to the folder, and the bytes are copied into the op, so the record
  // does not depend on the event after this call.
  ops_.push_back({event.kind, std::string(name.substr(folder_.size() + 1)), event.offset,
                  Bytes(event.bytes.begin(), event.bytes.end())});
}

// Sizes each entry's buffer from file_size, then reads the whole file into it under its bare file
// name.
FolderImage ReadFolder(const std::string& folder) {
  FolderImage image;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    Bytes& bytes = image[entry.path().filename().string()];
    bytes.resize(entry.file_size());
    std::ifstream in(entry.path(), std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return image;
}

// Entries missing from the image are removed first. Then every image file is rewritten with
// truncation, so a file on disk that is longer than its image shrinks to it.
void WriteFolder(const std::string& folder, const FolderImage& image) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!image.contains(entry.path().filename().string())) std::filesystem::remove(entry.path());
  }
  for (const auto& [name, bytes] : image) {
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

uint64_t Digest(const FolderImage& image) {
  // Starts from the file count, then folds in each name's hash and content hash in the map's
  // sorted name order. Equal images give equal digests within one run; std::hash is not required
  // to agree across runs.
  uint64_t digest = image.size();
  for (const auto& [name, bytes] : image) {
    const size_t content =
        std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    digest = digest * 1099511628211ull ^ std::hash<std::string>{}(name);
    digest = digest * 1099511628211ull ^ content;
  }
  return digest;
}

// Each starting file gets its own index in files_, bound to its name in both live_ and durable_,
// with nothing pending. ops_ is a reference, so the vector passed in must outlive this object.
PowerCut::PowerCut(const FolderImage& start, const std::vector<DiskOp>& ops, uint32_t seed, uint32_t sectorSize)
    : ops_(ops), sectorSize_(sectorSize), random_(seed) {
  for (const auto& [name, bytes] : start) {
    live_[name] = durable_[name] = static_cast<int>(files_.size());
    files_.push_back({bytes, {}});
  }
}

// Splits one write into pieces that never cross a sector boundary. With sector 512, offset 500 and
// 100 bytes, the first end is min(100, 512 - 500) = 12 and the second is 100, giving [0,12) and
// [12,100). The do-while still gives a length change or an empty write exactly one change.
void PowerCut::AddContentChanges(const DiskOp& op, File* file) {
  size_t begin = 0;
  do {
    size_t end = op.bytes.size();
    if (sectorSize_ != 0) {
      const uint64_t sectorEnd = ((op.offset + begin) / sectorSize_ + 1) * sectorSize_;
      end = std::min<size_t>(end, static_cast<size_t>(sectorEnd - op.offset));
    }
    file->pending.push_back(changes_.size());
    changes_.push_back({&op, begin, end});
    begin = end;
  } while (begin < op.bytes.size());
}

void PowerCut::ApplyChange(const Change& change, Bytes* content) const {
  const DiskOp& op = *change.op;
  // A length change truncates, or zero-extends, the content to op.offset.
  if (op.kind == DiskChange::kSetLength) {
    content->resize(op.offset);
    return;
  }
  const size_t end = op.offset + change.end;
  // Grows the content, zero-filled, so that it covers this piece, then copies the piece to offset
  // + begin.
  if (content->size() < end) content->resize(end);
  std::copy(op.bytes.begin() + static_cast<std::ptrdiff_t>(change.begin),
            op.bytes.begin() + static_cast<std::ptrdiff_t>(change.end),
            content->begin() + static_cast<std::ptrdiff_t>(op.offset + change.begin));
}

// Precondition: point() is below the number of recorded ops. A create binds the name to a fresh
// empty file at once in live_, but only in durable_ at the next folder flush. Writes to a name
// that is not live are ignored.
void PowerCut::Advance() {
  const DiskOp& op = ops_[applied_];
  switch (op.kind) {
    case DiskChange::kCreate:
      live_[op.name] = static_cast<int>(files_.size());
      files_.push_back({});
      pendingEntries_.push_back(changes_.size());
      changes_.push_back({&op, 0, 0, live_[op.name]});
      break;
    case DiskChange::kRemove:
      live_.erase(op.name);
      pendingEntries_.push_back(changes_.size());
      changes_.push_back({&op, 0, 0, -1});
      break;
    case DiskChange::kWrite:
    case DiskChange::kSetLength:
      if (live_.contains(op.name)) AddContentChanges(op, &files_[live_[op.name]]);
      break;
    case DiskChange::kFlush:
      if (live_.contains(op.name)) {
        File& file = files_[live_[op.name]];
        // A file flush makes all of that file's pending pieces durable, applied in the order they
        // were made.
        for (const size_t change : file.pending) ApplyChange(changes_[change], &file.durable);
        file.pending.clear();
      }
      break;
    case DiskChange::kFlushFolder:
      // Commits the pending entry changes in order, so the last create or remove of each name
      // decides its binding.
      for (const size_t entry : pendingEntries_) {
        const Change& change = changes_[entry];
        if (change.file < 0) {
          durable_.erase(change.op->name);
        } else {
          durable_[change.op->name] = change.file;
        }
      }
      pendingEntries_.clear();
      break;
  }
  ++applied_;
}

// Change indices grow as changes are made, so sorting all pending indices restores the order in
// which they were made.
std::vector<size_t> PowerCut::PendingChanges() const {
  std::vector<size_t> pending(pendingEntries_);
  for (const File& file : files_) pending.insert(pending.end(), file.pending.begin(), file.pending.end());
  std::sort(pending.begin(), pending.end());
  return pending;
}

size_t PowerCut::Pending() const { return PendingChanges().size(); }

// Starts from the durable bindings and replays the pending entry changes in order. Once one change
// of a name is dropped, every later change of that name is dropped too. For example, with a
// pending create then remove of "a" and kept {false, true}, both are skipped and "a" keeps its
// durable binding.
FolderImage PowerCut::Build(const std::vector<bool>& kept) const {
  std::map<std::string, int> bound = durable_;
  std::set<std::string> stopped;  // names whose entry changes stopped arriving
  for (const size_t entry : pendingEntries_) {
    const Change& change = changes_[entry];
    const std::string& name = change.op->name;
    if (stopped.contains(name) || !kept[entry]) {
      stopped.insert(name);
      continue;
    }
    if (change.file < 0) {
      bound.erase(name);
    } else {
      bound[name] = change.file;
    }
  }
  FolderImage image;
  // Only bound names appear in the image. Each file's content is its durable bytes plus its kept
  // pending pieces, applied in order.
  for (const auto& [name, index] : bound) {
    const File& file = files_[static_cast<size_t>(index)];
    Bytes content = file.durable;
    for (const size_t change : file.pending) {
      if (kept[change]) ApplyChange(changes_[change], &content);
    }
    image.emplace(name, std::move(content));
  }
  return image;
}

FolderImage PowerCut::Durable() const { return Build(std::vector<bool>(changes_.size(), false)); }

// With n pending changes up to exhaustiveUpTo, visits all 2^n masks; 3 pending changes give 8
// images. Beyond that limit, it visits n + 1 prefixes and then `samples` random masks. Changes
// that are not pending stay false in kept.
void PowerCut::ForEachState(const Limits& limits, const std::function<void(const FolderImage&)>& visit) {
  const std::vector<size_t> pending = PendingChanges();
  std::vector<bool> kept(changes_.size(), false);
  auto visitMask = [&](auto keep) {
    for (size_t i = 0; i < pending.size(); ++i) kept[pending[i]] = keep(i);
    visit(Build(kept));
  };
  if (pending.size() <= limits.exhaustiveUpTo) {
    for (uint64_t mask = 0; mask < (uint64_t{1} << pending.size()); ++mask) {
      visitMask([mask](size_t i) { return ((mask >> i) & 1) != 0; });
    }
    return;
  }
  for (size_t prefix = 0; prefix <= pending.size(); ++prefix) {
    visitMask([prefix](size_t i) { return i < prefix; });
  }
  std::bernoulli_distribution coin(0.5);
  for (unsigned sample = 0; sample < limits.samples; ++sample) {
    // random_ is a member, so repeated calls continue one seeded sequence rather than repeating
    // the same samples.
    visitMask([&](size_t) { return coin(random_); });
  }
}

}  // namespace okv::powerloss
