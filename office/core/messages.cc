/*
 * Holds the wording of every Msg in one table whose position equals the enum's value, so
 * MessageFormat finds a text by casting the id to an index. The table is sized by Msg::Count, and
 * a compile-time check confirms that each entry's id matches its position. If the enum and the
 * table are ordered differently, the build fails instead of showing the wrong text.
 */
#include "office/core/messages.h"

#include <array>

namespace trk::office {
namespace {

struct Entry {
  // Kept only for the order check below; MessageFormat looks texts up by position alone.
  Msg id;
  const char* format;
};

// Texts marked "ours" are the office program's additions for cases the
// original wording left silent (a failed write, records that would be lost).
constexpr std::array<Entry, static_cast<size_t>(Msg::Count)> kMessages = {{
    {Msg::MainCloseFailed, "Could not close %s, rc = %u"},
    {Msg::NotAFileManagementFile, "%s cannot be opened by the File Management utility."},
    {Msg::NewDeleteFailed, "Could not delete old file."},
    {Msg::NewCreateFailed, "Could not create file."},
    // ours
    {Msg::RecentFileMissing, "%s could not be found. It was taken off the list of recent files."},

    {Msg::UsbCloseFailed, "Could not close %s. rc=%u"},
    {Msg::UsbOpenFailed, "Could not open %s. rc=%u"},
    {Msg::UsbReadFailed, "Could not read %s record. rc=%u"},
    {Msg::SourceOpenFailed, "Could not open source file %s"},
    {Msg::DestinationOpenFailed, "Could not open destination file %s"},
    {Msg::TransferComplete, "File transfer is complete."},
    {Msg::TransferIncomplete, "Could not complete file transfer due to problem writing to USB drive."},
    // ours
    {Msg::TransferFromUsbIncomplete,
     "The file transfer is not complete. The files named in the messages before were left on the USB device."},
    {Msg::DestinationWriteFailed, "Could not write destination file %s: %s"},
    {Msg::JournalNotApplied, "Could not complete the unfinished change in %s. rc=%u. The file was not copied."},
    {Msg::LocalTransactionsPending,
     "%s in the program folder still holds %u records that have not been read. Run TQRead, then copy from the USB "
     "device again. %s was left on the device."},
    {Msg::LocalTransactionsUnreadable,
     "%s in the program folder could not be checked for records that have not been read. rc=%u. %s was left on the "
     "device."},
    {Msg::SourceRemoveFailed, "Could not remove %s from the USB device: %s"},
    {Msg::SourceKeptChanging, "%s kept changing while it was copied and was not copied. Copy again when no other "
                              "program is writing to it."},

    {Msg::OfficeConfigOpenFailed, "Could not open the office configuration file. rc = %u"},
    {Msg::OfficeConfigReadFailed, "Could not read the office configuration record. rc = %u"},
    {Msg::CopyToLocalFailed, "Could not copy file to local folder."},
    {Msg::SourceFile, "Source file: %s"},
    {Msg::FileCopiedTo, "File copied to: %s"},
    {Msg::SourceCannotOpen, "The source file could not be opened. TQLoad file conversion has been aborted."},
    // ours
    {Msg::ConversionBusy, "A conversion is already running."},

    {Msg::FileCreateFailed, "Could not create the %s file. rc = %u"},
    {Msg::FileOpenFailed, "Could not open the %s file. rc = %u"},
    {Msg::RecordCreateFailed, "Could not create a %s record. rc = %u"},
    {Msg::RecordReadFailed, "Could not read the %s record. rc = %u"},
    {Msg::RecordUpdateFailed, "Could not update the %s record. rc = %u"},
    // ours
    {Msg::PathTooLong, "A path may hold at most %u characters. The longer path was not taken."},

    {Msg::TaxConfigOpenFailed, "Could not open the tax configuration file. rc = %u"},
    {Msg::TaxConfigReadFailed, "Could not read the tax configuration record. rc = %u"},
    {Msg::TaxConfigDefaultFailed, "Default tax configuration record could not be created, rc = %u"},
    {Msg::TaxConfigUpdateFailed, "Could not update the tax configuration record. rc = %u"},
    // ours
    {Msg::TaxLabelTooLong, "The label of tax #%u is longer than %u characters. Nothing was stored."},
}};

// Also catches missing entries: std::array fills absent ones with id 0, which fails at every
// position but the first, while extra entries do not compile at all.
constexpr bool InOrder() {
  for (size_t i = 0; i < kMessages.size(); ++i) {
    if (static_cast<size_t>(kMessages[i].id) != i) return false;
  }
  return true;
}
static_assert(InOrder(), "the message table follows the order of Msg");

}  // namespace

// No bounds check: id must be a real message, since Msg::Count would index past the table's end.
const char* MessageFormat(Msg id) { return kMessages[static_cast<size_t>(id)].format; }

}  // namespace trk::office
