// One record editor: the values its controls show, which controls are on, and
// the building of the record from the values on Save. The same machine serves
// all fourteen files; their differences are the tables of schema/record_fields.h
// and office/files/file_tables.h.
//
// Contract:
//  - Values are texts, one per row of the record's table, as a person sees and
//    types them: numbers as typed, a check box "0"/"1", a drop-down its index,
//    the tax-on-tax boxes as a string of '0'/'1'.
//  - Build() starts from the record as read (zeros, and the new-record rule,
//    for a new one) and writes only the rows in use under the custom feature
//    and map flag; every other byte stays as read. It either returns the whole
//    record or the first message that refuses it, in this order: a value that
//    is not a number or is out of range, a required field left blank, the
//    decimals, then the file's own rule (the preset, ...).
//  - The same checks apply to a new record and to an edit.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "office/files/file_tables.h"

namespace trk::office::files {

class EditorValues {
 public:
  explicit EditorValues(const schema::RecordLayout& layout) : layout_(&layout), texts_(layout.fields.size()) {}

  size_t Size() const { return texts_.size(); }
  const std::string& At(size_t field) const { return texts_[field]; }
  void SetAt(size_t field, std::string text) { texts_[field] = std::move(text); }
  // By the row's name; an unknown name is a programming error (asserted).
  const std::string& Get(std::string_view name) const;
  void Set(std::string_view name, std::string text);

 private:
  size_t IndexOf(std::string_view name) const;

  const schema::RecordLayout* layout_;
  std::vector<std::string> texts_;
};

struct FeatureContext {
  uint8_t customFeature = 0;
  bool mapFlag = false;
};

struct BuildResult {
  std::vector<uint8_t> record;  // empty when refused
  std::string message;
  bool Ok() const { return message.empty(); }
};

class RecordEditor {
 public:
  // `asRead` empty: a new record.
  RecordEditor(const FileView& view, FeatureContext context, std::vector<uint8_t> asRead);

  const schema::RecordLayout& Layout() const { return *layout_; }
  const FileView& View() const { return *view_; }
  bool IsNew() const { return isNew_; }
  const std::string& Title() const { return layout_->title; }
  // The values the controls start with.
  const EditorValues& Initial() const { return initial_; }
  // Whether a row has a control at all, and whether it is switched on for
  // these values (the tax-on-tax boxes follow the type as it is chosen).
  bool OnForm(size_t field) const;
  bool Enabled(size_t field, const EditorValues& values) const;

  BuildResult Build(const EditorValues& values) const;

  // Set by the file management view: takes the values on Save and answers
  // whether the dialog may close (false keeps it open, e.g. after a refused check).
  std::function<bool(const EditorValues&)> save;

 private:
  const FileView* view_;
  const schema::RecordLayout* layout_;
  FeatureContext context_;
  bool isNew_;
  std::vector<uint8_t> asRead_;
  EditorValues initial_;
};

// What the view asks of the screen to show an editor modally. The Qt side
// shows a dialog whose Save calls editor.save; tests script the values.
class EditorRunner {
 public:
  virtual ~EditorRunner() = default;
  virtual void Run(RecordEditor& editor) = 0;
};

}  // namespace trk::office::files
