// Fuzz entry point: arbitrary bytes as a dispatch text file, read and handled by
// a whole conversion of each variant into a scratch database folder of its own.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_scratch.h"
#include "tqload/tqload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const uint8_t variant : {TQLOAD_VARIANT_CONSOLE, TQLOAD_VARIANT_OFFICE}) {
    // Every conversion starts from an empty database so runs do not depend on order.
    const trk::fuzz::ScratchFolder scratch(trk::fuzz::ProcessScratch().path(), "tqload");
    const std::string source = (scratch.path() / "DELLOAD.DAT").string();
    if (std::FILE* file = std::fopen(source.c_str(), "wb")) {
      std::fwrite(data, 1, size, file);
      std::fclose(file);
    }
    const std::string database = scratch.Folder();
    TQLoadOptions options{};
    options.sourceFile = source.c_str();
    options.databaseFolder = database.c_str();
    options.variant = variant;
    TQLoadRun(&options, [](void*, const char*) {}, [](void*, uint32_t, uint32_t) {}, nullptr);
  }
  return 0;
}
