// The logic of the ticket configuration view: the Config switches it reads
// at its start, the current section that the section buttons set, the
// previews of the three ticket kinds composed from "CfgTkt.zdb", and the
// closing of that file after a section editor.
//
// Contract:
//  - The constructor is the view's initial update: the session moves to the
//    program's own folder and the Config record is read once (feature 0 and
//    no weight calculations when it cannot be read).
//  - ShowPreview() creates "CfgTkt.zdb" when missing, opens it, composes the
//    kind and shows the composition's messages once; Current() is what the
//    view paints, prints and exports until the next preview.
//  - Every failure is shown on the Screen and never stops the view.
#pragma once

#include <cstdint>

#include "office/core/screen.h"
#include "office/core/session.h"
#include "office/ticket/composer.h"

namespace trk::office::ticket {

// Reads layout records through the session's handle of "CfgTkt.zdb".
class EngineLayoutSource final : public LayoutSource {
 public:
  explicit EngineLayoutSource(uint16_t handle) : handle_(handle) {}
  uint8_t Read(uint8_t section, uint8_t order, schema::TicketLayoutRecord& record) override;

 private:
  uint16_t handle_;
};

class TicketViewController {
 public:
  TicketViewController(OfficeSession& session, Screen& screen);

  const LayoutConfig& config() const { return config_; }
  uint8_t currentSection() const { return currentSection_; }
  void SelectSection(uint8_t section) { currentSection_ = section; }

  const Preview& ShowPreview(TicketKind kind, const PreviewMetrics& metrics);
  // The last preview drawn again from the file (after a section editor).
  void Refresh(const PreviewMetrics& metrics);
  const Preview& Current() const { return current_; }

  // The section list dialog ended with "Close".
  void SectionEditorClosed();

 private:
  void OpenLayoutFile();

  OfficeSession& session_;
  Screen& screen_;
  LayoutConfig config_;
  uint8_t currentSection_ = schema::kSectionHeader;
  Preview current_;
};

}  // namespace trk::office::ticket
