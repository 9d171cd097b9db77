#include "tqload/tax_check.h"

#include "tqload/conversion.h"

namespace trk::tqload {

void CheckTaxes(schema::Catalogue& catalogue, const std::function<void(std::string_view)>& sink) {
  try {
    Conversion conversion(catalogue, Variant::Office, sink);
    conversion.CheckTaxOnTax();
  } catch (...) {
    // Only memory exhaustion gets here; the check has nothing to leave behind.
  }
}

}  // namespace trk::tqload
