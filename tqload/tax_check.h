// The tax check on its own: every "TaxCode.zdb" record walked in key order for
// tax-on-tax taxes in positions where they cannot work, in the office's
// wording, from "Checking Tax and TaxCode records..." to "Tax check is
// complete.". The office's tax configuration runs it on its "Check Taxes"
// button; an office TQLoad runs the same check after a tax line.
//
// Contract: one call per message, without a line end; "Tax.zdb" and
// "TaxCode.zdb" are opened on the catalogue and closed at the end; never throws.
#pragma once

#include <functional>
#include <string_view>

#include "schema/catalogue.h"

namespace trk::tqload {

void CheckTaxes(schema::Catalogue& catalogue, const std::function<void(std::string_view)>& sink);

class RunContext;
// The same check within a run, in the run's variant: the console's checks
// leave the files open and go on past a file that cannot be opened.
void CheckTaxOnTax(RunContext& run);

}  // namespace trk::tqload
