/*
 * Tests finding the USB device and moving files over it, in three layers. First, mountinfo parsing
 * and label matching run on fixed inputs. Then UsbTransfer runs against two temporary folders, one
 * as the program folder and one as the device. Last, a loop-mounted ext4 image is used when the
 * test runs as root with mkfs.ext4 available. The fixture injects a device finder that always
 * answers with the device's TRK/ folder, plus an empty mount list, so the copy rules run without
 * hardware. The loop tests use the real finder and the two-argument UsbTransfer constructor.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "office/core/file_copy.h"
#include "office/core/tests/fixture.h"
#include "office/core/usb_transfer.h"
#include "schema/comptran.h"
#include "schema/records.h"

namespace trk::office {
namespace {

namespace fs = std::filesystem;
using schema::FileIndex;
using testing::ReadFile;
using testing::ScriptedScreen;
using testing::WriteFile;

TEST(UsbDeviceTest, MountInfoIsReadInOrderWithItsEscapesUndone) {
  // The second line carries an optional field ("shared:5") before the "-" separator and a \040
  // escape. The third line has root "/sub", a bind of a subfolder.
  const auto mounts = ParseMountInfo(
      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "40 22 8:17 / /media/USB\\040STICK rw,nosuid shared:5 - vfat /dev/sdb1 rw\n"
      "41 22 8:17 /sub /mnt/bind rw - vfat /dev/sdb1 rw\n"
      "garbage\n"
      "42 22 0:5 / /proc rw - proc proc rw");
  // The "garbage" line has too few fields and is skipped, leaving four mounts from five lines.
  ASSERT_EQ(mounts.size(), 4u);
  EXPECT_EQ(mounts[1].mountPoint, "/media/USB STICK/");
  EXPECT_EQ(mounts[1].source, "/dev/sdb1");
  EXPECT_TRUE(mounts[1].wholeFileSystem);
  EXPECT_FALSE(mounts[2].wholeFileSystem);
  // The folder is given without its trailing slash and still matches, because both sides are
  // normalized. "/media/" is not itself a mount point.
  EXPECT_TRUE(IsMountRoot(mounts, "/media/USB STICK"));
  EXPECT_FALSE(IsMountRoot(mounts, "/media/"));
}

// /media/a/ is refused because its label is lower case. /mnt/sub/ carries a matching label but is
// a bind mount and is passed over. /media/c/ is the first whole mount labelled exactly TRK_USB, so
// it wins over /media/d/.
TEST(UsbDeviceTest, TheFirstMountLabelledExactlyTrkUsbIsTheDevice) {
  const std::vector<Mount> mounts = {
      {"/", "/dev/sda1", true},        {"/media/a/", "/dev/sdb1", true}, {"/mnt/sub/", "/dev/sdc1", false},
      {"/media/c/", "/dev/sdc1", true}, {"/media/d/", "/dev/sdd1", true},
  };
  // Builds a LabelReader from a table. A device missing from the table gives nothing, as an
  // unreadable device would.
  const auto labels = [](const std::map<std::string, std::string>& table) {
    return [table](const std::string& device) -> std::optional<std::string> {
      const auto it = table.find(device);
      return it == table.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
  };
  EXPECT_EQ(FindUsbFolder(mounts, labels({{"/dev/sdb1", "trk_usb"}, {"/dev/sdc1", "TRK_USB"}, {"/dev/sdd1", "TRK_USB"}})),
            "/media/c/TRK/");
  // A trailing space is enough to make a label differ.
  EXPECT_EQ(FindUsbFolder(mounts, labels({{"/dev/sdb1", "TRK_USB "}})), std::nullopt);
}

// A program folder with the truck's files, and a device folder beside it.
class UsbTransferTest : public ::testing::Test {
 protected:
  // The device's TRK folder is created up front. The copy does not create it, as the second half
  // of the missing-folder test shows.
  UsbTransferTest() : session_(program_.Folder()) { fs::create_directory(device_.PathOf("TRK")); }

  std::string DeviceFolder() const { return device_.Folder() + "TRK/"; }
  // The finder always answers, so no dialog is shown. The empty mount list makes no chosen folder
  // a device top.
  UsbTransfer Transfer() {
    return UsbTransfer(session_, screen_, [this] { return std::optional<std::string>(DeviceFolder()); },
                       [] { return std::vector<Mount>{}; });
  }
  void AddCustomer(const char* account) {
    schema::CustomerRecord customer{};
    schema::SetText(customer.accessNumber, account);
    ASSERT_EQ(session_.Catalogue().AddCatalogueRecord(FileIndex::Customer, &customer), OKV_SUCCESS);
  }
  // Adds an office configuration record, in CfgOfc.zdb of the program folder, whose
  // mapProductToCalibration is the given flag.
  void SetMapFlag(uint8_t flag) {
    schema::OfficeConfigRecord office = schema::DefaultOfficeConfigRecord();
    office.mapProductToCalibration = flag;
    ASSERT_EQ(session_.Catalogue().AddCatalogueRecord(FileIndex::CfgOfc, &office), OKV_SUCCESS);
  }
  void CreateFiles(std::initializer_list<FileIndex> files) {
    for (const FileIndex index : files) ASSERT_EQ(session_.Catalogue().CreateCatalogueFile(index), OKV_SUCCESS);
  }

  trk::testing::TempFolder program_, device_;
  OfficeSession session_;
  ScriptedScreen screen_;
};

TEST_F(UsbTransferTest, CopyToUsbCopiesTheTrucksFilesAndPassesOverOptionalOnes) {
  // FuelType.zdb exists but should stay home because the flag is set. CfgTkt, MiscTran and SysDefs
  // are optional, so their absence must add no message.
  CreateFiles({FileIndex::Cash, FileIndex::Config, FileIndex::CustAcct, FileIndex::Dispatch, FileIndex::Driver,
               FileIndex::FuelType, FileIndex::Product, FileIndex::Tank, FileIndex::Tax, FileIndex::TaxCode,
               FileIndex::Volume});
  AddCustomer("1001");
  SetMapFlag(1);
  // Closing everything and reopening only Customer leaves an open file that CopyToUsb has to close
  // before copying it.
  session_.Catalogue().CloseAll();
  ASSERT_EQ(session_.Catalogue().OpenCatalogueFile(FileIndex::Customer), OKV_SUCCESS);

  Transfer().CopyToUsb();

  // Customer.zdb was open and is closed first; the map flag keeps FuelType.zdb home.
  EXPECT_EQ(screen_.messages, std::vector<std::string>{"File transfer is complete."});
  EXPECT_EQ(ReadFile(DeviceFolder() + "Customer.zdb"), ReadFile(program_.PathOf("Customer.zdb")));
  EXPECT_TRUE(FileExists(DeviceFolder() + "Volume.zdb"));
  EXPECT_FALSE(FileExists(DeviceFolder() + "FuelType.zdb"));
  EXPECT_FALSE(FileExists(DeviceFolder() + "SysDefs.zdb"));
  // Customer is closed by the transfer, while the office configuration it read is left open.
  EXPECT_EQ(session_.Catalogue().Handle(FileIndex::Customer), 0);
  EXPECT_NE(session_.Catalogue().Handle(FileIndex::CfgOfc), 0);
  // Only finished .zdb copies may remain in the device folder, with no partial or other files.
  for (const auto& entry : fs::directory_iterator(DeviceFolder()))
    EXPECT_EQ(entry.path().extension(), ".zdb") << entry.path();
}

// Only Cash and Config exist. Each missing required file is named, CustAcct first as the next
// required file in copy order, and the transfer still reports completion.
TEST_F(UsbTransferTest, MissingFilesAreNamedAndAMissingDeviceFolderStopsTheCopy) {
  CreateFiles({FileIndex::Cash, FileIndex::Config});
  Transfer().CopyToUsb();
  EXPECT_EQ(screen_.messages.front(), "Could not open source file " + program_.PathOf("CustAcct.zdb"));
  EXPECT_EQ(screen_.messages.back(), "File transfer is complete.");
  // Without a configuration the map flag counts as 0: FuelType.zdb is asked for.
  EXPECT_NE(std::find(screen_.messages.begin(), screen_.messages.end(),
                      "Could not open source file " + program_.PathOf("FuelType.zdb")),
            screen_.messages.end());

  screen_.messages.clear();
  // With the device folder gone, the first file (Cash) cannot be created there. The copy stops at
  // once with the USB-drive message and tries nothing further.
  fs::remove_all(DeviceFolder());
  Transfer().CopyToUsb();
  EXPECT_EQ(screen_.messages, (std::vector<std::string>{
                                  "Could not open destination file " + DeviceFolder() + "Cash.zdb",
                                  "Could not complete file transfer due to problem writing to USB drive."}));
}

// The finder answers nothing, so a save dialog asks. The mount list makes the chosen folder the
// top of a device, so "TRK/" is appended and Cash.zdb lands in the device's TRK folder.
TEST_F(UsbTransferTest, AChosenFolderAtTheTopOfADeviceGetsTheTrkFolder) {
  CreateFiles({FileIndex::Cash});
  const std::string top = device_.Folder();
  UsbTransfer transfer(session_, screen_, [] { return std::nullopt; },
                       [top] { return std::vector<Mount>{{top, "/dev/sdz1", true}}; });
  // The first answer is for this copy. The second (nullopt) cancels the next one.
  screen_.fileAnswers = {top + "CASH.OKV", std::nullopt};
  transfer.CopyToUsb();
  EXPECT_TRUE(FileExists(DeviceFolder() + "Cash.zdb"));
  EXPECT_EQ(screen_.dialogs.front().title, "Save OKV database files to USB");
  EXPECT_EQ(screen_.dialogs.front().proposedPath, "CASH.OKV");
  EXPECT_EQ(screen_.dialogs.front().defaultExtension, "zdb");

  screen_.messages.clear();
  // A cancelled dialog ends the transfer without any message, not even an incomplete one.
  transfer.CopyToUsb();  // cancelled
  EXPECT_TRUE(screen_.messages.empty());
}

TEST_F(UsbTransferTest, AFileWithACompleteJournalIsMadeWholeBeforeItIsCopied) {
  AddCustomer("1001");
  session_.Catalogue().CloseAll();
  const std::string path = program_.PathOf("Customer.zdb");
  // The file's bytes with one record (before) and with two (after) are kept to build the
  // interrupted state below.
  const std::string before = ReadFile(path);
  AddCustomer("1002");
  session_.Catalogue().CloseAll();
  const std::string after = ReadFile(path);
  // The file as a power cut would leave it: the old bytes, and a complete
  // journal that writes the new ones.
  WriteFile(path, before);
  // Builds the journal as a leading byte 1, then the data file's path in a zero-filled 260-byte
  // field. After that come a byte 1, two four-byte native-order integers (0 and the length of the
  // new contents) and the new bytes.
  std::string journal(1 + 260, '\0');
  journal[0] = 1;
  journal.replace(1, path.size(), path);
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  journal += '\1' + u32(0) + u32(static_cast<uint32_t>(after.size())) + after;
  WriteFile(program_.PathOf("Customer.okt"), journal);

  Transfer().CopyToUsb();
  // The device copy must already hold the second record, which means the journal was applied
  // before copying.
  EXPECT_TRUE(ReadFile(DeviceFolder() + "Customer.zdb") == after);
  // Applying the journal consumes it, so no .okt file is left in the program folder.
  EXPECT_FALSE(FileExists(program_.PathOf("Customer.okt")));
}

// Totals.trn is absent on the device. That is reported, yet the transfer still counts as complete.
// CompTran and its journal move home and leave the device.
TEST_F(UsbTransferTest, CopyFromUsbMovesTheTransactionsAndTheirJournalsHome) {
  WriteFile(DeviceFolder() + "CompTran.trn", "completed transactions");
  WriteFile(DeviceFolder() + "CompTran.okt", "its journal");
  Transfer().CopyFromUsb();
  EXPECT_EQ(screen_.messages, (std::vector<std::string>{"Could not open source file " + DeviceFolder() + "Totals.trn",
                                                        "File transfer is complete."}));
  EXPECT_EQ(ReadFile(program_.PathOf("CompTran.trn")), "completed transactions");
  EXPECT_EQ(ReadFile(program_.PathOf("CompTran.okt")), "its journal");
  EXPECT_FALSE(FileExists(DeviceFolder() + "CompTran.trn"));
  EXPECT_FALSE(FileExists(DeviceFolder() + "CompTran.okt"));
}

// Totals.trn at home holds one unread record, so it must be neither replaced nor removed from the
// device. CompTran is empty at home and may be replaced.
TEST_F(UsbTransferTest, TransactionsNotYetReadAreNeverReplacedFromTheDevice) {
  schema::TotalizerRecord totals{};
  ASSERT_EQ(session_.Catalogue().AddCatalogueRecord(FileIndex::Totals, &totals), OKV_SUCCESS);
  ASSERT_EQ(session_.Catalogue().CreateCatalogueFile(FileIndex::CompTran), OKV_SUCCESS);  // empty: may be replaced
  session_.Catalogue().CloseAll();
  const std::string localTotals = ReadFile(program_.PathOf("Totals.trn"));
  WriteFile(DeviceFolder() + "CompTran.trn", "new day");
  WriteFile(DeviceFolder() + "Totals.trn", "new totals");

  Transfer().CopyFromUsb();

  EXPECT_EQ(ReadFile(program_.PathOf("CompTran.trn")), "new day");
  EXPECT_EQ(ReadFile(program_.PathOf("Totals.trn")), localTotals);
  EXPECT_EQ(ReadFile(DeviceFolder() + "Totals.trn"), "new totals");
  // Expects one message naming the pending count, then the incomplete-transfer message.
  ASSERT_EQ(screen_.messages.size(), 2u);
  EXPECT_NE(screen_.messages[0].find("Totals.trn in the program folder still holds 1 records"), std::string::npos)
      << screen_.messages[0];
  EXPECT_EQ(screen_.messages[1],
            "The file transfer is not complete. The files named in the messages before were left on the USB device.");
}

// On a real device: a small ext4 image labelled TRK_USB, loop-mounted. Needs root.
class LoopDevice {
 public:
  // Builds the image, formats it with the label and loop-mounts it through one shell command
  // chain. mounted_ is true only when every step returned 0.
  LoopDevice(const std::string& folder, const std::string& label, int megabytes) {
    image_ = folder + "usb.img";
    mountPoint_ = folder + "usb";
    fs::create_directory(mountPoint_);
    const std::string make = "truncate -s " + std::to_string(megabytes) + "M " + image_ + " && mkfs.ext4 -q -L " +
                             label + " " + image_ + " && mount -o loop " + image_ + " " + mountPoint_;
    mounted_ = std::system(make.c_str()) == 0;
  }
  // Unmounts only what this object mounted. As a local in the test body, it unmounts before the
  // fixture's folders are removed.
  ~LoopDevice() {
    if (mounted_) ::umount(mountPoint_.c_str());
  }
  bool mounted() const { return mounted_; }
  std::string MountPoint() const { return mountPoint_ + "/"; }

 private:
  std::string image_, mountPoint_;
  bool mounted_ = false;
};

// Root is needed to mount, and mkfs.ext4 must be on the path.
bool CanMount() { return ::geteuid() == 0 && std::system("command -v mkfs.ext4 >/dev/null") == 0; }

TEST_F(UsbTransferTest, ALoopMountedDeviceIsFoundByItsLabelAndAFullDeviceIsReported) {
  if (!CanMount()) GTEST_SKIP() << "loop-mounting a labelled image needs root and mkfs.ext4";
  LoopDevice device(program_.Folder(), "TRK_USB", 2);
  if (!device.mounted()) GTEST_SKIP() << "this machine cannot loop-mount an image";
  // The real finder reads this machine's mountinfo and labels, and must pick this image.
  ASSERT_EQ(FindUsbFolder(), device.MountPoint() + "TRK/");

  // A Customer.zdb larger than the device: the write fails and is said so.
  fs::create_directory(device.MountPoint() + "TRK");
  CreateFiles({FileIndex::Cash, FileIndex::Config, FileIndex::CustAcct});
  // Customer.zdb is 4 MiB against a 2 MiB device, so writing it must fail. The files before it in
  // copy order (Cash, Config, CustAcct) fit.
  WriteFile(program_.PathOf("Customer.zdb"), std::string(4 << 20, 'x'));
  UsbTransfer transfer(session_, screen_);
  transfer.CopyToUsb();
  ASSERT_EQ(screen_.messages.size(), 2u);
  // Only the start of the message is compared, since the system's error text follows it.
  EXPECT_EQ(screen_.messages[0].rfind("Could not write destination file " + device.MountPoint() + "TRK/Customer.zdb", 0),
            0u)
      << screen_.messages[0];
  EXPECT_EQ(screen_.messages[1], "Could not complete file transfer due to problem writing to USB drive.");
  // Neither the destination nor its .part file may remain after the failed write.
  EXPECT_FALSE(fs::exists(device.MountPoint() + "TRK/Customer.zdb"));
  EXPECT_FALSE(fs::exists(device.MountPoint() + "TRK/Customer.zdb.part"));
  EXPECT_TRUE(FileExists(device.MountPoint() + "TRK/Cash.zdb"));

  // And back: the transactions leave the device only once they are home.
  screen_.messages.clear();
  // Home holds no Totals.trn and so no pending records, which means both files may be moved home.
  WriteFile(device.MountPoint() + "TRK/CompTran.trn", "day");
  WriteFile(device.MountPoint() + "TRK/Totals.trn", "totals");
  transfer.CopyFromUsb();
  EXPECT_EQ(screen_.messages, std::vector<std::string>{"File transfer is complete."});
  EXPECT_EQ(ReadFile(program_.PathOf("Totals.trn")), "totals");
  EXPECT_FALSE(fs::exists(device.MountPoint() + "TRK/CompTran.trn"));
}

TEST_F(UsbTransferTest, ALowerCaseLabelIsNotTheDevice) {
  if (!CanMount()) GTEST_SKIP() << "loop-mounting a labelled image needs root and mkfs.ext4";
  LoopDevice device(program_.Folder(), "trk_usb", 2);
  if (!device.mounted()) GTEST_SKIP() << "this machine cannot loop-mount an image";
  const auto found = FindUsbFolder();
  // Other devices on the machine may carry the label. The test only requires that nothing under
  // this image's mount point is chosen.
  EXPECT_TRUE(!found || found->rfind(device.MountPoint(), 0) != 0);
}

}  // namespace
}  // namespace trk::office
