// Folder names of the master files and the distribution program's copies.
#include "willcall/folders.h"

#include <cstdio>

namespace trk::willcall {

// True only for a non-empty name other than "." or ".." that holds no '/', so a name that passes
// can be joined onto a folder without leaving that folder.
bool IsPlainFolderName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

std::string ConversionMasterFolder(const std::string& currentFolder, const schema::NodeRecord& node) {
  char address[8];
  // "%03u" pads with zeros to at least three digits, so address 7 gives "007" and address 12 gives
  // "012"; snprintf never writes past the eight bytes of the buffer.
  std::snprintf(address, sizeof address, "%03u", static_cast<unsigned>(node.nodeAddress));
  return currentFolder + "/" + address + "/";
}

std::string NamedMasterFolder(const std::string& currentFolder, std::string_view nodeName) {
  return currentFolder + "/" + std::string(nodeName) + "/";
}

std::string NodeCopyFolder(const std::string& dataDepotFolder, std::string_view nodeName,
                           std::string_view application) {
  // The DataDepot folder is joined with no separator, so it must already end in '/', as
  // DatabaseFolder leaves it (for example "/opt/ddp/" + "truck1" + "/Fuel/").
  return dataDepotFolder + std::string(nodeName) + "/" + std::string(application) + "/";
}

std::string EditCopyFolder(const std::string& dataDepotFolder, std::string_view nodeName,
                           std::string_view application) {
  return dataDepotFolder + std::string(nodeName) + "/EDT/" + std::string(application) + "/";
}

}  // namespace trk::willcall
