// Fuzz entry point for sequences of engine calls, checked against a model.
//
// Every input starts from a new file of 16-byte records with three keys:
//   key 0  unsigned, 2 bytes at 0, unique       (the record's id)
//   key 1  text, 4 bytes at 2, duplicates       (case folded when the first
//                                                input byte is odd)
//   key 2  signed, 4 bytes at 6, duplicates
// and bytes 10..15 carrying a serial, so that every record added is distinct.
// The rest of the input is cut into 4-byte calls (operation, a, b, c): add,
// update or delete by id, keyed searches of every kind, whole walks both ways,
// a close and reopen with safe writes switched, a count. The model is a plain
// list of records; every answer the engine gives must be the model's, and
// the file must pass the checker at the end. A wrong answer aborts, so the
// fuzzer keeps the input.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "okv/check/okv_check.h"
#include "okv/okv.h"

namespace {

constexpr uint16_t kRecordSize = 16;
constexpr size_t kMostCalls = 64;
constexpr uint8_t kIds = 24;  // few ids, so that adds collide and searches hit
constexpr std::array<uint8_t, 4> kLetters = {'\0', 'a', 'A', 'b'};

using Record = std::array<uint8_t, kRecordSize>;

enum class Key : uint16_t { kId = 0, kText = 1, kNumber = 2 };
enum class Search { kEqual, kGreaterOrEqual, kGreater, kLessOrEqual, kLess };

void Fail(const char* what, unsigned call) {
  std::fprintf(stderr, "okv_sequence_fuzz: call %u: %s\n", call, what);
  std::abort();
}

uint16_t IdOf(const Record& r) { return static_cast<uint16_t>(r[0] | r[1] << 8); }

int32_t NumberOf(const Record& r) {
  uint32_t raw = 0;
  std::memcpy(&raw, &r[6], 4);
  return static_cast<int32_t>(raw);
}

// The text key as compared: up to its terminator, letters folded when asked.
std::string TextOf(const Record& r, bool folded) {
  std::string text;
  for (size_t i = 2; i < 6 && r[i] != 0; ++i) {
    text += static_cast<char>(folded && r[i] >= 'A' && r[i] <= 'Z' ? r[i] - 'A' + 'a' : r[i]);
  }
  return text;
}

struct Layout {
  bool folded = false;

  int Compare(Key key, const Record& a, const Record& b) const {
    auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (key) {
      case Key::kId:
        return order(IdOf(a), IdOf(b));
      case Key::kText:
        return order(TextOf(a, folded), TextOf(b, folded));
      default:
        return order(NumberOf(a), NumberOf(b));
    }
  }
};

Record MakeRecord(uint8_t id, uint8_t letters, uint8_t number, uint32_t serial) {
  Record r{};
  r[0] = id % kIds;
  for (size_t i = 0; i < 4; ++i) r[2 + i] = kLetters[(letters >> (2 * i)) & 3];
  const int32_t value = static_cast<int8_t>(number);
  std::memcpy(&r[6], &value, 4);
  std::memcpy(&r[10], &serial, 4);
  r[14] = 0x5A;
  r[15] = static_cast<uint8_t>(serial >> 24);
  return r;
}

class Run {
 public:
  Run(const std::string& path, Layout layout) : path_(path), layout_(layout) {}

  bool Create() {
    uint16_t number = 0;
    const uint8_t textType = OKV_KEY_STRING | OKV_KEY_DUPLICATES | (layout_.folded ? OKV_KEY_NOCASE : 0);
    return OKVCreateFile(path_.c_str(), OKV_OPEN_FLAGS_DEFAULT, kRecordSize, 0, nullptr, "Sequence", 1) ==
               OKV_SUCCESS &&
           OKVCreateKey(path_.c_str(), OKV_KEY_UNSIGNED, 0, 2, &number) == OKV_SUCCESS &&
           OKVCreateKey(path_.c_str(), textType, 2, 4, &number) == OKV_SUCCESS &&
           OKVCreateKey(path_.c_str(), OKV_KEY_SIGNED | OKV_KEY_DUPLICATES, 6, 4, &number) == OKV_SUCCESS &&
           OKVFinalizeCreate(path_.c_str()) == OKV_SUCCESS && OKVOpenFile(path_.c_str(), 1, &handle_) == OKV_SUCCESS;
  }

