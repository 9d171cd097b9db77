// The Customer list of a large Customer.zdb, as the file management view
// fills it: the controller reads every record in key order, makes its row
// texts and sorts the rows; the table model then serves a screenful.
//
//   office_files_bench [CUSTOMERS...]        (default: 100000)
//
// For each size a Customer.zdb is made in a fresh folder (safe writes off) and
// listed three times; the best time of each step is printed. Run it offscreen
// (QT_QPA_PLATFORM=offscreen) in a Release build.
#include <QApplication>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "office/app/files/file_list_model.h"
#include "office/files/file_manager.h"
#include "schema/records.h"

namespace {

using Clock = std::chrono::steady_clock;
using trk::schema::FileIndex;

class SilentScreen : public trk::office::Screen {
 public:
  void ShowMessage(std::string_view text) override { std::fprintf(stderr, "message: %.*s\n", int(text.size()), text.data()); }
  bool AskOkCancel(std::string_view) override { return false; }
  std::optional<std::string> ChooseFile(const trk::office::FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> ChooseFolder(std::string_view) override { return std::nullopt; }
};

class NoEditors : public trk::office::files::EditorRunner {
 public:
  void Run(trk::office::files::RecordEditor&) override {}
};

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The engine's part alone: every record read in key order with its address,
// as the list fill reads them, without making any row.
double EngineWalk(const std::string& folder) {
  trk::schema::Catalogue catalogue(folder);
  if (catalogue.OpenCatalogueFile(FileIndex::Customer) != OKV_SUCCESS) std::exit(1);
  const uint16_t handle = catalogue.Handle(FileIndex::Customer);
  std::vector<uint8_t> record(trk::schema::EntryOf(FileIndex::Customer).recordSize);
  const Clock::time_point start = Clock::now();
  uint32_t address = 0;
  for (uint8_t rc = OKVReadRecLO(handle, 0, record.data()); rc == OKV_SUCCESS;
       rc = OKVReadRecNX(handle, 0, record.data())) {
    OKVGetRecIX(handle, &address);
  }
  return Seconds(start);
}

void MakeCustomers(const std::string& folder, unsigned count) {
  static constexpr const char* kCities[] = {"Dunmore", "Alder Falls", "Eastfield", "Glen Ridge", "Cedar Bluff"};
  static constexpr const char* kNames[] = {"Kurt Quade", "Nils Fenn", "Bert Lindqvist", "Riverside Dairy", "Pia Pike"};
  trk::schema::Catalogue catalogue(folder);
  if (catalogue.OpenOrCreateCatalogueFile(FileIndex::Customer) != OKV_SUCCESS) std::exit(1);
  const uint16_t handle = catalogue.Handle(FileIndex::Customer);
  OKVSetSafeWrites(handle, 0);
  for (unsigned i = 0; i < count; ++i) {
    trk::schema::CustomerRecord customer{};
    char number[16];
    std::snprintf(number, sizeof number, "%07u", (i * 7919u) % 10000000u);
    trk::schema::SetText(customer.accessNumber, number);
    trk::schema::SetText(customer.account, std::string("AR") + number);
    trk::schema::SetText(customer.printName, kNames[i % 5]);
    trk::schema::SetText(customer.searchName, kNames[(i / 5) % 5]);
    trk::schema::SetText(customer.city, kCities[i % 5]);
    trk::schema::SetText(customer.address1, std::to_string(i % 9000 + 100) + " County Road " + std::to_string(i % 60));
    trk::schema::SetText(customer.state, "MN");
    trk::schema::SetText(customer.zip, "55176");
    trk::schema::SetText(customer.directions, "Farm lane past the red barn, tank behind the shop");
    if (OKVCreateRec(handle, &customer) != OKV_SUCCESS) std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  std::vector<unsigned> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<unsigned>(std::strtoul(argv[i], nullptr, 10)));
  if (sizes.empty()) sizes = {100000};
  std::printf("%10s %12s %12s %12s %12s %12s\n", "customers", "engine walk", "engine+rows", "sort", "model", "total");
  for (const unsigned count : sizes) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("office-files-bench-" + std::to_string(count));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    setenv("TRK_LOCK_DIR", folder.c_str(), 1);
    MakeCustomers(folder.string() + "/", count);

    double best[5] = {1e9, 1e9, 1e9, 1e9, 1e9};
    for (int round = 0; round < 3; ++round) {
      trk::office::OfficeSession session(folder.string());
      session.SetCurrentFile(FileIndex::Customer);
      SilentScreen screen;
      NoEditors editors;
      trk::office::files::FileManager manager(session, screen, editors);
      QTableView view;
      trk::office::app::FileListModel model(manager.List(), nullptr);
      manager.SetListObserver([&] { model.BeginReload(); }, [&] { model.EndReload(); });
      view.setModel(&model);

      const Clock::time_point start = Clock::now();
      manager.StartList();  // sorting is on: rows sorted by access number
      const double filled = Seconds(start);
      // The sort alone, on a copy of the rows in reading order.
      std::vector<trk::office::files::ListRow> rows = manager.List().rows;
      const Clock::time_point sortStart = Clock::now();
      trk::office::files::SortRows(rows);
      const double sorted = Seconds(sortStart);
      const Clock::time_point modelStart = Clock::now();
      view.resize(1200, 800);
      view.show();
      QApplication::processEvents();
      for (int row = 0; row < 40; ++row) {
        for (int column = 0; column < model.columnCount(); ++column) (void)model.index(row, column).data();
      }
      const double shown = Seconds(modelStart);
      best[0] = std::min(best[0], filled - sorted);
      best[1] = std::min(best[1], sorted);
      best[2] = std::min(best[2], shown);
      best[3] = std::min(best[3], filled + shown);
      best[4] = std::min(best[4], EngineWalk(folder.string() + "/"));
      if (manager.List().rows.size() != count) {
        std::fprintf(stderr, "listed %zu of %u customers\n", manager.List().rows.size(), count);
        return 1;
      }
    }
    std::printf("%10u %11.3fs %11.3fs %11.3fs %11.3fs %11.3fs\n", count, best[4], best[0], best[1], best[2], best[3]);
    std::filesystem::remove_all(folder);
  }
  return 0;
}
