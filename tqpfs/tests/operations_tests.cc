// The table of operations against docs/file-formats.md itself ("Remote file
// service requests"): the codes it lists are exactly the table's, and each
// request's fields, in order and with their sizes, are the table's layout.
// Then the one machine over the rows: what the client encodes for any
// operation decodes to the same request.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tqpfs/operations.h"
#include "tqpfs/request.h"
#include "tools/doctables/doc_tables.h"

namespace trk::tqpfs {
namespace {

using doctables::Cells;
using doctables::Trim;

// The request column as the table writes layouts: remarks in parentheses
// dropped, "—" for no fields.
std::string LayoutOfCell(const std::string& cell) {
  std::string layout;
  int depth = 0;
  for (char c : cell) {
    if (c == '(') ++depth;
    if (depth == 0) layout += c;
    if (c == ')' && depth > 0) --depth;
  }
  std::string tidy;
  for (char c : layout) {
    if (c == ' ' && (tidy.empty() || tidy.back() == ' ')) continue;
    if (c == ',' && !tidy.empty() && tidy.back() == ' ') tidy.pop_back();
    tidy += c;
  }
  tidy = Trim(tidy);
  return tidy == "—" ? std::string() : tidy;
}

// Code → request layout, from the document's table of requests.
std::map<int, std::string> DocumentedRequests() {
  std::map<int, std::string> requests;
  bool inSection = false;
  for (const std::string& line : doctables::ReadLines(TRK_FILE_FORMATS_DOC)) {
    if (line.starts_with("## ")) inSection = line == "## Remote file service requests";
    const std::vector<std::string> cells = Cells(line);
    if (!inSection || cells.size() != 4 || cells[0] == "code" || cells[0].starts_with("---")) continue;
    std::stringstream codes(cells[0]);
    for (std::string code; std::getline(codes, code, ',');) {
      const auto [at, added] = requests.emplace(std::stoi(code), LayoutOfCell(cells[2]));
      EXPECT_TRUE(added) << "code " << at->first << " documented twice";
    }
  }
  return requests;
}

TEST(OperationsTest, TheTableIsTheDocumentedRequests) {
  const std::map<int, std::string> documented = DocumentedRequests();
  ASSERT_GT(documented.size(), 50u) << "the table of requests was not found in " << TRK_FILE_FORMATS_DOC;
  std::set<int> codes;
  std::set<std::string_view> names;
  for (const Operation& operation : Operations()) {
    const int code = static_cast<int>(operation.op);
    codes.insert(code);
    EXPECT_TRUE(names.insert(operation.name).second) << operation.name << " names two operations";
    const auto found = documented.find(code);
    if (found == documented.end()) {
      ADD_FAILURE() << "code " << code << " (" << operation.name << ") is not documented";
      continue;
    }
    EXPECT_EQ(RequestLayoutText(operation), found->second) << "code " << code << " (" << operation.name << ")";
  }
  for (const auto& [code, layout] : documented) EXPECT_TRUE(codes.contains(code)) << "code " << code << " has no row";
  for (int code = 0; code <= 255; ++code) {
    EXPECT_EQ(IsKnownOp(static_cast<uint8_t>(code)), codes.contains(code)) << code;
  }
}

// Every field of a request set, each value distinct; the written data as many
// bytes as the count says.
Request EveryFieldSet(Op op) {
  static const std::vector<uint8_t> kKey(kRecordKeySize, 0xA5);
  static const std::vector<uint8_t> kData = {'d', 'a', 't', 'a'};
  static const uint8_t kText[] = {'T', 'a', 'n', 'k', 's'};
  return Request{.op = op,
                 .handle = 0x0102,
                 .keyNumber = 0x0304,
                 .pieceOffset = 0x0506,
                 .count = static_cast<uint16_t>(kData.size()),
                 .origin = 2,
                 .seekOffset = -7,
                 .openFlags = 0x8102,
                 .permission = 0x0180,
                 .searchFlags = 0x8010,
                 .attributes = 0x21,
                 .findHandle = -3,
                 .recordAddress = 0x0A0B0C0D,
                 .drive = 3,
                 .openMode = 1,
                 .flag = 1,
                 .keyType = 0x40,
                 .keyOffset = 9,
                 .keyLength = 10,
                 .recordSize = 300,
                 .encrypted = 1,
                 .fileId = 11,
                 .slaveValue = 12,
                 .date = {2026, 12, 13, 2, 35, 59},
                 .path = "DATA/X.DAT",
                 .secondPath = "DATA/Y.DAT",
                 .data = kData,
                 .recordKey = kKey,
                 .fileNameText = kText};
}

TEST(OperationsTest, WhatTheClientEncodesTheNodeDecodes) {
  for (const Operation& operation : Operations()) {
    const FieldWriter sent = EncodeRequest(EveryFieldSet(operation.op));
    ASSERT_FALSE(sent.overflowed()) << operation.name;
    Request received;
    ASSERT_EQ(DecodeRequest(sent.bytes(), received), DecodeStatus::kOk) << operation.name;
    EXPECT_EQ(received.op, operation.op);
    const FieldWriter again = EncodeRequest(received);
    EXPECT_TRUE(std::ranges::equal(again.bytes(), sent.bytes())) << operation.name;
  }
  // A fixed field shorter than its 32 bytes travels zero-padded.
  const uint8_t text[] = {'T', 'a', 'n', 'k', 's'};
  Request create = EveryFieldSet(Op::kOkvCreateFile);
  create.recordKey = {};
  create.fileNameText = text;
  const FieldWriter sent = EncodeRequest(create);
  Request received;
  ASSERT_EQ(DecodeRequest(sent.bytes(), received), DecodeStatus::kOk);
  EXPECT_EQ(received.recordKey.size(), kRecordKeySize);
  EXPECT_TRUE(std::ranges::all_of(received.recordKey, [](uint8_t b) { return b == 0; }));
  ASSERT_EQ(received.fileNameText.size(), kFileNameTextSize);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(received.fileNameText.data())), "Tanks");
}

}  // namespace
}  // namespace trk::tqpfs
