#include "office/core/usb_transfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "office/core/file_copy.h"
#include "office/core/messages.h"
#include "platform/platform.h"
#include "schema/records.h"

namespace trk::office {
namespace {

using schema::FileIndex;

// The truck's database files in the order they are copied.
constexpr std::array<FileIndex, 15> kFilesToDevice = {
    FileIndex::Cash,     FileIndex::CfgTkt,   FileIndex::Config,  FileIndex::CustAcct, FileIndex::Customer,
    FileIndex::Dispatch, FileIndex::Driver,   FileIndex::FuelType, FileIndex::MiscTran, FileIndex::Product,
    FileIndex::SysDefs,  FileIndex::Tank,     FileIndex::Tax,     FileIndex::TaxCode,  FileIndex::Volume,
};
// Files a truck may lack; their absence is no news.
constexpr std::array<FileIndex, 3> kOptionalFiles = {FileIndex::CfgTkt, FileIndex::MiscTran, FileIndex::SysDefs};
constexpr std::array<FileIndex, 2> kFilesFromDevice = {FileIndex::CompTran, FileIndex::Totals};

constexpr const char* kToUsbTitle = "Save OKV database files to USB";
constexpr const char* kToUsbFilter = "All Files (*.*)|*.*|zdb Files (*.zdb)|*.zdb||";
constexpr const char* kFromUsbTitle = "Save TRN transaction files from USB";
constexpr const char* kFromUsbFilter = "TRN Files (*.trn)|*.trn|All Files (*.*)|*.*||";
// TQRead runs of every process hold it; the transactions are not replaced under one.
constexpr const char* kConversionLock = "ProcessControl";
// A file another program changed while it was copied is copied again, this often.
constexpr int kCopyAttempts = 3;
constexpr uint8_t kOpenReadWrite = 1;

bool IsOptional(FileIndex index) {
  for (const FileIndex optional : kOptionalFiles) {
    if (optional == index) return true;
  }
  return false;
}

// The journal beside a data file: its extension replaced by ".okt".
std::string JournalPathOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? path.substr(0, dot) : path) + ".okt";
}

// Opening a file through the engine applies a complete journal beside it (and
// discards an incomplete one); 0 when no journal is left afterwards.
uint8_t MakeWhole(const std::string& path) {
  if (!FileExists(JournalPathOf(path))) return OKV_SUCCESS;
  uint16_t handle = 0;
  const uint8_t rc = OKVOpenFile(path.c_str(), kOpenReadWrite, &handle);
  if (rc == OKV_SUCCESS) OKVCloseFile(handle);
  if (FileExists(JournalPathOf(path))) return rc == OKV_SUCCESS ? OKV_OPEN_ERROR : rc;
  return OKV_SUCCESS;
}

// Records a file still holds; a missing file holds none.
uint8_t CountRecords(const std::string& path, uint32_t* records) {
  *records = 0;
  if (!FileExists(path)) return OKV_SUCCESS;
  uint16_t handle = 0;
  uint8_t rc = OKVOpenFile(path.c_str(), kOpenReadWrite, &handle);
  if (rc != OKV_SUCCESS) return rc;
  uint32_t nodes = 0;
  rc = OKVNumRecords(handle, records, &nodes);
  OKVCloseFile(handle);
  return rc;
}

// Without the device, a file-save dialog asks where it is: the chosen file's folder.
FileDialogRequest FolderDialog(const char* title, const char* filter, const char* extension, const char* proposed) {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Save;
  request.title = title;
  request.filter = filter;
  request.defaultExtension = extension;
  request.proposedPath = proposed;
  return request;
}

// What changes when any program writes the file.
struct FileVersion {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileVersion& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

FileVersion VersionOf(const std::string& path) {
  struct stat status {};
  FileVersion version;
  if (::stat(path.c_str(), &status) != 0) return version;
  version.exists = true;
  version.device = status.st_dev;
  version.inode = status.st_ino;
  version.size = status.st_size;
  version.modified = status.st_mtim;
  version.changed = status.st_ctim;
  return version;
}

}  // namespace

UsbTransfer::UsbTransfer(OfficeSession& session, Screen& screen, DeviceFinder findDevice,
                         std::function<std::vector<Mount>()> mounts)
    : session_(session), screen_(screen), findDevice_(std::move(findDevice)), mounts_(std::move(mounts)) {}

