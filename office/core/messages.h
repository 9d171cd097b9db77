// The texts the office program's shell, main view, USB copies and configuration
// views show, in one table. Each is a printf-style wording filled in by the
// shared formatter (schema/message_format.h); none carries a line end.
#pragma once

#include <cstdint>
#include <string>

#include "schema/message_format.h"

namespace trk::office {

enum class Msg : uint16_t {
  // Shell
  MainCloseFailed, NotAFileManagementFile, NewDeleteFailed, NewCreateFailed, RecentFileMissing,
  // USB copies
  UsbCloseFailed, UsbOpenFailed, UsbReadFailed, SourceOpenFailed, DestinationOpenFailed, TransferComplete,
  TransferIncomplete, TransferFromUsbIncomplete, DestinationWriteFailed, JournalNotApplied, LocalTransactionsPending, LocalTransactionsUnreadable,
  SourceRemoveFailed, SourceKeptChanging,
  // Main view
  OfficeConfigOpenFailed, OfficeConfigReadFailed, CopyToLocalFailed, SourceFile, FileCopiedTo, SourceCannotOpen,
  ConversionBusy,
  // Office configuration view
  FileCreateFailed, FileOpenFailed, RecordCreateFailed, RecordReadFailed, RecordUpdateFailed, PathTooLong,
  // Tax configuration view
  TaxConfigOpenFailed, TaxConfigReadFailed, TaxConfigDefaultFailed, TaxConfigUpdateFailed, TaxLabelTooLong,
  Count
};

const char* MessageFormat(Msg id);

template <typename... Args>
std::string Message(Msg id, const Args&... args) {
  return schema::FormatMessage(MessageFormat(id), {schema::MessageArg(args)...});
}

}  // namespace trk::office
