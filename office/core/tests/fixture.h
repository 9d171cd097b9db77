// What the office controllers' tests share: a screen that answers from a
// script and remembers what it was shown, a main view display that records the
// list and the progress bar, and a program folder of its own per test.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "office/core/main_view.h"
#include "office/core/screen.h"
#include "schema/catalogue.h"
#include "schema/tests/temp_folder.h"

namespace trk::office::testing {

class ScriptedScreen final : public Screen {
 public:
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  bool AskOkCancel(std::string_view text) override {
    messages.emplace_back(text);
    return true;
  }
  std::optional<std::string> ChooseFile(const FileDialogRequest& request) override {
    dialogs.push_back(request);
    if (fileAnswers.empty()) return std::nullopt;
    auto answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
  }
  std::optional<std::string> ChooseFolder(std::string_view) override { return std::nullopt; }

  std::vector<std::string> messages;
  std::vector<FileDialogRequest> dialogs;
  std::deque<std::optional<std::string>> fileAnswers;  // nullopt: the person cancels
};

class RecordingDisplay final : public MainViewDisplay {
 public:
  void AddLine(std::string_view text) override { lines.emplace_back(text); }
  void ShowProgress(uint32_t range) override {
    ranges.push_back(range);
    visible = true;
  }
  void SetProgress(uint32_t position) override { lastPosition = position; ++steps; }
  void HideProgress() override { visible = false; }
  bool Has(std::string_view line) const;

  std::vector<std::string> lines;
  std::vector<uint32_t> ranges;
  uint32_t lastPosition = 0;
  uint32_t steps = 0;
  bool visible = false;
};

// Bytes of a file, empty when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// The folder of samples/ in the source tree.
std::string SamplesFolder();

}  // namespace trk::office::testing