void UsbTransfer::CloseSessionFiles(bool keepOfficeConfiguration) {
  schema::Catalogue& catalogue = session_.Catalogue();
  for (uint16_t i = 0; i < schema::kCatalogueSize; ++i) {
    const auto index = static_cast<FileIndex>(i);
    if (catalogue.Handle(index) == 0 || (keepOfficeConfiguration && index == FileIndex::CfgOfc)) continue;
    const uint8_t rc = catalogue.CloseCatalogueFile(index);
    if (rc != OKV_SUCCESS) screen_.ShowMessage(Message(Msg::UsbCloseFailed, schema::FileNameOf(index), rc));
  }
}

// The map flag of the office configuration in the program's folder: with it,
// the trucks map products to calibrations and get no "FuelType.zdb".
bool UsbTransfer::MapFlag() {
  // Read where the copied files come from. The session may be on another
  // folder after "&Open..."; it stays there, and a catalogue of the program's
  // folder is used for this one read.
  std::optional<schema::Catalogue> programFolder;
  schema::Catalogue* catalogue = &session_.Catalogue();
  if (session_.DatabaseFolder() != session_.ProgramFolder()) catalogue = &programFolder.emplace(session_.ProgramFolder());
  const char* name = schema::FileNameOf(FileIndex::CfgOfc);
  uint8_t rc = catalogue->OpenCatalogueFile(FileIndex::CfgOfc);
  if (rc == OKV_FILE_NOT_FOUND) return false;
  if (rc != OKV_SUCCESS) {
    screen_.ShowMessage(Message(Msg::UsbOpenFailed, name, rc));
    return false;
  }
  schema::OfficeConfigRecord record{};
  rc = OKVReadRec(catalogue->Handle(FileIndex::CfgOfc), &record);
  if (rc != OKV_SUCCESS) {
    screen_.ShowMessage(Message(Msg::UsbReadFailed, name, rc));
    return false;
  }
  return record.mapProductToCalibration != 0;
}

std::optional<std::string> UsbTransfer::DestinationOnDevice() {
  if (auto folder = findDevice_()) return folder;
  const auto chosen = screen_.ChooseFile(FolderDialog(kToUsbTitle, kToUsbFilter, "zdb", "CASH.OKV"));
  if (!chosen) return std::nullopt;
  std::string folder = FolderOf(*chosen);
  // A file chosen at the top of a device goes into the device's "TRK/" folder.
  if (IsMountRoot(mounts_(), folder)) folder += "TRK/";
  return folder;
}

std::optional<std::string> UsbTransfer::SourceOnDevice() {
  if (auto folder = findDevice_()) return folder;
  const auto chosen = screen_.ChooseFile(FolderDialog(kFromUsbTitle, kFromUsbFilter, "trn", ""));
  if (!chosen) return std::nullopt;
  return FolderOf(*chosen);
}

void UsbTransfer::CopyToUsb() {
  CloseSessionFiles(/*keepOfficeConfiguration=*/true);
  const bool mapFlag = MapFlag();
  const auto destination = DestinationOnDevice();
  if (!destination) return;
  bool complete = true;
  for (const FileIndex index : kFilesToDevice) {
    if (index == FileIndex::FuelType && mapFlag) continue;
    if (!CopyDataFileToDevice(index, *destination)) {
      complete = false;
      break;
    }
  }
  screen_.ShowMessage(Message(complete ? Msg::TransferComplete : Msg::TransferIncomplete));
}

