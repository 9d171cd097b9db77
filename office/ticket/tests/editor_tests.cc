// The section editors: New, Edit, Delete and Insert on "CfgTkt.zdb", the
// record dialog's values, checks and records, read back through the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include <string>
#include <vector>

#include "office/ticket/record_dialog.h"
#include "office/ticket/section_list.h"
#include "office/ticket/tests/fixture.h"
#include "office/ticket/tests/layout_builder.h"
#include "schema/records.h"

namespace trk::office::ticket {
namespace {

using schema::kSectionAddendum;
using schema::kSectionHeader;
using schema::kSectionMiscellaneous;
using schema::kSectionTrailer;
using schema::kSectionWillCall;
using testing::ChooseField;
using testing::RecordsOnDisk;
using testing::Section;
using Orders = std::vector<std::pair<int, std::string>>;

class SectionEditorTest : public testing::TicketTest {
 protected:
  // Replaces any earlier controller, so a reference returned by a previous Open dangles after the
  // next call. Initialise runs at once, and the first test shows it leaves an empty layout file
  // behind when none existed.
  SectionListController& Open(uint8_t section, uint8_t feature = 0) {
    list_ = std::make_unique<SectionListController>(session, screen, dialogs, section, feature);
    list_->Initialise();
    return *list_;
  }
  // Five header fields A to E, with a trailer and a miscellaneous field around them.
  void WriteFiveHeaderFields() {
    // Section numbers these orders 0 to 4. The trailer and miscellaneous records use order 0 as
    // well, so tests can see that an edit to the header leaves the neighbouring sections as they
    // were.
    auto records = Section(kSectionHeader, {{0, "A"}, {0, "B"}, {0, "C"}, {0, "D"}, {0, "E"}});
    records.push_back(testing::Record(kSectionTrailer, 0, {0, "T"}));
    records.push_back(testing::Record(kSectionMiscellaneous, 0, {0, "M"}));
    WriteLayout(records);
  }
  // A dialog answer that picks a generic label with this text and saves.
  static testing::ScriptedDialogs::Answer Save(std::string label, uint16_t field = 0) {
    // Captures label and field by value, because the answer is queued and only runs later, when
    // the controller opens its dialog.
    return [label, field](RecordDialogController& dialog) {
      ChooseField(dialog, field);
      dialog.SetLabel(label);
      return true;
    };
  }

