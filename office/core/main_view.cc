/*
 * Implements the main view's controller: InitialUpdate loads the office configuration record into
 * officeConfig_, which decides the FuelType button and the configured paths. RunTQLoad and
 * RunTQRead both go through Run, which refuses while another run is active, picks a path through a
 * member-function pointer, and calls a free function that starts the conversion. The conversion
 * reports through OnMessage and OnProgress with a RunContext, which turn its callbacks into list
 * lines and progress-bar calls on the display.
 */
#include "office/core/main_view.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "office/core/file_copy.h"
#include "office/core/messages.h"
#include "tqload/tqload.h"
#include "tqread/tqread.h"

namespace trk::office {
namespace {

using schema::FileIndex;

constexpr const char* kSourceTitle = "Generate TRK Delivery files from this text file";
constexpr const char* kSourceFilter = "DAT Files (*.dat)|*.dat|All Files (*.*)|*.*||";
constexpr const char* kDefaultSource = "DELLOAD.DAT";
constexpr const char* kDestinationTitle = "Generate text file from TRK Delivery CompTran.trn file";
constexpr const char* kDestinationFilter = "All Files (*.*)|*.*|DAT Files (*.dat)|*.dat||";
constexpr const char* kDefaultDestination = "DELREAD.DAT";

// "The same drive": the source and the database folder on one file system.
bool OnSameFileSystem(const std::string& path, const std::string& folder) {
  // If either stat fails, the answer is "not the same", so PrepareSource then relies on Readable
  // alone.
  struct stat source {}, target {};
  return ::stat(path.c_str(), &source) == 0 && ::stat(folder.c_str(), &target) == 0 &&
         source.st_dev == target.st_dev;
}

bool Readable(const std::string& path) {
  // fclose runs when the pointer leaves scope; only whether fopen succeeded matters.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  return file != nullptr;
}

// Sets the flag for the guard's lifetime and clears it on every way out of Run.
class RunGuard {
 public:
  explicit RunGuard(bool& running) : running_(running) { running_ = true; }
  ~RunGuard() { running_ = false; }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

