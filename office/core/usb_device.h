// Finding the USB memory device the trucks' files travel on: the first mounted
// file system, in the order of /proc/self/mountinfo, whose volume label is
// exactly "TRK_USB" (same case). Its folder is the mount point followed by
// "TRK/".
//
// Contract: nothing here writes; a device that cannot be read is passed over.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trk::office {

inline constexpr std::string_view kUsbLabel = "TRK_USB";

struct Mount {
  std::string mountPoint;  // ends in '/'
  std::string source;      // the device, e.g. /dev/sdb1
  bool wholeFileSystem;    // false for a bind mount of a subfolder
};

// The mounts listed in a mountinfo text, in order, with their escapes undone.
std::vector<Mount> ParseMountInfo(std::string_view text);

// A device's volume label, or nothing when it has none or cannot be read.
using LabelReader = std::function<std::optional<std::string>(const std::string& device)>;
// Reads the label from the device's superblock (libblkid).
std::optional<std::string> ReadVolumeLabel(const std::string& device);

// The device's "TRK/" folder, or nothing when no mounted device carries the label.
std::optional<std::string> FindUsbFolder(const std::vector<Mount>& mounts, const LabelReader& readLabel);
// The same on this machine's mounts.
std::optional<std::string> FindUsbFolder();

// True when the folder is the top of a mounted file system (the Linux form of a
// drive root such as E:\).
bool IsMountRoot(const std::vector<Mount>& mounts, const std::string& folder);
std::vector<Mount> SystemMounts();

}  // namespace trk::office
