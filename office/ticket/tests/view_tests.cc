// The ticket view's logic: its start in the program's folder with the Config
// switches, previews drawn from "CfgTkt.zdb" as it is on disk, and the close
// after a section editor.
#include <gtest/gtest.h>

#include <fstream>

#include "office/ticket/sample_layout.h"
#include "office/ticket/tests/fixture.h"
#include "office/ticket/tests/layout_builder.h"
#include "office/ticket/ticket_view.h"
#include "schema/records.h"

namespace trk::office::ticket {
namespace {

using schema::FileIndex;
using testing::Section;

// Uses the shared fixture as it is.
class TicketViewTest : public testing::TicketTest {};

TEST_F(TicketViewTest, StartsInTheProgramFolderWithTheConfigSwitches) {
  // The session is pointed elsewhere first. Constructing the view moves it back to the program
  // folder and reads Config from there.
  session.UseFolder(temp.Folder() + "elsewhere/");
  WriteConfig(3, true);
  TicketViewController view(session, screen);
  EXPECT_EQ(session.DatabaseFolder(), temp.Folder());
  EXPECT_EQ(view.config().customFeature, 3);
  EXPECT_TRUE(view.config().weightCalculations);
  EXPECT_TRUE(screen.messages.empty());
}

// With no Config record written, the view falls back to feature 0 and no weight calculations, and
// shows no message.
TEST_F(TicketViewTest, WithoutConfigTheStandardFeatureApplies) {
  TicketViewController view(session, screen);
  EXPECT_EQ(view.config().customFeature, 0);
  EXPECT_FALSE(view.config().weightCalculations);
}

TEST_F(TicketViewTest, PreviewCreatesAMissingLayoutAndShowsTheBanner) {
  TicketViewController view(session, screen);
  const Preview& preview = view.ShowPreview(TicketKind::Delivery, {});
  // The preview leaves the new file open in the session, and closing a section editor releases it
  // to handle 0.
  EXPECT_TRUE(session.Catalogue().FileExists(FileIndex::CfgTkt));
  EXPECT_NE(session.Catalogue().Handle(FileIndex::CfgTkt), 0);
  EXPECT_EQ(preview.items.size(), 5u);
  EXPECT_TRUE(screen.messages.empty());

  view.SectionEditorClosed();
  EXPECT_EQ(session.Catalogue().Handle(FileIndex::CfgTkt), 0);
}

TEST_F(TicketViewTest, PreviewReadsTheFileAsStoredAndRepeatsAfterAnEdit) {
  // Will call orders 0 to 4 hold ONE, field 80, SIDE, field 81 and AFTER GAP.
  auto records = Section(schema::kSectionWillCall, {{0, "ONE"}, {80}, {0, "SIDE"}, {81}, {0, "AFTER GAP"}});
  records.erase(records.begin() + 3);  // the region's end is missing: a gap
  WriteLayout(records);
  TicketViewController view(session, screen);
  const Preview& preview = view.ShowPreview(TicketKind::WillCall, {});
  // Reading stops at the missing order 3. AFTER GAP isn't drawn, and the region that field 80
  // began gets a warning as the third item.
  ASSERT_EQ(preview.items.size(), 3u);
  EXPECT_EQ(preview.items[1].text, "SIDE");
  EXPECT_EQ(preview.items[2].text, "The sideways printing was not properly terminated.");

  // Releases the view's handle before the test writes order 3. Refresh then redraws the same kind
  // from the file and now reaches AFTER GAP.
  view.SectionEditorClosed();
  WriteLayout({testing::Record(schema::kSectionWillCall, 3, {81})});
  view.Refresh({});
  EXPECT_EQ(view.Current().kind, TicketKind::WillCall);
  EXPECT_EQ(view.Current().items.back(), (PreviewItem{kLeftMargin, 12 + 4 * 7, "AFTER GAP"}));
  EXPECT_TRUE(screen.messages.empty());
}

TEST_F(TicketViewTest, AForeignFileIsReportedAndNeverDrawn) {
  schema::Catalogue other(temp.Folder());
  // A file of another record size under the layout's name.
  ASSERT_EQ(other.CreateCatalogueFile(FileIndex::Driver), OKV_SUCCESS);
  // A Driver file under the layout's name has another record size. The open fails with rc=2 and
  // nothing is drawn; only the first two of the three messages are checked, the second by its
  // prefix.
  std::filesystem::rename(temp.PathOf("Driver.zdb"), temp.PathOf("CfgTkt.zdb"));
  TicketViewController view(session, screen);
  const Preview& preview = view.ShowPreview(TicketKind::Miscellaneous, {});
  EXPECT_TRUE(preview.items.empty());
  ASSERT_EQ(screen.messages.size(), 3u);
  EXPECT_EQ(screen.messages[0], "Could not open the ticket configuration file. rc=2");
  EXPECT_EQ(screen.messages[1].rfind("Ticket record could not be read. rc=", 0), 0u);
}

TEST_F(TicketViewTest, TheSampleLayoutFitsUnderEveryFeature) {
  schema::Catalogue catalogue(temp.Folder());
  ASSERT_EQ(WriteSampleLayout(catalogue), OKV_SUCCESS);
  // Every feature from 0 to 7, with weights off and on, for all three kinds: no messages, and
  // every item in the normal colour.
  for (uint8_t feature = 0; feature < 8; ++feature) {
    for (bool weights : {false, true}) {
      MemoryLayout layout(SampleLayout());
      for (TicketKind kind : {TicketKind::Delivery, TicketKind::Miscellaneous, TicketKind::WillCall}) {
        const Preview preview = ComposePreview(kind, layout, {feature, weights});
        EXPECT_TRUE(preview.messages.empty());
        for (const PreviewItem& item : preview.items) {
          EXPECT_EQ(item.colour, TextColour::Normal) << item.text << " feature " << int(feature);
        }
      }
    }
  }
  // The file holds exactly the sample, readable through the view.
  EXPECT_EQ(testing::RecordsOnDisk(temp.Folder()).size(), SampleLayout().size());
  TicketViewController view(session, screen);
  // More than 40 items on a delivery preview, against 5 for a missing file, shows the view drew
  // the sample as written.
  EXPECT_GT(view.ShowPreview(TicketKind::Delivery, {}).items.size(), 40u);
  EXPECT_TRUE(screen.messages.empty());
}

}  // namespace
}  // namespace trk::office::ticket