  // Answers are used first in, first out, one for each dialog the controller opens.
  testing::ScriptedDialogs dialogs;
  std::unique_ptr<SectionListController> list_;
};

// The dialog shows orders one higher than stored. An empty section proposes "1" and stores 0; five
// headers at 0 to 4 propose "6" and the new record lands at 5.
TEST_F(SectionEditorTest, NewProposesTheOrderAfterTheLastAndAppends) {
  SectionListController& willCall = Open(kSectionWillCall);
  EXPECT_TRUE(RecordsOnDisk(temp.Folder()).empty());  // created empty on opening
  std::string proposed;
  dialogs.Then([&](RecordDialogController& dialog) {
    proposed = dialog.orderText();
    EXPECT_TRUE(dialog.lastOnLine());
    return Save("FIRST")(dialog);
  });
  willCall.New();
  EXPECT_EQ(proposed, "1");
  EXPECT_EQ(SectionOnDisk(kSectionWillCall), (Orders{{0, "FIRST"}}));

  WriteFiveHeaderFields();  // orders 0 to 4, with a section on either side
  SectionListController& header = Open(kSectionHeader);
  // Edit with nothing selected only reports and opens no dialog, which is why one queued answer
  // still leaves Done() true.
  header.Edit({});
  dialogs.Then([&](RecordDialogController& dialog) {
    proposed = dialog.orderText();
    return Save("LAST")(dialog);
  });
  header.New();
  EXPECT_EQ(proposed, "6");
  EXPECT_EQ(SectionOnDisk(kSectionHeader).back(), (std::pair<int, std::string>{5, "LAST"}));
  EXPECT_EQ(header.rows().size(), 6u);
  EXPECT_EQ(screen.messages, std::vector<std::string>{"A record must be selected before it can be edited."});
  EXPECT_TRUE(dialogs.Done());
}

// Three dialogs in turn: a taken order, no field type chosen, and Cancel. Only the first two
// report, and the header keeps its five records.
TEST_F(SectionEditorTest, NewRefusesATakenOrderAndAMissingFieldType) {
  WriteFiveHeaderFields();
  SectionListController& list = Open(kSectionHeader);
  dialogs.Then([](RecordDialogController& dialog) {
    Save("TAKEN")(dialog);
    // Order text "2" stores order 1, which "B" already holds.
    dialog.SetOrderText("2");
    return true;
  });
  // No ChooseField here, so the field type is still unset when Save is pressed.
  dialogs.Then([](RecordDialogController& dialog) {
    dialog.SetLabel("NO TYPE");
    return true;
  });
  dialogs.Then([](RecordDialogController&) { return false; });  // Cancel
  list.New();
  list.New();
  list.New();
  EXPECT_EQ(screen.messages, (std::vector<std::string>{
                                 "Could not create header record. The Order # must be unique.",
                                 "A field ID / type must be selected before a record can be created."}));
  EXPECT_EQ(SectionOnDisk(kSectionHeader).size(), 5u);
}

// Will call is the one section whose wording differs between New and Insert, so every section
// checks both messages.
TEST_F(SectionEditorTest, EachSectionWordsATakenOrderItsOwnWay) {
  struct Case {
    uint8_t section;
    const char* onNew;
    const char* onInsert;
  };
  const Case cases[] = {
      {kSectionHeader, "Could not create header record. The Order # must be unique.",
       "Could not create header record. The Order # must be unique."},
      {kSectionTrailer, "Could not create trailer record. The Order # must be unique.",
       "Could not create trailer record. The Order # must be unique."},
      {kSectionAddendum, "Could not create addendum record. The Order # must be unique.",
       "Could not create addendum record. The Order # must be unique."},
      {kSectionMiscellaneous, "Could not create miscellaneous transaction record. The Order # must be unique.",
       "Could not create miscellaneous transaction record. The Order # must be unique."},
      {kSectionWillCall, "Could not create will call transaction record. The Order # must be unique.",
       "Could not create will call record. The Order # must be unique."},
  };
  for (const Case& c : cases) {
    // WriteLayout adds to the same file on each pass; the sections differ, so records from earlier
    // passes sit beside these.
    WriteLayout(Section(c.section, {{0, "ONE"}, {0, "TWO"}}));
    SectionListController& list = Open(c.section);
    screen.messages.clear();
    const auto taken = [](RecordDialogController& dialog) {
      Save("X")(dialog);
      // Text "1" stores order 0, which "ONE" holds for both New and Insert.
      dialog.SetOrderText("1");
      return true;
    };
    dialogs.Then(taken);
    list.New();
    // Insert before row 1 moves "TWO" to order 2; order 0 is still taken.
    dialogs.Then(taken);
    list.Insert({1});
    EXPECT_EQ(screen.messages, (std::vector<std::string>{c.onNew, c.onInsert})) << int(c.section);
  }
}

// With Cancel answered nothing is removed. With OK, rows 1 and 3 go, and A, C and E close up to 0,
// 1 and 2, while the trailer and miscellaneous records at order 0 stay put.
TEST_F(SectionEditorTest, DeleteRenumbersTheRestOfTheSectionOnly) {
  WriteFiveHeaderFields();
  SectionListController& list = Open(kSectionHeader);
  screen.answerOk = false;
  list.Delete({1, 3});
  EXPECT_EQ(SectionOnDisk(kSectionHeader).size(), 5u);

  screen.answerOk = true;
  list.Delete({1, 3});
  EXPECT_EQ(SectionOnDisk(kSectionHeader), (Orders{{0, "A"}, {1, "C"}, {2, "E"}}));
  EXPECT_EQ(SectionOnDisk(kSectionTrailer), (Orders{{0, "T"}}));
  EXPECT_EQ(SectionOnDisk(kSectionMiscellaneous), (Orders{{0, "M"}}));

  list.Delete({2});
  EXPECT_EQ(SectionOnDisk(kSectionHeader), (Orders{{0, "A"}, {1, "C"}}));
  list.Delete({0});
  EXPECT_EQ(SectionOnDisk(kSectionHeader), (Orders{{0, "C"}}));
  EXPECT_EQ(list.rows().size(), 1u);
  // An empty selection reports without asking, so the four questions come from the four other
  // Deletes: plural for two rows, singular for one.
  list.Delete({});
  EXPECT_EQ(screen.questions, (std::vector<std::string>{"Are you sure you want to delete these records?",
                                                        "Are you sure you want to delete these records?",
                                                        "Are you sure you want to delete this record?",
                                                        "Are you sure you want to delete this record?"}));
  EXPECT_EQ(screen.messages, std::vector<std::string>{"No record was selected for deletion."});
}

// The trailer holds orders 0 and 2 only. Both selected rows fail to read and nothing is removed;
// this message spaces "rc = 10", unlike the Edit messages' "rc=10", and both texts are checked as
// they stand.
TEST_F(SectionEditorTest, DeleteOfAMissingRowReportsAndGoesOn) {
  auto records = Section(kSectionTrailer, {{0, "A"}, {0, "B"}, {0, "C"}});
  records.erase(records.begin() + 1);  // a gap at order 1
  WriteLayout(records);
  SectionListController& list = Open(kSectionTrailer);
  list.Delete({1, 2});  // row 1 is order 1, missing; row 2 then reads order 1 again
  EXPECT_EQ(screen.messages, (std::vector<std::string>{"Could not read trailer record. rc = 10",
                                                       "Could not read trailer record. rc = 10"}));
  EXPECT_EQ(SectionOnDisk(kSectionTrailer), (Orders{{0, "A"}, {2, "C"}}));
}

// Insert proposes the selected row's order, shown one-based, and gives the new record that row's
// stored order. That row and every row after it move up one: for row 2, C, D and E go from 2, 3, 4
// to 3, 4, 5 and NEW takes 2.
TEST_F(SectionEditorTest, InsertMakesRoomBeforeTheSelectedRow) {
  struct Case {
    int row;
    Orders expected;
  };
  const Case cases[] = {
      {0, {{0, "NEW"}, {1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}, {5, "E"}}},
      {2, {{0, "A"}, {1, "B"}, {2, "NEW"}, {3, "C"}, {4, "D"}, {5, "E"}}},
      {4, {{0, "A"}, {1, "B"}, {2, "C"}, {3, "D"}, {4, "NEW"}, {5, "E"}}},
  };
  for (const Case& c : cases) {
    // Removing the file and closing the session's handles gives each case a fresh five-record
    // header instead of adding to the previous case's file.
    std::filesystem::remove(temp.PathOf("CfgTkt.zdb"));
    session.Catalogue().CloseAll();
    WriteFiveHeaderFields();
    SectionListController& list = Open(kSectionHeader);
    std::string proposed;
    dialogs.Then([&](RecordDialogController& dialog) {
      proposed = dialog.orderText();
      return Save("NEW")(dialog);
    });
    list.Insert({c.row});
    EXPECT_EQ(proposed, std::to_string(c.row + 1));
    EXPECT_EQ(SectionOnDisk(kSectionHeader), c.expected) << "row " << c.row;
    EXPECT_EQ(SectionOnDisk(kSectionTrailer), (Orders{{0, "T"}}));
    EXPECT_EQ(SectionOnDisk(kSectionMiscellaneous), (Orders{{0, "M"}}));
  }
  EXPECT_TRUE(screen.messages.empty());
}

// Orders 250 to 255 fill the top of the 8-bit range, so moving 255 up has nowhere to go.
TEST_F(SectionEditorTest, InsertNeverWrapsTheLastOrderOntoTheFirst) {
  std::vector<schema::TicketLayoutRecord> records;
  for (int order = 250; order <= 255; ++order) {
    records.push_back(testing::Record(kSectionHeader, static_cast<uint8_t>(order), {0, std::string(1, 'A' + order - 250)}));
  }
  WriteLayout(records);
  SectionListController& list = Open(kSectionHeader);
  dialogs.Then(Save("NEW"));
  list.Insert({0});
  // No order above 255 exists: the records stay where they are, reported.
  EXPECT_EQ(SectionOnDisk(kSectionHeader),
            (Orders{{0, "NEW"}, {250, "A"}, {251, "B"}, {252, "C"}, {253, "D"}, {254, "E"}, {255, "F"}}));
  // There is one message for each of the six records. NEW is still stored, at order 0, and no
  // existing record has moved.
  EXPECT_EQ(screen.messages,
            std::vector<std::string>(6, "Could not update old record during readjustment, rc=15"));
}

// An empty selection and a two-row selection get the same refusal; no dialog opens, since none is
// queued.
TEST_F(SectionEditorTest, InsertNeedsExactlyOneRow) {
  WriteFiveHeaderFields();
  SectionListController& list = Open(kSectionHeader);
  list.Insert({});
  list.Insert({1, 2});
  const std::string message = "One record must be selected to allow a new record to be inserted prior to it.";
  EXPECT_EQ(screen.messages, (std::vector<std::string>{message, message}));
}

TEST_F(SectionEditorTest, LabelsArePaddedCutOnInsertAndNeverStoredForField64) {
  WriteLayout(Section(kSectionHeader, {{0, "A"}}));
  // Feature 2 puts field 64 in the header's list.
  SectionListController& list = Open(kSectionHeader, 2);
  const std::string thirty = "ACCESS NUMBER OF THE CUSTOMER:";
  dialogs.Then([](RecordDialogController& dialog) {
    ChooseField(dialog, 14);
    EXPECT_EQ(dialog.label(), "TICKET # ");
    // The 9 characters of "TICKET # " padded to 12 gain three spaces, as the stored "TICKET #    "
    // shows.
    dialog.SetPadLengthText("12");
    return true;
  });
  dialogs.Then([&](RecordDialogController& dialog) {
    ChooseField(dialog, 13);
    dialog.SetLabel(thirty);
    // On New the 30-character label gains five spaces to reach 35 and is not cut.
    dialog.SetPadLengthText("35");
    return true;
  });
  dialogs.Then([&](RecordDialogController& dialog) {
    ChooseField(dialog, 13);
    dialog.SetLabel(thirty);
    dialog.SetPadLengthText("35");
    return true;
  });
  dialogs.Then([](RecordDialogController& dialog) {
    ChooseField(dialog, 64);
    dialog.SetLabel("TYPED ANYWAY");
    // Field 64's maximum label is 0, so the typed text is never stored: the record's label is
    // empty, and the list shows its own placeholder text instead.
    EXPECT_EQ(dialog.maximumLabelText(), "0");
    return true;
  });
  list.New();
  list.New();
  // Insert before row 0 cuts the same entry to 23 characters and gives it order 0, pushing A and
  // the two new records up one; the last New then appends at 4.
  list.Insert({0});
  list.New();
  EXPECT_EQ(SectionOnDisk(kSectionHeader), (Orders{{0, thirty.substr(0, 23)},
                                                   {1, "A"},
                                                   {2, "TICKET #    "},
                                                   {3, thirty + "     "},
                                                   {4, ""}}));
  ASSERT_EQ(list.rows().size(), 5u);
  // A row shows the order one-based, then the field ID, the label and the pad length.
  EXPECT_EQ(list.rows()[2], (SectionRow{"3", "14", "TICKET #    ", "12", "YES"}));
  EXPECT_EQ(list.rows()[4], (SectionRow{"5", "64", "<< Dispatch Record Message >>", "0", "YES"}));
  EXPECT_TRUE(screen.messages.empty());
}

TEST_F(SectionEditorTest, EditLoadsTheRecordAndRewritesIt) {
  // "DUE $ " is written with last false, so it continues its line.
  auto records = Section(kSectionAddendum, {{0, "A"}, {36, "DUE $ ", false}, {120, "KEEP"}});
  WriteLayout(records);
  SectionListController& list = Open(kSectionAddendum);
  dialogs.Then([](RecordDialogController& dialog) {
    EXPECT_EQ(dialog.orderText(), "2");
    EXPECT_EQ(dialog.padLengthText(), "6");
    EXPECT_FALSE(dialog.lastOnLine());
    EXPECT_EQ(dialog.label(), "DUE $ ");
    EXPECT_EQ(dialog.fieldIdText(), "36");
    EXPECT_EQ(dialog.maximumLabelText(), "26");
    EXPECT_EQ(dialog.fieldTypes()[static_cast<size_t>(dialog.selection())].text, "Balance Due");
    dialog.SetLabel("OWING");
    dialog.SetLastOnLine(true);
    return true;
  });
  // A field ID no list offers stays what it was.
  dialogs.Then([](RecordDialogController& dialog) {
    // Field 120 matches no entry, so the selection is -1, yet saving keeps the record's field ID.
    EXPECT_EQ(dialog.selection(), -1);
    dialog.SetLabel("KEPT");
    return true;
  });
  // Two selected rows open two dialogs in turn. The first shows order 2 for stored order 1, and
  // pad 6, the length of "DUE $ ". The new label "OWING" (5 characters) is padded back to 6, and
  // setting last-on-line clears continuesLine.
  list.Edit({1, 2});
  list.Edit({2});
  const auto stored = RecordsOnDisk(temp.Folder());
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(schema::TextOf(stored[1].label), "OWING ");  // padded back to the length it had
  EXPECT_EQ(int{stored[1].fieldId}, 36);
  EXPECT_EQ(int{stored[1].continuesLine}, 0);
  EXPECT_EQ(int{stored[2].fieldId}, 120);
  EXPECT_EQ(schema::TextOf(stored[2].label), "KEPT");

  // There is no row 5, so Edit reports a read failure before any dialog opens; this is why the
  // next answer is queued only afterwards.
  list.Edit({5});
  dialogs.Then([](RecordDialogController& dialog) {
    dialog.SetOrderText("1");  // order 0 is taken
    return true;
  });
  // Moving stored order 2 onto order 0, which is taken, fails on update.
  list.Edit({2});
  EXPECT_EQ(screen.messages, (std::vector<std::string>{"Could not read addendum record. rc=10",
                                                       "Could not update the old addendum record. rc=15"}));
}

TEST_F(SectionEditorTest, OrderNumbersKeepTheirLowEightBits) {
  struct Case {
    const char* typed;
    int stored;
  };
  // The stored order is the typed number minus one, kept to 8 bits. "256" gives 255; "0" gives -1,
  // which wraps to 255; "257" gives 256, which wraps to 0.
  for (const Case& c : {Case{"1", 0}, Case{"256", 255}, Case{"0", 255}, Case{"257", 0}}) {
    RecordDialogController dialog(kSectionHeader, 0, DialogMode::New);
    ChooseField(dialog, 0);
    dialog.SetOrderText(c.typed);
    // Check passes all four texts, so the wrap happens in BuildRecord, not in the check.
    ASSERT_FALSE(dialog.Check().has_value());
    EXPECT_EQ(int{dialog.BuildRecord().order}, c.stored) << c.typed;
  }
}

TEST(RecordDialog, ChecksWhatWasTyped) {
  struct Case {
    const char* order;
    const char* pad;
    std::optional<std::string> message;
  };
  // Check returns no message only when the order parses as a positive integer (eleven nines are
  // too large) and the pad length is 0 to 35. Empty text fails either field.
  const Case cases[] = {
      {"3", "35", std::nullopt},
      {"3", "0", std::nullopt},
      {"", "0", "Please enter a positive integer."},
      {"x1", "0", "Please enter a positive integer."},
      {"-1", "0", "Please enter a positive integer."},
      {"99999999999", "0", "Please enter a positive integer."},
      {"3", "36", "Please enter an integer between 0 and 35."},
      {"3", "", "Please enter an integer between 0 and 35."},
      {"3", "-2", "Please enter an integer between 0 and 35."},
  };
  for (const Case& c : cases) {
    // No field type is chosen, so Check alone doesn't require one; the refusal for a missing type
    // comes from the list's New.
    RecordDialogController dialog(kSectionHeader, 0, DialogMode::New);
    dialog.SetOrderText(c.order);
    dialog.SetPadLengthText(c.pad);
    EXPECT_EQ(dialog.Check(), c.message) << c.order << " / " << c.pad;
  }
}

TEST(RecordDialog, LoadsARecordWhereverItLies) {
  // The second record of a packed array: its field ID lies on an odd address.
  const auto records = Section(kSectionTrailer, {{0, "A"}, {21, "PRICE $", false}});
  RecordDialogController dialog(kSectionTrailer, 0, DialogMode::Edit);
  // Load takes the record straight out of a vector of packed records, so reading its field ID must
  // not depend on alignment.
  dialog.Load(records[1]);
  EXPECT_EQ(dialog.fieldIdText(), "21");
  EXPECT_EQ(dialog.fieldTypes()[static_cast<size_t>(dialog.selection())].text, "Unit Price");
  EXPECT_EQ(int{dialog.BuildRecord().fieldId}, 21);
  // The continuesLine of 1, from writing last as false, survives the round trip through Load and
  // BuildRecord.
  EXPECT_EQ(int{dialog.BuildRecord().continuesLine}, 1);
}

TEST(RecordDialog, NonAsciiLabelsAreCutOnCharacterBoundaries) {
  RecordDialogController dialog(kSectionHeader, 0, DialogMode::Insert);
  ChooseField(dialog, 13);                  // 23 characters of label
  // 22 'A's plus two two-byte letters make 26 bytes. Cutting at 23 bytes would end inside the
  // first letter, so the cut backs off to 22 bytes and both letters go.
  dialog.SetLabel(std::string(22, 'A') + "\xC3\xA9\xC3\xA9");  // two two-byte letters after 22
  dialog.SetOrderText("1");
  EXPECT_EQ(schema::TextOf(dialog.BuildRecord().label), std::string(22, 'A'));
}

// Field ID lists depend on both section and feature. Feature 2 adds 62 to 64 to the header and
// leaves out the other IDs checked. Every section under features 0 to 7 offers 80 and 81 and keeps
// the IDs ascending; it offers 75 only outside miscellaneous and will call.
TEST(RecordDialog, FieldTypeListsFollowSectionAndFeature) {
  auto ids = [](uint8_t section, uint8_t feature) {
    std::vector<uint16_t> out;
    for (const FieldType& type : FieldTypesFor(section, feature)) out.push_back(type.fieldId);
    return out;
  };
  auto has = [](const std::vector<uint16_t>& list, uint16_t id) {
    return std::find(list.begin(), list.end(), id) != list.end();
  };
  const auto header2 = ids(kSectionHeader, 2);
  for (uint16_t id : {62, 63, 64}) EXPECT_TRUE(has(header2, id)) << id;
  for (uint16_t id : {50, 51, 52, 53, 54, 55, 68, 69, 70, 71, 40}) EXPECT_FALSE(has(header2, id)) << id;
  const auto header0 = ids(kSectionHeader, 0);
  for (uint16_t id : {50, 55, 62, 64, 68, 71, 73, 98}) EXPECT_FALSE(has(header0, id)) << id;
  for (uint8_t section : {kSectionHeader, kSectionTrailer, kSectionAddendum, kSectionMiscellaneous, kSectionWillCall}) {
    for (uint8_t feature = 0; feature < 8; ++feature) {
      const auto list = ids(section, feature);
      EXPECT_TRUE(has(list, 80) && has(list, 81)) << int(section) << "/" << int(feature);
      EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
      EXPECT_EQ(has(list, 75), section != kSectionMiscellaneous && section != kSectionWillCall);
    }
  }
  // 98 is offered for addendum under feature 7, but not for trailer.
  EXPECT_TRUE(has(ids(kSectionAddendum, 7), 98));
  EXPECT_FALSE(has(ids(kSectionTrailer, 7), 98));

  RecordDialogController willCall(kSectionWillCall, 0, DialogMode::New);
  // Will call field 6 takes no label, so its maximum shows 0.
  ChooseField(willCall, 6);
  EXPECT_EQ(willCall.fieldTypes()[static_cast<size_t>(willCall.selection())].text, "Deliver To Address");
  EXPECT_EQ(willCall.fieldIdText(), "6");
  EXPECT_EQ(willCall.maximumLabelText(), "0");
}

}  // namespace
}  // namespace trk::office::ticket
