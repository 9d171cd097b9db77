// conversion_outputs OUT_FOLDER SAMPLE_DISPATCH_FILE CORPUS_FOLDER
//
// Runs a fixed set of TQLoad and TQRead conversions, each in a fresh database
// folder, and writes one text per case into OUT_FOLDER: the messages the run
// gave, its result, and every file it left behind (engine files decoded through
// the engine, record by record in the order of key 0; other files as text).
// compare_outputs.sh hashes these texts so that a change of the conversions'
// code can be shown to leave what they write byte for byte the same.
//
// The cases: the sample dispatch file, 10 000 generated dispatch lines, the
// sample and synthetic lines under every custom feature and dispatch record
// type family, the fuzz corpus, and 10 000-record transaction days (plus smaller
// days under every feature and tax field mode) converted back.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "okv/okv.h"
#include "schema/catalogue.h"
#include "schema/records.h"
#include "tools/dispatchgen/dispatch_generator.h"
#include "tools/trangen/generator.h"
#include "tqload/tqload.h"
#include "tqread/tqread.h"

namespace {

namespace fs = std::filesystem;
using trk::schema::FileIndex;

// Each non-default value changes the database before a run. Fields left at -1 or 0 keep what the
// run writes.
struct Settings {
  int customFeature = -1;  // -1: leave the Config record as the run makes it
  uint8_t beginningBalance = 0;
  uint8_t complianceCharge = 0;
  int parseAddress = -1;
  int recordFormat = -1;
  int taxFields = -1;  // -1: no office configuration record
  uint8_t expandedMiscellaneous = 0;
};

// The Config record is touched only when one of its settings is given. It starts from the existing
// record, so unset fields keep their values, but beginningBalance and complianceCharge are then
// always written, even as 0. The office configuration file is deleted and recreated with one
// record. Return codes are not checked.
void ApplySettings(const std::string& folder, const Settings& settings) {
  trk::schema::Catalogue catalogue(folder);
  if (settings.customFeature >= 0 || settings.beginningBalance || settings.complianceCharge ||
      settings.parseAddress >= 0 || settings.recordFormat >= 0) {
    trk::schema::ConfigRecord config = trk::schema::DefaultConfigRecord();
    const bool exists = catalogue.OpenCatalogueFile(FileIndex::Config) == OKV_SUCCESS;
    if (exists) OKVReadRec(catalogue.Handle(FileIndex::Config), &config);
    if (settings.customFeature >= 0) config.customFeature = static_cast<uint8_t>(settings.customFeature);
    config.beginningBalance = settings.beginningBalance;
    config.complianceCharge = settings.complianceCharge;
    if (settings.parseAddress >= 0) config.parseAddress = static_cast<uint8_t>(settings.parseAddress);
    if (settings.recordFormat >= 0) config.dispatchRecordFormat = static_cast<uint8_t>(settings.recordFormat);
    if (exists) {
      OKVUpdateRec(catalogue.Handle(FileIndex::Config), &config);
    } else {
      catalogue.AddCatalogueRecord(FileIndex::Config, &config);
    }
  }
  if (settings.taxFields >= 0) {
    trk::schema::OfficeConfigRecord office = trk::schema::DefaultOfficeConfigRecord();
    office.taxFields = static_cast<uint8_t>(settings.taxFields);
    office.expandedMiscellaneous = settings.expandedMiscellaneous;
    catalogue.DeleteCatalogueFile(FileIndex::CfgOfc);
    catalogue.AddCatalogueRecord(FileIndex::CfgOfc, &office);
  }
  catalogue.CloseAll();
}

// Writes two lowercase hex digits per byte, high nibble first, so a byte of 0x3A becomes "3a".
std::string Hex(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// A file without keys is read as its single record. A keyed file is walked by key 0 from the
// lowest key, and the final rc is printed so that an error reads differently from a normal end.
void DumpEngineFile(std::ostream& out, const fs::path& path) {
  uint16_t handle = 0;
  uint8_t rc = OKVOpenFile(path.c_str(), 0, &handle);
  if (rc != OKV_SUCCESS) {
    out << "  open failed rc=" << int(rc) << "\n";
    return;
  }
  OKVFileInfoBuf info{};
  OKVFileInfo(handle, &info);
  out << "  records=" << info.recordCount << " size=" << info.recordSize << " keys=" << info.keyCount << "\n";
  std::vector<unsigned char> record(info.recordSize);
  if (info.keyCount == 0) {
    rc = OKVReadRec(handle, record.data());
    out << "  rc=" << int(rc) << " " << (rc == OKV_SUCCESS ? Hex(record.data(), record.size()) : "") << "\n";
  } else {
    for (rc = OKVReadRecLO(handle, 0, record.data()); rc == OKV_SUCCESS;
         rc = OKVReadRecNX(handle, 0, record.data())) {
      out << "  " << Hex(record.data(), record.size()) << "\n";
    }
    out << "  end rc=" << int(rc) << "\n";
  }
  OKVCloseFile(handle);
}

// Sorting by path makes the output independent of directory iteration order. Files with other
// extensions appear by name only.
void DumpFolder(std::ostream& out, const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    const std::string extension = file.extension().string();
    out << "file " << name << "\n";
    if (extension == ".zdb" || extension == ".trn") {
      DumpEngineFile(out, file);
    } else if (extension == ".DAT" || extension == ".dat" || extension == ".txt") {
      std::ifstream in(file, std::ios::binary);
      out << in.rdbuf() << "\n-- end of " << name << "\n";
    }
  }
}

// The context is the ostream the run was given, so every message lands in that case's text.
void Collect(void* context, const char* message) { *static_cast<std::ostream*>(context) << "msg " << message << "\n"; }

void RunLoad(std::ostream& out, const std::string& folder, const std::string& source, uint8_t variant) {
  TQLoadOptions options{};
  options.sourceFile = source.c_str();
  options.databaseFolder = folder.c_str();
  options.variant = variant;
  const uint8_t result = TQLoadRun(&options, &Collect, nullptr, &out);
  out << "tqload result=" << int(result) << "\n";
}

// Writes DELREAD.DAT into the case folder and prints every outcome field, so a change to any of
// them shows in the output.
void RunRead(std::ostream& out, const std::string& folder, uint8_t variant, bool trace) {
  const std::string destination = folder + "DELREAD.DAT";
  TQReadOptions options{};
  options.destinationFile = destination.c_str();
  options.databaseFolder = folder.c_str();
  options.trigger = TQREAD_TRIGGER_OPERATOR;
  options.variant = variant;
  options.omitTraceLines = trace ? 0 : 1;
  TQReadOutcome outcome{};
  const uint8_t result = TQReadRun(&options, &Collect, nullptr, &out, &outcome);
  out << "tqread result=" << int(result) << " ok=" << int(outcome.conversionOk) << " error=" << int(outcome.errorSeen)
      << " method=" << int(outcome.communicationMethod) << " start=" << outcome.recordsAtStart
      << " processed=" << outcome.recordsProcessed << "\n";
}

// Reads the file as raw bytes. A file that cannot be opened gives an empty string.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sample's dispatch lines moved to another record type family (2..5 become
// base..base+3); other lines stay.
std::string WithDispatchTypes(const std::string& text, int base) {
  // std::getline removes only the "\n", so a "\r" stays on the line, and every line is written
  // back with "\n".
  std::istringstream in(text);
  std::string result;
  for (std::string line; std::getline(in, line);) {
    for (int type = 2; type <= 5; ++type) {
      std::string prefix = "\"";
      prefix.append(std::to_string(type)).append("\",");
      // Stops at the first matching type, so a moved line is not matched again. Example: with base
      // 25, a line starting "3", becomes "26",.
      if (line.rfind(prefix, 0) == 0) {
        std::string moved = "\"";
        moved.append(std::to_string(base + type - 2)).append("\",").append(line, prefix.size());
        line = std::move(moved);
        break;
      }
    }
    result += line + "\n";
  }
  return result;
}

// Dispatch lines of every length up to 40 fields, their values drawn in turn
// from texts that each field kind takes well or refuses.
std::string SyntheticLines(int firstType) {
  static const char* const kValues[] = {"A1",      "DSL",   "12.5",  "",        "-5",    "0",      "1,2",
                                        "City, ST 12345",   "x.y.z", "99999999999", "003", "Name Here",
                                        "  ",      "7",     "0.1234", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"};
  constexpr size_t kCount = sizeof kValues / sizeof kValues[0];
  std::string text;
  for (int line = 0; line < 48; ++line) {
    // Line lengths cycle through 4 to 40 fields, and the first three fields are always the type
    // and two "20" values.
    const int fields = 4 + line % 37;
    text.append("\"").append(std::to_string(firstType + line % 4)).append("\",\"20\",\"20\"");
    for (int field = 4; field <= fields; ++field) {
      const char* value = field == 4 ? (line % 5 == 0 ? "" : (line % 3 == 0 ? "000A1" : "A1"))
                          : field == 5 ? (line % 7 == 0 ? "TOOLONGCODE" : "DSL")
                                       : kValues[(field * 7 + line * 3) % kCount];
      text.append(",\"").append(value).append("\"");
    }
    text += "\r\n";
  }
  return text;
}

class Cases {
 public:
  Cases(fs::path out, fs::path root) : out_(std::move(out)), root_(std::move(root)) {}

  // Each case gets its own folder under the root. The folder is dumped and then removed before the
  // text is written, so the next case starts without leftovers.
  void Run(const std::string& name, const std::function<void(std::ostream&, const std::string&)>& body) {
    const fs::path folder = root_ / name;
    fs::create_directories(folder);
    std::ostringstream text;
    body(text, folder.string() + "/");
    text << "== folder\n";
    DumpFolder(text, folder);
    fs::remove_all(folder);
    // Messages name the temporary folder, which differs from run to run.
    std::string written = text.str();
    const std::string rootText = root_.string();
    // Advances past the five characters of "$ROOT", so a replacement is never scanned again.
    for (size_t at = 0; (at = written.find(rootText, at)) != std::string::npos;) {
      written.replace(at, rootText.size(), "$ROOT");
      at += 5;
    }
    std::ofstream(out_ / (name + ".txt"), std::ios::binary) << written;
    // The case name goes to stderr as progress, apart from the compared output.
    std::fprintf(stderr, "%s\n", name.c_str());
  }

 private:
  fs::path out_;
  fs::path root_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: conversion_outputs OUT_FOLDER SAMPLE_DISPATCH_FILE CORPUS_FOLDER\n", stderr);
    return 2;
  }
  const fs::path out = argv[1];
  const std::string sample = ReadText(argv[2]);
  const fs::path corpus = argv[3];
  fs::create_directories(out);
  // mkdtemp replaces the trailing XXXXXX, giving a fresh root folder for every invocation.
  std::string pattern = (fs::temp_directory_path() / "conversion-outputs-XXXXXX").string();
  const fs::path root = mkdtemp(pattern.data());
  // Both variables point at the temporary root before any run starts.
  setenv("TRK_LOCK_DIR", root.c_str(), 1);
  setenv("TRK_FOLDER", root.c_str(), 1);
  Cases cases(out, root);

  auto load = [](const std::string& text, const Settings& settings, uint8_t variant) {
    // Captures the text and settings by value, so the body stays valid after the loop variables
    // end. The settings are applied before the source is written and loaded.
    return [=](std::ostream& log, const std::string& folder) {
      ApplySettings(folder, settings);
      const std::string source = folder + "source.txt";
      std::ofstream(source, std::ios::binary) << text;
      RunLoad(log, folder, source, variant);
    };
  };

  cases.Run("load_sample_console", load(sample, {}, TQLOAD_VARIANT_CONSOLE));
  cases.Run("load_sample_office", load(sample, {}, TQLOAD_VARIANT_OFFICE));
  {
    std::ostringstream generated;
    trk::tools::WriteDispatchText(generated, 10000);
    cases.Run("load_generated_10000", load(generated.str(), {}, TQLOAD_VARIANT_CONSOLE));
  }
  // Eight features times three type bases, with three cases each, gives 72 cases. The flags case
  // also switches to the office variant.
  for (int feature = 0; feature <= 7; ++feature) {
    for (const int base : {2, 25, 43}) {
      const std::string suffix = "_feature" + std::to_string(feature) + "_types" + std::to_string(base);
      Settings settings;
      settings.customFeature = feature;
      cases.Run("load_sample" + suffix, load(WithDispatchTypes(sample, base), settings, TQLOAD_VARIANT_CONSOLE));
      cases.Run("load_synthetic" + suffix, load(SyntheticLines(base), settings, TQLOAD_VARIANT_CONSOLE));
      settings.beginningBalance = 1;
      settings.complianceCharge = 1;
      settings.parseAddress = 0;
      cases.Run("load_synthetic_flags" + suffix, load(SyntheticLines(base), settings, TQLOAD_VARIANT_OFFICE));
    }
  }
  {
    Settings ledger;
    ledger.taxFields = 4;
    ledger.expandedMiscellaneous = 1;
    cases.Run("load_sample_ledger_office", load(sample, ledger, TQLOAD_VARIANT_OFFICE));
    cases.Run("load_sample_ledger_console", load(sample, ledger, TQLOAD_VARIANT_CONSOLE));
    cases.Run("load_synthetic_ledger", load(SyntheticLines(2), ledger, TQLOAD_VARIANT_CONSOLE));
  }
  std::vector<fs::path> corpusFiles;
  for (const auto& entry : fs::directory_iterator(corpus)) corpusFiles.push_back(entry.path());
  std::sort(corpusFiles.begin(), corpusFiles.end());
  // Each corpus file runs under features 0 to 3. beginningBalance is set only under feature 1 and
  // complianceCharge only under feature 2.
  for (const fs::path& file : corpusFiles) {
    for (const int feature : {0, 1, 2, 3}) {
      Settings settings;
      settings.customFeature = feature;
      settings.beginningBalance = feature == 1;
      settings.complianceCharge = feature == 2;
      cases.Run("load_corpus_" + file.stem().string() + "_feature" + std::to_string(feature),
                load(ReadText(file), settings, TQLOAD_VARIANT_CONSOLE));
    }
  }

  auto day = [&](uint32_t records, const Settings& settings, uint8_t variant, bool trace, int runs) {
    // The sample is loaded first to build the database. Settings are applied after the day is
    // generated, so they override what that load wrote.
    return [=, &sample](std::ostream& log, const std::string& folder) {
      const std::string source = folder + "DELLOAD.DAT";
      std::ofstream(source, std::ios::binary) << sample;
      RunLoad(log, folder, source, TQLOAD_VARIANT_CONSOLE);
      fs::remove(source);
      trk::tools::TransactionDayOptions options;
      options.records = records;
      options.shiftDates = 3;
      log << "trangen rc=" << int(trk::tools::WriteTransactionDay(folder, options, nullptr)) << "\n";
      ApplySettings(folder, settings);
      for (int run = 0; run < runs; ++run) {
        RunRead(log, folder, variant, trace);
        log << "== DELREAD.DAT after run " << run << "\n" << ReadText(folder + "DELREAD.DAT") << "\n";
        if (run + 1 < runs) {
          // Later runs get a tenth as many records, for example 1000 after 10000, with seed 2 and
          // a fixed first date.
          options.records = records / 10;
          options.seed = 2;
          options.firstDate = "01/20/25";
          log << "trangen rc=" << int(trk::tools::WriteTransactionDay(folder, options, nullptr)) << "\n";
        }
      }
    };
  };
  // The standalone day runs twice with trace lines. The office day runs once without them.
  cases.Run("read_day_10000_standalone", day(10000, {}, TQREAD_VARIANT_STANDALONE, true, 2));
  cases.Run("read_day_10000_office", day(10000, {}, TQREAD_VARIANT_OFFICE, false, 1));
  // Smaller days: every tax field mode under the standard feature, every feature
  // under one mode each, with the switches and record formats varied.
  for (int feature = 0; feature <= 7; ++feature) {
    for (int taxFields = 0; taxFields <= 6; ++taxFields) {
      // Feature 0 runs all seven tax field modes, and each other feature runs only taxFields ==
      // feature % 7, which is 0 for feature 7, giving 14 cases. Example: feature 3 with taxFields
      // 3 gives expandedMiscellaneous 0, both flags on, record format 2 and the office variant.
      if (feature != 0 && taxFields != feature % 7) continue;
      Settings settings;
      settings.customFeature = feature;
      settings.taxFields = taxFields;
      settings.expandedMiscellaneous = (feature + taxFields) % 2;
      settings.beginningBalance = (feature + taxFields) % 3 == 0;
      settings.complianceCharge = (feature + taxFields) % 2 == 0;
      settings.recordFormat = 1 + taxFields % 2;
      cases.Run("read_day_150_feature" + std::to_string(feature) + "_taxfields" + std::to_string(taxFields),
                day(150, settings, taxFields % 3 == 0 ? TQREAD_VARIANT_OFFICE : TQREAD_VARIANT_STANDALONE,
                    taxFields == 1, 1));
    }
  }
  // Removes the temporary root once every case has written its text.
  fs::remove_all(root);
  return 0;
}
