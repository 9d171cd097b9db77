/*
 * Holds one editor's values as texts, indexed like the layout's fields, and builds a record from
 * them. The constructor fixes the record as read and renders each field's starting text from it.
 * Enabled decides which controls are on. Build copies the as-read bytes, writes the values in two
 * passes with the required and check tests between them, then runs the finish rule.
 */
#include "office/files/record_editor.h"

#include <cassert>

#include "schema/field_codec.h"

namespace trk::office::files {

using schema::FieldKind;
using schema::FieldDefinition;

// Linear search by name; where assertions are off, an unknown name falls back to field 0.
size_t EditorValues::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < layout_->fields.size(); ++i) {
    if (layout_->fields[i].name == name) return i;
  }
  assert(false && "no such field");
  return 0;
}

const std::string& EditorValues::Get(std::string_view name) const { return texts_[IndexOf(name)]; }
void EditorValues::Set(std::string_view name, std::string text) { texts_[IndexOf(name)] = std::move(text); }

// isNew_ is declared before asRead_, so it reads the argument before the move empties it; initial_
// likewise needs layout_ set first.
RecordEditor::RecordEditor(const FileView& view, FeatureContext context, std::vector<uint8_t> asRead)
    : view_(&view),
      layout_(schema::LayoutOf(view.file)),
      context_(context),
      isNew_(asRead.empty()),
      asRead_(std::move(asRead)),
      initial_(*layout_) {
  if (isNew_) {
    // A new record starts as recordSize zero bytes, so prepareNew and every field's text read a
    // full-sized record.
    asRead_.assign(schema::EntryOf(view.file).recordSize, 0);
    if (view.prepareNew) view.prepareNew(asRead_);
  }
  for (size_t i = 0; i < layout_->fields.size(); ++i) initial_.SetAt(i, schema::FieldValueText(layout_->fields[i], asRead_));
}

bool RecordEditor::OnForm(size_t field) const { return layout_->fields[field].onForm; }

bool RecordEditor::Enabled(size_t field, const EditorValues& values) const {
  const FieldDefinition& definition = layout_->fields[field];
  // A field without a control or of kind kInert is never on; the view's enabled rule is asked only
  // once the in-use test passes.
  if (!definition.onForm || definition.kind == FieldKind::kInert) return false;
  if (!schema::InUse(definition, context_.customFeature, context_.mapFlag)) return false;
  return view_->enabled == nullptr || view_->enabled(definition, values);
}

BuildResult RecordEditor::Build(const EditorValues& values) const {
  std::vector<uint8_t> record = asRead_;
  auto writes = [&](const FieldDefinition& definition) {
    // kPresetAmount rows are not written by these passes.
    return definition.onForm && definition.kind != FieldKind::kPresetAmount && schema::InUse(definition, context_.customFeature, context_.mapFlag);
  };
  // Volumes last: they are scaled by a resolution code that other rows write.
  for (int pass = 0; pass < 2; ++pass) {
    const bool volumes = pass == 1;
    // These tests run between the passes, after every non-volume field is written, so check sees
    // typed values such as the decimals already in the record, but before any volume is scaled; a
    // required field counts as blank only when its text is empty, so "0" passes.
    if (volumes) {
      for (const std::string& name : view_->required) {
        if (values.Get(name).empty()) return {{}, view_->requiredMessage};
      }
      const SaveContext context{record, asRead_, values, isNew_};
      if (view_->check) {
        if (std::string refused = view_->check(context); !refused.empty()) return {{}, refused};
      }
    }
    for (size_t i = 0; i < layout_->fields.size(); ++i) {
      const FieldDefinition& definition = layout_->fields[i];
      if (!writes(definition) || (definition.kind == FieldKind::kVolume) != volumes) continue;
      // The first write that refuses ends the build, and the partly written copy is dropped.
      if (std::string refused = schema::WriteFieldValue(definition, values.At(i), record); !refused.empty()) {
        return {{}, refused};
      }
    }
  }
  // finish sees the record with every value written, volumes included.
  if (view_->finish) {
    const SaveContext context{record, asRead_, values, isNew_};
    if (std::string refused = view_->finish(context); !refused.empty()) return {{}, refused};
  }
  return {std::move(record), {}};
}

}  // namespace trk::office::files