  void Call(unsigned call, const uint8_t* op) {
    call_ = call;
    switch (op[0] % 8) {
      case 0:
      case 1:
        Add(op[0] % 8 == 1, MakeRecord(op[1], op[2], op[3], ++serial_));
        break;
      case 2:
        Update(op[1] % kIds, op[2], op[3]);
        break;
      case 3:
        Delete(op[1] % kIds);
        break;
      case 4:
        Find(static_cast<Key>(op[1] % 3), static_cast<Search>(op[2] % 5), MakeRecord(op[3], op[3], op[3], 0));
        break;
      case 5:
        Walk(static_cast<Key>(op[1] % 3), (op[2] & 1) != 0);
        break;
      case 6:
        Reopen((op[1] & 1) != 0);
        break;
      default:
        Count();
        break;
    }
  }

  void Finish() {
    Walk(Key::kId, false);
    if (OKVCloseFile(handle_) != OKV_SUCCESS) Fail("close failed", call_);
    handle_ = 0;
    const std::vector<std::string> problems = okv::check::CheckOkvFile(path_);
    for (const auto& line : problems) std::fprintf(stderr, "  %s\n", line.c_str());
    if (!problems.empty()) Fail("the checker refuses the file", call_);
  }

  ~Run() {
    if (handle_ != 0) OKVCloseFile(handle_);
  }

 private:
  std::vector<Record>::iterator ModelById(uint16_t id) {
    return std::find_if(model_.begin(), model_.end(), [&](const Record& r) { return IdOf(r) == id; });
  }

  bool InModel(const Record& r) const { return std::find(model_.begin(), model_.end(), r) != model_.end(); }

  void Add(bool balanced, const Record& record) {
    const uint8_t rc = balanced ? OKVCreateBTreeRec(handle_, record.data()) : OKVCreateRec(handle_, record.data());
    const bool taken = ModelById(IdOf(record)) != model_.end();
    if (rc != (taken ? OKV_DUPLICATE_KEY : OKV_SUCCESS)) Fail("add answered wrongly", call_);
    if (!taken) model_.push_back(record);
    Count();
  }

  // Makes the record with this id current; whether it was found must match the model.
  bool Select(uint16_t id) {
    Record probe{};
    probe[0] = static_cast<uint8_t>(id);
    Record got{};
    const bool found = OKVReadRecEQ(handle_, 0, probe.data(), got.data()) == OKV_SUCCESS;
    const auto expected = ModelById(id);
    if (found != (expected != model_.end()) || (found && got != *expected)) {
      Fail("search by id answered wrongly", call_);
    }
    return found;
  }

  void Update(uint16_t id, uint8_t change, uint8_t number) {
    if (!Select(id)) return;
    const auto old = ModelById(id);
    // A new id for every other change, so that updates also move records and collide.
    const uint8_t newId = (change & 0x80) ? change % kIds : static_cast<uint8_t>(id);
    const Record fresh = MakeRecord(newId, change, number, ++serial_);
    const bool collides = newId != id && ModelById(newId) != model_.end();
    const uint8_t rc = OKVUpdateRec(handle_, fresh.data());
    if (rc != (collides ? OKV_DUPLICATE_KEY : OKV_SUCCESS)) Fail("update answered wrongly", call_);
    if (!collides) *old = fresh;
  }

  void Delete(uint16_t id) {
    if (!Select(id)) return;
    if (OKVDeleteRec(handle_) != OKV_SUCCESS) Fail("delete failed", call_);
    model_.erase(ModelById(id));
    Count();
  }

  // The model's answer: the records whose key ranks first in the search's direction.
  std::optional<Record> Expected(Key key, Search search, const Record& probe) const {
    std::optional<Record> best;
    for (const Record& r : model_) {
      const int order = layout_.Compare(key, r, probe);
      const bool qualifies = search == Search::kEqual            ? order == 0
                             : search == Search::kGreaterOrEqual ? order >= 0
                             : search == Search::kGreater        ? order > 0
                             : search == Search::kLessOrEqual    ? order <= 0
                                                                 : order < 0;
      if (!qualifies) continue;
      const bool upward = search == Search::kEqual || search == Search::kGreaterOrEqual || search == Search::kGreater;
      if (!best || (upward ? layout_.Compare(key, r, *best) < 0 : layout_.Compare(key, r, *best) > 0)) best = r;
    }
    return best;
  }

