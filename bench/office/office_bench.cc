// The office's TQLoad against the console converter on the same file.
//
//   office_bench [LINES [ROUNDS]]      (default: 10000 lines, 5 rounds)
//
// Each round converts the same generated dispatch file twice into fresh
// folders: once through the office's main view controller (list lines and the
// progress bar's steps counted by a display that does what a window's list
// does cheaply) and once by running TRKTQLoad as a process. It prints the
// median of each and their ratio; the office path should stay within 1.1x.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "office/core/main_view.h"
#include "schema/records.h"
#include "tools/dispatchgen/dispatch_generator.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class CountingDisplay final : public trk::office::MainViewDisplay {
 public:
  void AddLine(std::string_view text) override { characters += text.size(); ++lines; }
  void ShowProgress(uint32_t) override {}
  void SetProgress(uint32_t position) override { last = position; ++steps; }
  void HideProgress() override {}
  size_t lines = 0, characters = 0, steps = 0;
  uint32_t last = 0;
};

class NoDialogs final : public trk::office::Screen {
 public:
  void ShowMessage(std::string_view) override {}
  bool AskOkCancel(std::string_view) override { return true; }
  std::optional<std::string> ChooseFile(const trk::office::FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> ChooseFolder(std::string_view) override { return std::nullopt; }
};

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double ThroughOffice(const fs::path& folder, const fs::path& source, size_t* listLines) {
  fs::create_directories(folder);
  trk::office::OfficeSession session(folder.string());
  trk::schema::OfficeConfigRecord office = trk::schema::DefaultOfficeConfigRecord();
  trk::schema::SetText(office.dispatchSource, source.string());
  session.Catalogue().AddCatalogueRecord(trk::schema::FileIndex::CfgOfc, &office);
  NoDialogs screen;
  CountingDisplay display;
  trk::office::MainViewController view(session, screen, display);
  view.InitialUpdate();
  const auto start = Clock::now();
  view.RunTQLoad();
  session.Catalogue().CloseAll();
  const double seconds = Seconds(start);
  *listLines = display.lines;
  return seconds;
}

double ThroughConsole(const fs::path& folder, const fs::path& source) {
  fs::create_directories(folder);
  const std::string database = folder.string() + "/";
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0 || !freopen("/dev/null", "w", stdout)) _exit(127);
    execl(TRKTQLOAD_PATH, "TRKTQLoad", source.c_str(), database.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return Seconds(start);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const size_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string pattern = (fs::temp_directory_path() / "office-bench-XXXXXX").string();
  const fs::path root = mkdtemp(pattern.data());
  setenv("TRK_LOCK_DIR", root.c_str(), 1);
  const fs::path source = root / "DELLOAD.DAT";
  {
    std::ofstream out(source, std::ios::binary);
    trk::tools::WriteDispatchText(out, lines);
  }
  std::vector<double> office, console;
  size_t listLines = 0;
  for (int round = 0; round < rounds; ++round) {
    office.push_back(ThroughOffice(root / ("office" + std::to_string(round)), source, &listLines));
    console.push_back(ThroughConsole(root / ("console" + std::to_string(round)), source));
  }
  const double officeMedian = Median(office), consoleMedian = Median(console);
  std::printf("%zu lines, %d rounds, %zu list lines per office run\n", lines, rounds, listLines);
  std::printf("office main view  %8.3f s (median)\n", officeMedian);
  std::printf("TRKTQLoad         %8.3f s (median)\n", consoleMedian);
  std::printf("ratio office / TRKTQLoad  %.3f\n", officeMedian / consoleMedian);
  fs::remove_all(root);
  return 0;
}
