// The will-call text conversion: fields into records, what a faulty line logs,
// and the records as they land in the engine.
#include "willcall/text_conversion.h"

#include <cstring>
#include <string>
#include <vector>

#include "willcall/tests/fixture.h"

namespace trk::willcall {
namespace {

using schema::SetText;
using schema::TextOf;
using schema::WillCallRecord;
using testing::FakeClock;
using testing::WillCallLine;

// The records are collected in memory instead of in the engine, so the tests see exactly what the
// conversion hands to its writer.
class ConversionTest : public testing::WillCallTest {
 protected:
  // Runs the conversion over `text`, collecting the records in memory.
  void Convert(std::string_view text, uint8_t writeResult = OKV_SUCCESS) {
    // Automatic mode starts on, so afterwards reporter.automaticMode() shows whether the run
    // reported a failure.
    reporter.SetAutomaticMode(true);
    // The writer stores a record only on success and returns writeResult, so a test can make every
    // write fail with a chosen engine code.
    TextConversion conversion(reporter, clock, [&](const WillCallRecord& record) {
      if (writeResult == OKV_SUCCESS) records.push_back(record);
      return writeResult;
    });
    // The whole text is pushed in one go. Finish is still needed to complete a last line that has
    // no line end.
    conversion.Push(text);
    conversion.Finish();
  }