  void Find(Key key, Search search, const Record& probe) {
    static constexpr decltype(&OKVReadRecEQ) kReads[] = {OKVReadRecEQ, OKVReadRecGE, OKVReadRecGT, OKVReadRecLE,
                                                         OKVReadRecLT};
    // The engine takes the probe as the key field alone.
    const size_t offset = key == Key::kId ? 0 : (key == Key::kText ? 2 : 6);
    std::array<uint8_t, 8> field{};
    std::memcpy(field.data(), &probe[offset], key == Key::kId ? 2 : 4);
    Record got{};
    const bool found =
        kReads[static_cast<int>(search)](handle_, static_cast<uint16_t>(key), field.data(), got.data()) == OKV_SUCCESS;
    const std::optional<Record> expected = Expected(key, search, probe);
    if (found != expected.has_value()) Fail("a search found what the model does not, or missed it", call_);
    // Equal keys may come in any order; the key and the record must be right.
    if (found && (layout_.Compare(key, got, *expected) != 0 || !InModel(got))) Fail("a search answered wrongly", call_);
  }

  // A whole walk must list every record once, in the key's order.
  void Walk(Key key, bool backward) {
    std::vector<Record> seen;
    Record got{};
    const auto k = static_cast<uint16_t>(key);
    uint8_t rc = backward ? OKVReadRecHI(handle_, k, got.data()) : OKVReadRecLO(handle_, k, got.data());
    while (rc == OKV_SUCCESS && seen.size() <= model_.size()) {
      seen.push_back(got);
      rc = backward ? OKVReadRecPR(handle_, k, got.data()) : OKVReadRecNX(handle_, k, got.data());
    }
    if (seen.size() != model_.size()) Fail("a walk did not list every record once", call_);
    for (size_t i = 1; i < seen.size(); ++i) {
      const int order = layout_.Compare(key, seen[i - 1], seen[i]);
      if (backward ? order < 0 : order > 0) Fail("a walk left the key's order", call_);
    }
    std::vector<Record> sortedSeen = seen, sortedModel = model_;
    std::sort(sortedSeen.begin(), sortedSeen.end());
    std::sort(sortedModel.begin(), sortedModel.end());
    if (sortedSeen != sortedModel) Fail("a walk listed other records than the model's", call_);
  }

  void Reopen(bool safeWrites) {
    if (OKVCloseFile(handle_) != OKV_SUCCESS) Fail("close failed", call_);
    handle_ = 0;
    if (OKVOpenFile(path_.c_str(), 1, &handle_) != OKV_SUCCESS) Fail("reopen failed", call_);
    if (OKVSetSafeWrites(handle_, safeWrites ? 1 : 0) != OKV_SUCCESS) Fail("safe writes refused", call_);
  }

  void Count() {
    uint32_t records = 0, nodes = 0;
    if (OKVNumRecords(handle_, &records, &nodes) != OKV_SUCCESS || records != model_.size() || nodes < records) {
      Fail("the counts differ from the model's", call_);
    }
  }

  std::string path_;
  Layout layout_;
  uint16_t handle_ = 0;
  std::vector<Record> model_;
  uint32_t serial_ = 0;
  unsigned call_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const trk::fuzz::ScratchFolder scratch(trk::fuzz::ProcessScratch().path(), "okvseq");
  Run run((scratch.path() / "Sequence.okv").string(), Layout{(data[0] & 1) != 0});
  if (!run.Create()) Fail("a new file could not be made", 0);
  const std::span<const uint8_t> calls(data + 1, size - 1);
  for (size_t i = 0; i + 4 <= calls.size() && i / 4 < kMostCalls; i += 4) {
    run.Call(static_cast<unsigned>(i / 4), &calls[i]);
  }
  run.Finish();
  return 0;
}