 private:
  bool& running_;
};

// Carries the conversions' callbacks to the display.
struct RunContext {
  MainViewDisplay& display;
  // The range the bar was last shown with, so a new range shows it again.
  uint32_t shownRange = 0;
  bool shown = false;
};

void OnMessage(void* context, const char* message) { static_cast<RunContext*>(context)->display.AddLine(message); }

void OnProgress(void* context, uint32_t position, uint32_t range) {
  auto& run = *static_cast<RunContext*>(context);
  // A range of 0 hides the bar, and only when it is shown.
  if (range == 0) {
    if (run.shown) run.display.HideProgress();
    run.shown = false;
    return;
  }
  // ShowProgress runs on the first report and when the range changes, e.g. 500 then 800; reports
  // with the same range only move the position.
  if (!run.shown || range != run.shownRange) {
    run.display.ShowProgress(range);
    run.shown = true;
    run.shownRange = range;
  }
  run.display.SetProgress(position);
}

// The office variants, on the session's catalogue, reporting to the display.
void ConvertDispatchFile(const std::string& source, schema::Catalogue& catalogue, void* context) {
  // Zero-initialized, so every option not set here stays zero.
  TQLoadOptions options{};
  options.sourceFile = source.c_str();
  options.variant = TQLOAD_VARIANT_OFFICE;
  options.sharedCatalogue = &catalogue;
  TQLoadRun(&options, OnMessage, OnProgress, context);
}

void ConvertTransactions(const std::string& destination, schema::Catalogue& catalogue, void* context) {
  TQReadOptions options{};
  options.destinationFile = destination.c_str();
  options.trigger = TQREAD_TRIGGER_OPERATOR;
  options.variant = TQREAD_VARIANT_OFFICE;
  options.sharedCatalogue = &catalogue;
  TQReadRun(&options, OnMessage, OnProgress, context, nullptr);
}

}  // namespace

// Cuts at the last '.'; a name without one gives npos, and substr then keeps the whole name.
std::string FileButtonCaption(FileIndex index) {
  const std::string name = schema::FileNameOf(index);
  return name.substr(0, name.rfind('.'));
}

MainViewController::MainViewController(OfficeSession& session, Screen& screen, MainViewDisplay& display)
    : session_(session), screen_(screen), display_(display), officeConfig_(schema::DefaultOfficeConfigRecord()) {}

void MainViewController::InitialUpdate() {
  session_.UseFolder(session_.ProgramFolder());
  // Reset first so a record read by an earlier update does not survive a missing or unreadable
  // file.
  officeConfig_ = schema::DefaultOfficeConfigRecord();
  schema::Catalogue& catalogue = session_.Catalogue();
  // A missing file keeps the defaults without a message.
  if (!catalogue.FileExists(FileIndex::CfgOfc)) return;
  uint8_t rc = catalogue.OpenCatalogueFile(FileIndex::CfgOfc);
  if (rc != OKV_SUCCESS) {
    display_.AddLine(Message(Msg::OfficeConfigOpenFailed, rc));
    return;
  }
  schema::OfficeConfigRecord stored{};
  rc = OKVReadRec(catalogue.Handle(FileIndex::CfgOfc), &stored);
  if (rc != OKV_SUCCESS) {
    display_.AddLine(Message(Msg::OfficeConfigReadFailed, rc));
    return;
  }
  // Copied only after a successful read, so a failed read leaves the defaults in place.
  officeConfig_ = stored;
}

bool MainViewController::IsFileButtonVisible(FileIndex index) const {
  // The FuelType button is hidden when mapProductToCalibration is nonzero; every other button is
  // always visible.
  return index != FileIndex::FuelType || officeConfig_.mapProductToCalibration == 0;
}

std::optional<std::string> MainViewController::PrepareSource(const std::string& path) {
  // Recorded before any check, so the next dialog proposes this path even when it fails.
  lastTriedSource_ = path;
  std::string readPath = path;
  const std::string& folder = session_.DatabaseFolder();
  // Copies only a readable file on another file system; a path that cannot be stat'ed and cannot
  // be opened is passed on uncopied.
  if (!OnSameFileSystem(path, folder) && Readable(path)) {
    const std::string local = folder + NameOf(path);
    // The copy goes to the database folder under the source's own name; on failure the original
    // path is read instead.
    if (CopyFileWhole(path, local).ok()) {
      readPath = local;
    } else {
      display_.AddLine(Message(Msg::CopyToLocalFailed));
    }
  }
  display_.AddLine(Message(Msg::SourceFile, path));
  // Shows readPath, which is the original path when nothing was copied.
  display_.AddLine(Message(Msg::FileCopiedTo, readPath));
  if (!Readable(readPath)) return std::nullopt;
  return readPath;
}

std::optional<std::string> MainViewController::ChooseSource() {
  const std::string configured(schema::TextOf(officeConfig_.dispatchSource));
  if (!configured.empty()) {
    // A configured source that fails falls through to the dialog without the SourceCannotOpen
    // line.
    if (auto source = PrepareSource(configured)) return source;
  }
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Open;
  request.title = kSourceTitle;
  request.filter = kSourceFilter;
  request.mustExist = true;
  // Proposes the last path tried, else DELLOAD.DAT.
  request.proposedPath = lastTriedSource_.empty() ? kDefaultSource : lastTriedSource_;
  const auto chosen = screen_.ChooseFile(request);
  if (!chosen) return std::nullopt;
  if (auto source = PrepareSource(*chosen)) return source;
  display_.AddLine(Message(Msg::SourceCannotOpen));
  return std::nullopt;
}

bool MainViewController::RunTQLoad() { return Run(&MainViewController::ChooseSource, ConvertDispatchFile); }

std::optional<std::string> MainViewController::ChooseDestination() {
  const std::string configured(schema::TextOf(officeConfig_.deliveryDestination));
  // A configured destination is used as it stands, with no dialog and no check.
  if (!configured.empty()) return configured;
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Save;
  request.title = kDestinationTitle;
  request.filter = kDestinationFilter;
  request.proposedPath = session_.DatabaseFolder() + kDefaultDestination;
  return screen_.ChooseFile(request);
}

bool MainViewController::RunTQRead() { return Run(&MainViewController::ChooseDestination, ConvertTransactions); }

bool MainViewController::Run(std::optional<std::string> (MainViewController::*choosePath)(), Conversion convert) {
  if (running_) {
    screen_.ShowMessage(Message(Msg::ConversionBusy));
    return false;
  }
  RunGuard guard(running_);
  // Calls ChooseSource or ChooseDestination on this object; nothing chosen means the conversion
  // never starts.
  const auto path = (this->*choosePath)();
  if (!path) return false;
  RunContext context{display_};
  convert(*path, session_.Catalogue(), &context);
  // Hides a bar the conversion left shown because it never reported a range of 0.
  if (context.shown) display_.HideProgress();
  return true;
}

}  // namespace trk::office
