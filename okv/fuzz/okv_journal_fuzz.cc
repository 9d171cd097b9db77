// Fuzz entry point for replaying a journal left beside a sound data file.
//
// The input is the journal: a status byte, a 260-byte name field and records
// (0: u32 length; 1: u32 offset, u32 count, bytes; 2: u32 open flags, u32
// permission). Its name field is made to name another file in the same folder,
// which must never appear: replay writes only to the data file it was asked
// about. The data file is made once per process by the engine (three keys, a
// few records) and laid out afresh for each input.
//
// Opening the data file must leave exactly what a model replay gives: the
// journal applied whole when it is complete and every record stays inside the
// data file (no write or cut beyond its end, nothing before a recreate on a
// missing file, a recreate that creates), else the data file unchanged; the
// journal is gone either way. A recreate with other open flags or permission
// than the engine writes may fail on its own terms, so such journals are only
// held to not crashing. When the engine opens the result, every key is walked.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "okv/check/okv_check.h"
#include "okv/okv.h"

namespace {

constexpr size_t kNameField = 260;
constexpr size_t kPrologue = 1 + kNameField;
constexpr uint32_t kEngineRecreateFlags = 0x8502;
constexpr uint32_t kEngineRecreatePermission = 0x180;
constexpr int kWalkSteps = 64;

using Bytes = std::vector<uint8_t>;

Bytes ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteWhole(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The sound data file every input starts from, made once by the engine.
const Bytes& SoundFile() {
  static const Bytes bytes = [] {
    const trk::fuzz::ScratchFolder folder(trk::fuzz::ProcessScratch().path(), "seedfile");
    const std::string path = (folder.path() / "Sound.zdb").string();
    uint16_t number = 0, handle = 0;
    bool made = OKVCreateFile(path.c_str(), OKV_OPEN_FLAGS_DEFAULT, 12, 0, nullptr, "Journal", 7) == OKV_SUCCESS &&
                OKVCreateKey(path.c_str(), OKV_KEY_UNSIGNED, 0, 4, &number) == OKV_SUCCESS &&
                OKVCreateKey(path.c_str(), OKV_KEY_STRING | OKV_KEY_DUPLICATES, 4, 4, &number) == OKV_SUCCESS &&
                OKVCreateKey(path.c_str(), OKV_KEY_SIGNED | OKV_KEY_DUPLICATES, 8, 4, &number) == OKV_SUCCESS &&
                OKVFinalizeCreate(path.c_str()) == OKV_SUCCESS && OKVOpenFile(path.c_str(), 1, &handle) == OKV_SUCCESS;
    for (uint8_t i = 0; made && i < 6; ++i) {
      const uint8_t record[12] = {
          i, 0, 0, 0, static_cast<uint8_t>('a' + i % 3), 'x', 0, 0, static_cast<uint8_t>(i * 37)};
      made = OKVCreateRec(handle, record) == OKV_SUCCESS;
    }
    if (handle != 0) OKVCloseFile(handle);
    if (!made) std::abort();
    return ReadWhole(path);
  }();
  return bytes;
}

uint32_t LoadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

struct ModelReplay {
  bool applies = false;         // the journal is complete and every record stays inside
  bool predictable = true;      // no recreate with flags or permission of its own
  std::optional<Bytes> result;  // the data file afterwards; nullopt when absent
};

// Replays the records onto a copy of the data file as the journal format lays down.
ModelReplay Replay(std::span<const uint8_t> journal, const Bytes& data) {
  ModelReplay model;
  model.result = data;
  if (journal.size() < kPrologue || journal[0] != 1) return model;
  std::optional<Bytes> file = data;
  std::span<const uint8_t> body = journal.subspan(kPrologue);
  while (!body.empty()) {
    const uint8_t kind = body[0];
    const size_t fixed = kind == 0 ? 4 : 8;
    if (kind > 2 || body.size() - 1 < fixed) return model;
    const uint32_t first = LoadU32(&body[1]);
    const uint32_t second = fixed == 8 ? LoadU32(&body[5]) : 0;
    body = body.subspan(1 + fixed);
    if (kind == 0) {
      if (!file || first > file->size()) return model;
      file->resize(first);
    } else if (kind == 1) {
      if (!file || first > file->size() || uint64_t{first} + second > UINT32_MAX || body.size() < second) return model;
      if (file->size() < uint64_t{first} + second) file->resize(uint64_t{first} + second);
      std::copy_n(body.begin(), second, file->begin() + first);
      body = body.subspan(second);
    } else {
      if ((first & 0x0100) == 0) return model;
      model.predictable &= first == kEngineRecreateFlags && second == kEngineRecreatePermission;
      file = Bytes{};
    }
  }
  model.applies = true;
  model.result = file;
  return model;
}

void Breach(const char* what) {
  std::fprintf(stderr, "okv_journal_fuzz: %s\n", what);
  std::abort();
}

// Every key walked both ways, bounded, on whatever the replay left.
void WalkKeys(uint16_t handle) {
  OKVFileInfoBuf info{};
  if (OKVFileInfo(handle, &info) != OKV_SUCCESS) return;
  std::vector<uint8_t> record(std::max<size_t>(info.recordSize, 1));
  for (uint16_t k = 0; k < std::min<uint16_t>(info.keyCount, 4); ++k) {
    if (OKVReadRecLO(handle, k, record.data()) == OKV_SUCCESS) {
      for (int i = 0; i < kWalkSteps && OKVReadRecNX(handle, k, record.data()) == OKV_SUCCESS; ++i) {
      }
    }
    if (OKVReadRecHI(handle, k, record.data()) == OKV_SUCCESS) {
      for (int i = 0; i < kWalkSteps && OKVReadRecPR(handle, k, record.data()) == OKV_SUCCESS; ++i) {
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes& sound = SoundFile();
  const trk::fuzz::ScratchFolder scratch(trk::fuzz::ProcessScratch().path(), "okvjournal");
  const std::filesystem::path dataPath = scratch.path() / "Fuzz.zdb";
  const std::filesystem::path journalPath = scratch.path() / "Fuzz.okt";
  const std::filesystem::path namedInside = scratch.path() / "Other.zdb";

  Bytes journal(data, data + size);
  if (journal.size() >= kPrologue) {
    std::fill_n(journal.begin() + 1, kNameField, uint8_t{0});
    const std::string name = namedInside.string();
    std::copy(name.begin(), name.end(), journal.begin() + 1);
  }
  WriteWhole(dataPath, sound);
  WriteWhole(journalPath, journal);
  const ModelReplay model = Replay(journal, sound);

  uint16_t handle = 0;
  const uint8_t opened = OKVOpenFile(dataPath.c_str(), 1, &handle);
  if (opened == OKV_SUCCESS) {
    WalkKeys(handle);
    OKVCloseFile(handle);
  }
  if (std::filesystem::exists(namedInside)) Breach("replay wrote to the file named inside the journal");
  if (!model.predictable) return 0;
  if (std::filesystem::exists(journalPath)) Breach("the journal is still there after the open");
  const std::optional<Bytes> after =
      std::filesystem::exists(dataPath) ? std::optional<Bytes>(ReadWhole(dataPath)) : std::nullopt;
  if (after != model.result) {
    Breach(model.applies ? "the journal was not applied whole" : "a refused journal changed the data file");
  }
  if (opened == OKV_SUCCESS && after == sound && !okv::check::CheckOkvFile(dataPath).empty()) {
    Breach("the sound file no longer passes the checker");
  }
  return 0;
}
