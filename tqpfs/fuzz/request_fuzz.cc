// Fuzz entry point for the serving node.
//
// The input as one request: any bytes decode without reading beyond them,
// every text of a decoded request lies inside the request and holds no
// terminator, the lexical path check never lets a ".." or an absolute path
// through, and encoding the decoded request gives back the bytes it was
// decoded from.
//
// The input as a sequence of requests from several callers (each a caller
// byte, a length byte and that many request bytes) answered by a FileServer
// over a scratch folder that holds links to a folder outside: every answer
// has 1 to 255 bytes, and once the callers have gone nothing outside has
// changed and every descriptor they held is closed.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "fuzz_scratch.h"
#include "okv/okv.h"
#include "tqpfs/confine.h"
#include "tqpfs/request.h"
#include "tqpfs/server.h"

namespace {

using trk::tqpfs::Request;

bool Within(std::span<const uint8_t> whole, const void* start, size_t size) {
  const auto* begin = static_cast<const uint8_t*>(start);
  return size == 0 || (begin >= whole.data() && begin + size <= whole.data() + whole.size());
}

bool HasParentComponent(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

void CheckPath(std::span<const uint8_t> whole, std::string_view path) {
  if (!Within(whole, path.data(), path.size()) || path.find('\0') != std::string_view::npos) std::abort();
  const std::optional<std::string> normalized = trk::tqpfs::NormalizeRequestPath("current", path);
  if (!normalized) return;
  if (HasParentComponent(*normalized) || normalized->starts_with('/') ||
      normalized->find('\\') != std::string::npos) {
    std::abort();
  }
}

void CheckDecoding(std::span<const uint8_t> bytes) {
  Request request;
  if (trk::tqpfs::DecodeRequest(bytes, request) != trk::tqpfs::DecodeStatus::kOk) return;
  CheckPath(bytes, request.path);
  CheckPath(bytes, request.secondPath);
  if (!Within(bytes, request.data.data(), request.data.size()) ||
      !Within(bytes, request.recordKey.data(), request.recordKey.size()) ||
      !Within(bytes, request.fileNameText.data(), request.fileNameText.size())) {
    std::abort();
  }
  // The client's encoder writes back exactly the bytes the decoder took.
  // Only a request longer than a frame may not fit again.
  const trk::tqpfs::FieldWriter again = trk::tqpfs::EncodeRequest(request);
  if (again.overflowed()) {
    if (bytes.size() <= trk::tqpfs::kFrameDataSize) std::abort();
  } else if (again.size() > bytes.size() || !std::ranges::equal(again.bytes(), bytes.first(again.size()))) {
    std::abort();
  }
}

namespace fs = std::filesystem;

constexpr size_t kCallers = 3;
constexpr char kSecret[] = "outside";

size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A folder outside the served one that holds one file, made once per process;
// each input is served from a folder of its own beside it, with a subfolder, a
// link inside and links out, removed once the callers have gone.
class Playground {
 public:
  Playground() : outside_(trk::fuzz::ProcessScratch().path() / "outside") {
    fs::create_directories(outside_);
    std::ofstream(outside_ / "secret") << kSecret;
    struct stat status {};
    ::stat((outside_ / "secret").c_str(), &status);
    secretMode_ = status.st_mode;
    // The engine opens its lock file on its first call and keeps it.
    OKVBeginSession();
  }

  void Fill(const fs::path& served) const {
    fs::create_directories(served / "sub");
    std::ofstream(served / "sub/data") << "data";
    fs::create_directory_symlink("sub", served / "inside");
    fs::create_directory_symlink(outside_, served / "out");
    fs::create_directory_symlink("../outside", served / "up");
    fs::create_symlink(outside_ / "secret", served / "secret");
  }

  bool OutsideUnchanged() const {
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(outside_)) ++entries;
    std::ifstream secret(outside_ / "secret");
    std::string content;
    std::getline(secret, content);
    struct stat status {};
    return entries == 1 && content == kSecret && ::stat((outside_ / "secret").c_str(), &status) == 0 &&
           status.st_mode == secretMode_;
  }

 private:
  fs::path outside_;
  mode_t secretMode_ = 0;
};

void CheckSequence(std::span<const uint8_t> bytes) {
  static const Playground playground;
  const size_t descriptorsBefore = OpenDescriptors();
  {
    const trk::fuzz::ScratchFolder served(trk::fuzz::ProcessScratch().path(), "served");
    playground.Fill(served.path());
    auto server = std::make_unique<trk::tqpfs::FileServer>(
        *trk::tqpfs::ServedFolder::Open(served.path().string()), trk::tqpfs::ServerOptions{});
    std::array<std::unique_ptr<trk::tqpfs::CallerSession>, kCallers> callers;
    for (auto& caller : callers) caller = std::make_unique<trk::tqpfs::CallerSession>(trk::tqpfs::CallerLimits{4, 2});
    while (bytes.size() >= 2) {
      const size_t caller = bytes[0] % kCallers;
      const size_t length = std::min<size_t>(bytes[1], bytes.size() - 2);
      const trk::tqpfs::FieldWriter answer = server->Answer(*callers[caller], bytes.subspan(2, length));
      if (answer.size() == 0 || answer.size() > 255) std::abort();
      bytes = bytes.subspan(2 + length);
    }
  }
  if (!playground.OutsideUnchanged() || OpenDescriptors() != descriptorsBefore) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  CheckDecoding(bytes);
  CheckSequence(bytes);
  return 0;
}
