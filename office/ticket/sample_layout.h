// The sample ticket layout: all five sections of a delivery, miscellaneous
// and will-call ticket as a small fuel distributor would lay them out, with
// SysDefs blocks and sideways regions, for demonstrations and tests.
//
// Contract: SampleLayout() lists the records in key order, every section's
// orders running from 0 without gaps, every line fitting the ticket under
// every custom feature. WriteSampleLayout() replaces "CfgTkt.zdb" in the
// catalogue's folder with them and returns the first failing engine code.
#pragma once

#include <cstdint>
#include <vector>

#include "schema/catalogue.h"
#include "schema/ticket_layout.h"

namespace trk::office::ticket {

std::vector<schema::TicketLayoutRecord> SampleLayout();
uint8_t WriteSampleLayout(schema::Catalogue& catalogue);

}  // namespace trk::office::ticket
