// Fuzz entry point: arbitrary bytes as ticket layout records through the
// preview composer. The first byte is the custom feature, the second the
// weight-calculation flag; the rest is cut into 41-byte records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "office/ticket/composer.h"
#include "office/ticket/messages.h"

using trk::office::ticket::ComposePreview;
using trk::office::ticket::kComposedLineLimit;
using trk::office::ticket::LayoutConfig;
using trk::office::ticket::MemoryLayout;
using trk::office::ticket::Msg;
using trk::office::ticket::TicketKind;
using trk::schema::TicketLayoutRecord;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const LayoutConfig config{data[0], data[1] != 0};
  MemoryLayout layout;
  for (size_t offset = 2; offset + sizeof(TicketLayoutRecord) <= size; offset += sizeof(TicketLayoutRecord)) {
    TicketLayoutRecord record;
    std::memcpy(&record, data + offset, sizeof record);
    layout.Add(record);
  }
  const size_t longest = kComposedLineLimit + std::strlen(trk::office::ticket::MessageText(Msg::LineTooLong));
  for (TicketKind kind : {TicketKind::Delivery, TicketKind::Miscellaneous, TicketKind::WillCall}) {
    const auto preview = ComposePreview(kind, layout, config);
    for (const auto& item : preview.items) {
      if (item.text.size() > longest || item.y < 0 || item.y > preview.bottom + 1000000) std::abort();
    }
  }
  return 0;
}