bool UsbTransfer::CopyDataFileToDevice(FileIndex index, const std::string& destinationFolder) {
  const std::string name = schema::FileNameOf(index);
  const std::string source = session_.ProgramFolder() + name;
  const std::string destination = destinationFolder + name;
  if (!FileExists(source)) {
    if (!IsOptional(index)) screen_.ShowMessage(Message(Msg::SourceOpenFailed, source));
    return true;
  }
  // Another program may change the file meanwhile (every engine change goes
  // through a journal): the copy counts only when the file was whole and the
  // same from its start to its end.
  CopyResult result;
  for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
    if (const uint8_t rc = MakeWhole(source); rc != OKV_SUCCESS) {
      screen_.ShowMessage(Message(Msg::JournalNotApplied, source, rc));
      return true;
    }
    const FileVersion before = VersionOf(source);
    result = CopyFileWhole(source, destination);
    if (!result.ok() || (VersionOf(source) == before && !FileExists(JournalPathOf(source)))) break;
    result.stage = CopyResult::Stage::Changing;
  }
  switch (result.stage) {
    case CopyResult::Stage::Done: return true;
    case CopyResult::Stage::OpenSource:
      if (!IsOptional(index)) screen_.ShowMessage(Message(Msg::SourceOpenFailed, source));
      return true;
    case CopyResult::Stage::CreateDestination:
      screen_.ShowMessage(Message(Msg::DestinationOpenFailed, destination));
      return false;
    case CopyResult::Stage::Write:
      screen_.ShowMessage(Message(Msg::DestinationWriteFailed, destination, result.ErrorText()));
      return false;
    case CopyResult::Stage::Changing:
      // The copy on the device may mix two states of the file: it must not travel.
      ::unlink(destination.c_str());
      screen_.ShowMessage(Message(Msg::SourceKeptChanging, source));
      return true;
  }
  return false;
}

void UsbTransfer::CopyFromUsb() {
  CloseSessionFiles(/*keepOfficeConfiguration=*/false);
  const auto source = SourceOnDevice();
  if (!source) return;
  bool complete = true;
  for (const FileIndex index : kFilesFromDevice) {
    if (!CopyTransactionFileFromDevice(index, *source)) complete = false;
  }
  screen_.ShowMessage(Message(complete ? Msg::TransferComplete : Msg::TransferFromUsbIncomplete));
}

bool UsbTransfer::CopyTransactionFileFromDevice(FileIndex index, const std::string& sourceFolder) {
  const std::string name = schema::FileNameOf(index);
  const std::string source = sourceFolder + name;
  const std::string destination = session_.ProgramFolder() + name;
  const std::string sourceJournal = JournalPathOf(source);
  const std::string destinationJournal = JournalPathOf(destination);
  // No TQRead run of any process may read the transactions while they are replaced.
  platform::NamedMutexLock conversionLock(platform::NamedMutex::ForName(kConversionLock));

  if (::access(source.c_str(), R_OK) != 0) {
    // Not a failure of the transfer: a truck that recorded nothing sends nothing.
    screen_.ShowMessage(Message(Msg::SourceOpenFailed, source));
    return true;
  }
  // Transactions still waiting in the program's folder would be lost under the copy.
  uint32_t pending = 0;
  if (const uint8_t rc = CountRecords(destination, &pending); rc != OKV_SUCCESS) {
    screen_.ShowMessage(Message(Msg::LocalTransactionsUnreadable, destination, rc, source));
    return false;
  }
  if (pending > 0) {
    screen_.ShowMessage(Message(Msg::LocalTransactionsPending, destination, pending, source));
    return false;
  }

  // The journal first: a data file must never arrive without the change that
  // completes it.
  const bool withJournal = FileExists(sourceJournal);
  if (withJournal) {
    const CopyResult journal = CopyFileWhole(sourceJournal, destinationJournal);
    if (!journal.ok()) {
      screen_.ShowMessage(Message(Msg::DestinationWriteFailed, destinationJournal, journal.ErrorText()));
      return false;
    }
  } else if (FileExists(destinationJournal)) {
    // A journal left from an earlier file must not be applied to the new one.
    ::unlink(destinationJournal.c_str());
  }
  const CopyResult data = CopyFileWhole(source, destination);
  if (!data.ok()) {
    if (withJournal) ::unlink(destinationJournal.c_str());
    if (data.stage == CopyResult::Stage::OpenSource) {
      screen_.ShowMessage(Message(Msg::SourceOpenFailed, source));
    } else if (data.stage == CopyResult::Stage::CreateDestination) {
      screen_.ShowMessage(Message(Msg::DestinationOpenFailed, destination));
    } else {
      screen_.ShowMessage(Message(Msg::DestinationWriteFailed, destination, data.ErrorText()));
    }
    return false;
  }
  // Both copies are on disk: only now may the device forget them.
  bool removed = true;
  for (const std::string& path : {source, sourceJournal}) {
    if (path == sourceJournal && !withJournal) continue;
    if (::unlink(path.c_str()) != 0) {
      screen_.ShowMessage(Message(Msg::SourceRemoveFailed, path, std::strerror(errno)));
      removed = false;
    }
  }
  SyncFolder(sourceFolder);
  return removed;
}

}  // namespace trk::office