  Reporter reporter{screen, clock};
  std::vector<WillCallRecord> records;
};

TEST_F(ConversionTest, EveryFieldLandsInItsPlace) {
  std::map<int, std::string> fields;
  // Fields 2 to 19 get the texts "F2" to "F19". Field 1 is left to WillCallLine's default record
  // type.
  for (int i = 2; i <= 19; ++i) fields[i] = "F" + std::to_string(i);
  Convert(WillCallLine(fields));
  ASSERT_EQ(records.size(), 1u);

  WillCallRecord expected{};
  SetText(expected.entryTimestamp, FakeClock::TimestampAt(0));
  SetText(expected.accessNumber, "F2");
  SetText(expected.productDescription, "F3");
  SetText(expected.customerName, "F4");
  SetText(expected.deliverToAddress, "F5");
  SetText(expected.mailToAddress1, "F6");
  SetText(expected.mailToAddress2, "F7");
  SetText(expected.mailToCity, "F8");
  SetText(expected.mailToProvinceState, "F9");
  SetText(expected.mailToZipCode, "F10");
  SetText(expected.cellPhone, "F11");
  SetText(expected.homePhone, "F12");
  SetText(expected.workPhone, "F13");
  SetText(expected.tankCapacity, "F14");
  SetText(expected.tankLocation, "F15");
  SetText(expected.instruction1, "F16");
  SetText(expected.instruction2, "F17");
  SetText(expected.instruction3, "F18");
  SetText(expected.instruction4, "F19");
  // memcmp compares every byte, padding included, so the record must be zero wherever no field was
  // set, just like the value-initialized expected record.
  EXPECT_EQ(std::memcmp(&records[0], &expected, sizeof expected), 0);
  EXPECT_TRUE(screen.log.empty());
  EXPECT_TRUE(reporter.automaticMode());
}

// Only the access number and the timestamp are set; every other byte must stay zero.
TEST_F(ConversionTest, EmptyOptionalFieldsLeaveZeros) {
  Convert(WillCallLine({{2, "A100"}}));
  ASSERT_EQ(records.size(), 1u);
  WillCallRecord expected{};
  SetText(expected.entryTimestamp, FakeClock::TimestampAt(0));
  SetText(expected.accessNumber, "A100");
  EXPECT_EQ(std::memcmp(&records[0], &expected, sizeof expected), 0);
}

// What each kind of faulty line writes and logs, and whether it counts as a
// failure (which keeps the window of an automatic run open).
TEST_F(ConversionTest, FaultyLines) {
  // A name of 35 characters fits the name and instruction fields, while 36 characters is rejected
  // with rc 101.
  const std::string name35(35, 'n');
  struct Case {
    const char* name;
    std::string text;
    size_t records;
    std::vector<std::string> log;
    bool failure;
  };
  // An 18-field line writes nothing, while a 20-field line is still written but logs the
  // too-many-fields warning without it counting as a failure. A bad access number drops the
  // record. A bad name or instruction field, or a missing or unknown record type, still writes the
  // record but counts as a failure.
  const Case cases[] = {
      {"18 fields", WillCallLine({{2, "A1"}}, 18), 0,
       {"Line 1 has too few fields; no will call record was written."}, true},
      {"20 fields", WillCallLine({{2, "A1"}}, 20), 1, {"There were too many fields in the will call record."}, false},
      {"13-character access number", WillCallLine({{2, "1234567890123"}}), 0,
       {"Problem with the access number field. rc = 101.", "Field contents: 1234567890123, line 1, field 2, rc = 101."},
       true},
      {"empty access number", WillCallLine({{2, "   "}, {4, "Name"}}), 0,
       {"The access number field should not be empty.", "Field contents:    , line 1, field 2, rc = 102."}, true},
      {"a field ends at a NUL byte, as it would be stored", WillCallLine({{2, std::string("\0\0A1", 4)}, {4, "Name"}}), 0,
       {"The access number field should not be empty.", "Field contents: , line 1, field 2, rc = 102."}, true},
      {"trailing spaces go before the length check", WillCallLine({{2, "A1  "}, {4, name35 + "   "}}), 1, {}, false},
      {"too long name", WillCallLine({{2, "A1"}, {4, name35 + "n"}}), 1,
       {"Problem with the name field. rc = 101.", "Field contents: " + name35 + "n, line 1, field 4, rc = 101."}, true},
      {"too long fourth instruction", WillCallLine({{2, "A1"}, {19, name35 + "i"}}), 1,
       {"Problem with the fourth instructions line field. rc = 101.",
        "Field contents: " + name35 + "i, line 1, field 19, rc = 101."},
       true},
      {"no record type", WillCallLine({{1, ""}, {2, "A1"}}), 1, {"Line 1 does not have a record type."}, true},
      {"another record type", WillCallLine({{1, "XX"}, {2, "A1"}}), 1,
       {"Line 1 has a problem with the record type XX."}, true},
      {"unterminated last field", WillCallLine({{2, "A1"}}).substr(0, WillCallLine({{2, "A1"}}).size() - 3), 0,
       {"Line 1 has too few fields; no will call record was written."}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    records.clear();
    screen.log.clear();
    Convert(c.text);
    EXPECT_EQ(records.size(), c.records);
    EXPECT_EQ(screen.log, c.log);
    // Automatic mode survives exactly when the case is not a failure.
    EXPECT_EQ(reporter.automaticMode(), !c.failure);
  }
}

TEST_F(ConversionTest, LastLineWithoutLineEndIsWritten) {
  std::string text = WillCallLine({{2, "A1"}}) + WillCallLine({{2, "A2"}});
  // The text is cut by two bytes to drop the last CR LF.
  text.resize(text.size() - 2);  // no CR LF after the last closing quote
  Convert(text);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(TextOf(records[1].accessNumber), "A2");
}

TEST_F(ConversionTest, FaultsNameTheLineTheyAreOn) {
  Convert(WillCallLine({{2, "A1"}}) + WillCallLine({{2, "A2"}, {19, std::string(36, 'x')}}));
  EXPECT_TRUE(screen.LogHas("Field contents: " + std::string(36, 'x') + ", line 2, field 19, rc = 101."));
}

TEST_F(ConversionTest, FailedWriteIsReportedWithTheEngineLine) {
  // Every write returns OKV_WRITE_ERROR, so the engine line is logged, followed by the field line
  // for field 19, the last field, with rc 6, and the run counts as a failure.
  Convert(WillCallLine({{2, "A1"}}), OKV_WRITE_ERROR);
  EXPECT_EQ(screen.log, (std::vector<std::string>{"OKVCreateRec Error 6 on WillCall.zdb: Write error on file.",
                                                  "Field contents: , line 1, field 19, rc = 6."}));
  EXPECT_FALSE(reporter.automaticMode());
}

// Into a real master: a second line for the same access number in the same
// second waits for the next second, and key 1 lists both oldest first.
TEST_F(ConversionTest, SameAccessNumberTwiceIsWrittenASecondApart) {
  // A1 and B7 are written in the same fake second without waiting, because their access numbers
  // differ.
  WriteSource(WillCallLine({{2, "A1"}, {3, "first"}}) + WillCallLine({{2, "B7"}}));
  const std::string master = temp.Folder() + "master/";
  std::filesystem::create_directories(master);
  schema::Catalogue catalogue(master);
  ASSERT_EQ(catalogue.OpenOrCreateCatalogueFile(schema::FileIndex::WillCall), OKV_SUCCESS);
  EXPECT_EQ(ConvertTextFile(SourcePath(), reporter, clock, screen,
                            [&](const WillCallRecord& record) {
                              return catalogue.AddCatalogueRecord(schema::FileIndex::WillCall, &record);
                            }),
            2u);
  ASSERT_EQ(catalogue.CloseCatalogueFile(schema::FileIndex::WillCall), OKV_SUCCESS);
  EXPECT_EQ(clock.waits(), 0) << "different access numbers share a second";

  // A second run writes A1 again. The conversion has to wait one clock second, so the new record
  // gets TimestampAt(1) and sits after the first A1 record.
  WriteSource(WillCallLine({{2, "A1"}, {3, "third"}}));
  ASSERT_EQ(catalogue.OpenCatalogueFile(schema::FileIndex::WillCall), OKV_SUCCESS);
  ConvertTextFile(SourcePath(), reporter, clock, screen, [&](const WillCallRecord& record) {
    return catalogue.AddCatalogueRecord(schema::FileIndex::WillCall, &record);
  });
  ASSERT_EQ(catalogue.CloseCatalogueFile(schema::FileIndex::WillCall), OKV_SUCCESS);
  EXPECT_EQ(clock.waits(), 1);

  const WillCallRecord first = testing::ReadRecordOf(master, "A1", 0);
  const WillCallRecord second = testing::ReadRecordOf(master, "A1", 1);
  EXPECT_EQ(TextOf(first.productDescription), "first");
  EXPECT_EQ(TextOf(second.productDescription), "third");
  EXPECT_EQ(TextOf(second.entryTimestamp), FakeClock::TimestampAt(1));
  // The master holds three records: A1, B7, and the second A1.
  EXPECT_EQ(testing::AllRecords(master).size(), 3u);
}

TEST_F(ConversionTest, MissingSourceFileIsAFailure) {
  reporter.SetAutomaticMode(true);
  const std::string missing = temp.Folder() + "none.txt";
  // The writer is never reached. The log shows the source line and then the open failure, and no
  // progress is shown.
  ConvertTextFile(missing, reporter, clock, screen, [](const WillCallRecord&) { return uint8_t{0}; });
  EXPECT_EQ(screen.log, (std::vector<std::string>{"Source text file: " + missing,
                                                  "Could not open " + missing + ". File conversion aborted"}));
  EXPECT_FALSE(reporter.automaticMode());
  EXPECT_TRUE(screen.progress.empty());
}

// A source that opens but fails to read (here /proc/self/mem, whose first
// page reads as an I/O error, as a failing USB stick would) is a failure, not
// a complete run.
TEST_F(ConversionTest, SourceThatFailsToReadIsAFailure) {
  reporter.SetAutomaticMode(true);
  const std::string source = "/proc/self/mem";
  ConvertTextFile(source, reporter, clock, screen, [](const WillCallRecord&) { return uint8_t{0}; });
  EXPECT_EQ(screen.log, (std::vector<std::string>{"Source text file: " + source,
                                                  "Could not read " + source + ". File conversion aborted"}));
  EXPECT_FALSE(reporter.automaticMode());
}

TEST_F(ConversionTest, ProgressFollowsTheFile) {
  const std::string text = WillCallLine({{2, "A1"}});
  WriteSource(text);
  ConvertTextFile(SourcePath(), reporter, clock, screen, [](const WillCallRecord&) { return uint8_t{0}; });
  // The progress bar is shown with the file's byte length as its maximum, stepped once per byte,
  // and then hidden.
  EXPECT_EQ(screen.progress, (std::vector<std::string>{"show " + std::to_string(text.size()), "hide"}));
  EXPECT_EQ(screen.steps, text.size());

  struct Case {
    uint64_t length;
    uint32_t maximum;
    uint64_t bytesPerStep;
  };
  // The maximum is capped at 32767. bytesPerStep is the length divided by 32767 (100000 gives 3,
  // 32768 gives 1) and is at least 1. An empty file gives maximum 0 and one byte per step.
  for (const Case& c : {Case{0, 0, 1}, Case{32767, 32767, 1}, Case{32768, 32767, 1}, Case{100000, 32767, 3},
                        Case{1ull << 40, 32767, (1ull << 40) / 32767}}) {
    const ProgressPlan plan = PlanProgress(c.length);
    EXPECT_EQ(plan.maximum, c.maximum) << c.length;
    EXPECT_EQ(plan.bytesPerStep, c.bytesPerStep) << c.length;
  }
}

}  // namespace
}  // namespace trk::willcall
