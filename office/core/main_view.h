// The office's main view: the message list, the progress bar, the two
// conversions and the fourteen file buttons.
//
// Contract:
//  - InitialUpdate() moves the session to the program's own folder and reads
//    the office configuration (its built-in default when it cannot be read).
//  - RunTQLoad() and RunTQRead() run the office variants of the conversions on
//    the session's catalogue, whose files stay open afterwards. Every message
//    becomes one list line. One conversion runs at a time: a command that
//    arrives while one runs (a display that lets events through during the
//    run) is refused with a message.
//  - The progress bar is shown when a conversion starts reading and hidden
//    when it ends; Progress() reports each step so that the display may also
//    let the window repaint.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "office/core/screen.h"
#include "office/core/session.h"
#include "schema/records.h"

namespace trk::office {

class MainViewDisplay {
 public:
  virtual ~MainViewDisplay() = default;
  virtual void AddLine(std::string_view text) = 0;
  // Shows the bar and its caption "Records Processed:" at 0 of range.
  virtual void ShowProgress(uint32_t range) = 0;
  virtual void SetProgress(uint32_t position) = 0;
  virtual void HideProgress() = 0;
};

// The fourteen "Edit Files" buttons in their order on the form.
inline constexpr schema::FileIndex kFileButtons[] = {
    schema::FileIndex::Cash,     schema::FileIndex::Config,  schema::FileIndex::CustAcct,
    schema::FileIndex::Customer, schema::FileIndex::Dispatch, schema::FileIndex::Driver,
    schema::FileIndex::FuelType, schema::FileIndex::MiscTran, schema::FileIndex::Product,
    schema::FileIndex::SysDefs,  schema::FileIndex::Tank,    schema::FileIndex::Tax,
    schema::FileIndex::TaxCode,  schema::FileIndex::Volume,
};
// A button's caption: the file name without its extension.
std::string FileButtonCaption(schema::FileIndex index);

class MainViewController {
 public:
  MainViewController(OfficeSession& session, Screen& screen, MainViewDisplay& display);

  void InitialUpdate();
  bool IsFileButtonVisible(schema::FileIndex index) const;

  // True when the conversion ran (whatever it reported); false when it did not
  // start (cancelled, refused, source unusable).
  bool RunTQLoad();
  bool RunTQRead();
  bool Running() const { return running_; }

  const schema::OfficeConfigRecord& OfficeConfig() const { return officeConfig_; }

 private:
  // The file TQLoad reads: the configured source or a chosen one, copied into
  // the database folder when it lies on another file system.
  std::optional<std::string> ChooseSource();
  std::optional<std::string> PrepareSource(const std::string& path);
  std::optional<std::string> ChooseDestination();
  // One conversion on the path chosen: refused while one runs, the bar hidden at its end.
  using Conversion = void (*)(const std::string& path, schema::Catalogue& catalogue, void* context);
  bool Run(std::optional<std::string> (MainViewController::*choosePath)(), Conversion convert);

  OfficeSession& session_;
  Screen& screen_;
  MainViewDisplay& display_;
  schema::OfficeConfigRecord officeConfig_;
  std::string lastTriedSource_;
  bool running_ = false;
};

}  // namespace trk::office
