// A database folder of its own per test, a screen that records what it was
// shown and answers as scripted, editors whose Save is driven by a script, and
// helpers that write and read records through the engine.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "office/core/screen.h"
#include "office/core/session.h"
#include "office/files/file_manager.h"
#include "office/files/record_editor.h"
#include "schema/catalogue.h"
#include "schema/tests/temp_folder.h"

namespace trk::office::files::testing {

using schema::FileIndex;
using Bytes = std::vector<uint8_t>;

class RecordingScreen : public Screen {
 public:
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  bool AskOkCancel(std::string_view text) override {
    questions.emplace_back(text);
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::optional<std::string> ChooseFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> ChooseFolder(std::string_view) override { return std::nullopt; }

  std::vector<std::string> messages;
  std::vector<std::string> questions;
  std::deque<bool> answers;
};

// Each Run takes the next script; without one the editor is cancelled.
class ScriptedEditors : public EditorRunner {
 public:
  using Script = std::function<void(RecordEditor&)>;
  void Run(RecordEditor& editor) override {
    titles.push_back(editor.Title());
    shown.push_back(editor.Initial());
    if (scripts.empty()) return;
    Script script = std::move(scripts.front());
    scripts.pop_front();
    script(editor);
  }
  std::deque<Script> scripts;
  std::vector<std::string> titles;
  std::vector<EditorValues> shown;  // each editor's starting values
};

class FilesTest : public ::testing::Test {
 protected:
  // Converts samples/DELLOAD.DAT into the folder with TQLoad.
  void LoadSample();
  void SetFeature(uint8_t customFeature);
  void SetMapFlag(bool on);
  void Add(FileIndex file, const Bytes& record);
  Bytes Zero(FileIndex file) const { return Bytes(schema::EntryOf(file).recordSize, 0); }
  std::vector<Bytes> ReadAll(FileIndex file, uint16_t key = 0) const;

  // The view's controller, made on first use (after the files are prepared).
  FileManager& Manager();
  // The next editor saves with these changes; `closes` is what Save answers.
  void WillSave(std::function<void(EditorValues&)> change, bool closes = true);
  void WillCancel();
  // The texts of one column, top to bottom.
  std::vector<std::string> Column(size_t column) const;
  // The row index whose first two cells are these.
  size_t RowOf(const std::string& first, const std::string& second = {}) const;

  trk::testing::TempFolder temp;
  std::string folder = temp.Folder();
  RecordingScreen screen;
  ScriptedEditors editors;
  OfficeSession session{folder};
  std::unique_ptr<FileManager> manager;
};

}  // namespace trk::office::files::testing
