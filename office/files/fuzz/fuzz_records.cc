// Fuzz entry point for record bytes read from a data file: the first byte picks
// one of the fourteen files and the custom feature, the second the map flag,
// the rest (padded or cut to the record size) is the record. Every list row,
// every editor value and a Save of the unchanged values must neither crash nor
// read outside the record, whatever the bytes hold.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "office/files/list_filler.h"
#include "office/files/record_editor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace trk::office::files;
  if (size < 2) return 0;
  const std::vector<trk::schema::FileIndex>& files = trk::schema::EditedFiles();
  const FileView& view = *ViewOf(files[data[0] % files.size()]);
  const FeatureContext context{static_cast<uint8_t>(data[0] / files.size() % 9), (data[1] & 1) != 0};
  std::vector<uint8_t> record(trk::schema::EntryOf(view.file).recordSize, 0);
  for (size_t i = 2; i < size && i - 2 < record.size(); ++i) record[i - 2] = data[i];

  if (view.singleRecord) {
    (void)SingleRecordRows(view, record);
  } else {
    (void)CellsOf(view, context, record);
  }
  RecordEditor editor(view, context, record);
  (void)editor.Build(editor.Initial());
  return 0;
}
