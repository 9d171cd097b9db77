/*
 * Turns the text of /proc/self/mountinfo into Mount entries and picks the first whole-file-system
 * mount whose volume label equals kUsbLabel exactly, reading labels through libblkid. Parsing and
 * choosing take their inputs as arguments, so they run on fixed text and a table of labels.
 * SystemMounts and the no-argument FindUsbFolder join them to this machine's file and devices.
 */
#include "office/core/usb_device.h"

#include <blkid/blkid.h>

#include <fstream>
#include <sstream>

#include "schema/database_folder.h"

namespace trk::office {
namespace {

// mountinfo writes space, tab, newline and backslash as \ooo.
std::string Unescape(std::string_view field) {
  std::string out;
  // A backslash becomes one byte only when three octal digits follow it. Otherwise it is copied as
  // it stands.
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string_view::npos) {
        // Example: "\040" gives 0*64 + 4*8 + 0 = 32, a space.
        out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// Runs of spaces yield no empty fields. The fields are views into line and live only as long as
// its text.
std::vector<std::string_view> SplitSpaces(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (start < line.size()) {
    const size_t end = line.find(' ', start);
    const size_t stop = end == std::string_view::npos ? line.size() : end;
    if (stop > start) fields.push_back(line.substr(start, stop - start));
    start = stop + 1;
  }
  return fields;
}

}  // namespace

std::vector<Mount> ParseMountInfo(std::string_view text) {
  std::vector<Mount> mounts;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    // id parent major:minor root mount-point options [optional...] - type source super-options
    const auto fields = SplitSpaces(line);
    // The first six fields are fixed and the optional fields vary in number, so the "-" is
    // searched for from index 6.
    size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    // A line with too few fields, or with no "-" followed by two more fields (such as "garbage"),
    // is skipped.
    if (fields.size() < 5 || separator + 2 >= fields.size()) continue;
    Mount mount;
    // The mount point is normalized as a folder, so it ends in '/' and compares equal to folders
    // normalized the same way.
    mount.mountPoint = schema::DatabaseFolder(Unescape(fields[4]));
    mount.source = Unescape(fields[separator + 2]);
    // Field 3 is the root inside the file system. Only "/" means the whole file system, and
    // anything else is a bind of a subfolder.
    mount.wholeFileSystem = fields[3] == "/";
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

std::optional<std::string> ReadVolumeLabel(const std::string& device) {
  // Only /dev/ paths are probed, so pseudo sources such as "proc" have no label.
  if (device.rfind("/dev/", 0) != 0) return std::nullopt;
  blkid_probe probe = blkid_new_probe_from_filename(device.c_str());
  if (probe != nullptr) {
    std::optional<std::string> label;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL);
    const char* value = nullptr;
    // A label is kept only when the probe and the lookup both succeed. Either way, the probe is
    // freed below.
    if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0 &&
        value != nullptr) {
      label = value;
    }
    blkid_free_probe(probe);
    return label;
  }
  // Without read access to the device (an ordinary user), the system's cache
  // of labels still knows it.
  blkid_cache cache = nullptr;
  if (blkid_get_cache(&cache, nullptr) != 0) return std::nullopt;
  std::optional<std::string> label;
  // The value returned by the cache is allocated for the caller and freed here after copying.
  if (char* value = blkid_get_tag_value(cache, "LABEL", device.c_str())) {
    label = value;
    free(value);
  }
  blkid_put_cache(cache);
  return label;
}

std::optional<std::string> FindUsbFolder(const std::vector<Mount>& mounts, const LabelReader& readLabel) {
  for (const Mount& mount : mounts) {
    if (!mount.wholeFileSystem) continue;
    const auto label = readLabel(mount.source);
    // Exact comparison: case and trailing spaces count. The first match in mount order wins, and
    // bind mounts never do.
    if (label && *label == kUsbLabel) return mount.mountPoint + "TRK/";
  }
  return std::nullopt;
}

// If the file cannot be read, the text is empty and no mounts are returned.
std::vector<Mount> SystemMounts() {
  std::ifstream file("/proc/self/mountinfo");
  std::stringstream text;
  text << file.rdbuf();
  return ParseMountInfo(text.str());
}

std::optional<std::string> FindUsbFolder() { return FindUsbFolder(SystemMounts(), ReadVolumeLabel); }

bool IsMountRoot(const std::vector<Mount>& mounts, const std::string& folder) {
  // The folder is normalized like the parsed mount points, so a folder with or without its
  // trailing slash matches.
  const std::string wanted = schema::DatabaseFolder(folder);
  for (const Mount& mount : mounts) {
    if (mount.mountPoint == wanted) return true;
  }
  return false;
}

}  // namespace trk::office
