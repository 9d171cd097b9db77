// "Copy Files To USB" and "Copy Files From USB": the truck's database files
// from the program's folder to the USB device, and the completed transactions
// back.
//
// Contract:
//  - Every file reaches its destination whole: it is written under a
//    temporary name, flushed and renamed (file_copy.h); a data file that
//    another program changed while it was copied is copied again, and after
//    three tries it is left out with a message. The transactions are replaced
//    under the "ProcessControl" lock, so no TQRead run reads them meanwhile.
//  - A data file with a journal beside it is made whole through the engine
//    before it is copied, so a truck never gets half of a change.
//  - From the device, a file is removed only after its copy in the program's
//    folder is complete and on disk; a "CompTran.trn" or "Totals.trn" in the
//    program's folder that still holds records is never replaced (those
//    transactions have not been read yet): the device's file stays where it is
//    and the message names both.
//  - Every failure is shown through the Screen and the command goes on as the
//    office expects; a failure is never followed by a message of success.
//  - Both commands close the session's catalogue files first; the copy to USB
//    leaves the office configuration open.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "office/core/screen.h"
#include "office/core/session.h"
#include "office/core/usb_device.h"

namespace trk::office {

class UsbTransfer {
 public:
  // findDevice: the device's "TRK/" folder, or nothing (FindUsbFolder on a real
  // machine; tests give their own). mounts: where a chosen folder counts as a
  // drive root.
  using DeviceFinder = std::function<std::optional<std::string>()>;
  UsbTransfer(OfficeSession& session, Screen& screen, DeviceFinder findDevice = [] { return FindUsbFolder(); },
              std::function<std::vector<Mount>()> mounts = SystemMounts);

  void CopyToUsb();
  void CopyFromUsb();

 private:
  void CloseSessionFiles(bool keepOfficeConfiguration);
  bool MapFlag();
  std::optional<std::string> DestinationOnDevice();
  std::optional<std::string> SourceOnDevice();
  // False when the command must stop (a destination that cannot be written).
  bool CopyDataFileToDevice(schema::FileIndex index, const std::string& destinationFolder);
  bool CopyTransactionFileFromDevice(schema::FileIndex index, const std::string& sourceFolder);

  OfficeSession& session_;
  Screen& screen_;
  DeviceFinder findDevice_;
  std::function<std::vector<Mount>()> mounts_;
};

}  // namespace trk::office
