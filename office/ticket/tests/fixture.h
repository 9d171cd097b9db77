// Test doubles for the ticket controllers: a screen that records what it was
// shown and answers OK/Cancel as told, record dialogs answered by script, and
// a temporary program folder with its office session.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "office/core/screen.h"
#include "office/core/session.h"
#include "office/ticket/section_list.h"
#include "schema/tests/temp_folder.h"
#include "schema/ticket_layout.h"

namespace trk::office::ticket::testing {

class FakeScreen final : public Screen {
 public:
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  bool AskOkCancel(std::string_view text) override {
    questions.emplace_back(text);
    return answerOk;
  }
  std::optional<std::string> ChooseFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> ChooseFolder(std::string_view) override { return std::nullopt; }

  std::vector<std::string> messages;
  std::vector<std::string> questions;
  bool answerOk = true;
};

// Each Run takes the next scripted answer: it fills the dialog in and says
// whether the person pressed "Save".
class ScriptedDialogs final : public RecordDialogRunner {
 public:
  using Answer = std::function<bool(RecordDialogController&)>;
  void Then(Answer answer) { answers_.push_back(std::move(answer)); }
  bool Run(RecordDialogController& dialog) override {
    if (answers_.empty()) {
      ADD_FAILURE() << "a record dialog opened that no test expected";
      return false;
    }
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer(dialog);
  }
  bool Done() const { return answers_.empty(); }

 private:
  std::deque<Answer> answers_;
};

// Chooses the entry of a field ID in the dialog's list; fails when it is not offered.
inline void ChooseField(RecordDialogController& dialog, uint16_t fieldId) {
  const auto& types = dialog.fieldTypes();
  for (size_t i = 0; i < types.size(); ++i) {
    if (types[i].fieldId == fieldId) return dialog.ChooseFieldType(static_cast<int>(i));
  }
  ADD_FAILURE() << "field " << fieldId << " is not offered";
}

// Every record of "CfgTkt.zdb" in key order, read through a handle of its own.
std::vector<schema::TicketLayoutRecord> RecordsOnDisk(const std::string& folder);

// A temporary program folder (TRK_FOLDER) and an office session on it.
class TicketTest : public ::testing::Test {
 protected:
  TicketTest() : session(temp.Folder()) {}

  void WriteLayout(const std::vector<schema::TicketLayoutRecord>& records);
  void WriteConfig(uint8_t customFeature, bool weightCalculations);
  // The (order, label) pairs of one section as stored.
  std::vector<std::pair<int, std::string>> SectionOnDisk(uint8_t section) const;

  trk::testing::TempFolder temp;
  OfficeSession session;
  FakeScreen screen;
};

}  // namespace trk::office::ticket::testing
