// ticketsample FOLDER
//
// Writes the sample ticket layout into FOLDER/CfgTkt.zdb through the engine,
// replacing a layout that is there (the folder is made when missing): all five sections of the delivery,
// miscellaneous and will-call tickets, with SysDefs blocks and sideways
// regions. Prints the file's path and its record count; exit 1 with the
// engine's standard error line when it cannot be written.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "office/ticket/sample_layout.h"
#include "okv/okv.h"
#include "schema/catalogue.h"
#include "schema/database_folder.h"

namespace {

constexpr const char* kUsage = "usage: ticketsample FOLDER\nwrites the sample ticket layout into FOLDER/CfgTkt.zdb\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("ticketsample %s (PWOKV32 %s)\n", TRK_VERSION, verPWOKV);
    return 0;
  }
  // A folder is never named like an option: "-x" is a mistyped option, not a folder to make.
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string folder = trk::schema::DatabaseFolder(argv[1]);
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  trk::schema::Catalogue catalogue(folder);
  const std::string path = catalogue.PathOf(trk::schema::FileIndex::CfgTkt);
  if (const uint8_t rc = trk::office::ticket::WriteSampleLayout(catalogue); rc != OKV_SUCCESS) {
    char line[512];
    std::fprintf(stderr, "%s\n", OKVFormatError(rc, line, sizeof line, OKV_OP_CREATE_REC, path.c_str()));
    return 1;
  }
  std::printf("%s: %zu records\n", path.c_str(), trk::office::ticket::SampleLayout().size());
  return 0;
}
