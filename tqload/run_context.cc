/*
 * Carries the run's shared services. It passes each formatted message to the sink; for the office
 * variant it splits the message into one entry per line. It forwards progress and closes open
 * files, logging close failures by file name. ReadOrCreateProduct, used by every line that names a
 * product, also lives here.
 */
#include "tqload/run_context.h"

#include <string>

namespace trk::tqload {

using schema::SetText;

RunContext::RunContext(schema::Catalogue& catalogue, Variant variant, Sink sink, Progress progress)
    : catalogue_(catalogue), variant_(variant), sink_(std::move(sink)), progress_(std::move(progress)) {}

// present is false when the variant has no format for the id, so such a message is dropped;
// without a sink, every message is dropped.
void RunContext::Emit(const std::string& message, bool present) {
  if (!present || !sink_) return;
  if (variant_ == Variant::Console) {
    sink_(message);
    return;
  }
  // A list box shows one line per entry.
  size_t start = 0;
  // For example, "a\nb" gives entries "a" and "b", and a trailing newline adds an empty last
  // entry.
  for (size_t end; (end = message.find('\n', start)) != std::string::npos; start = end + 1) {
    sink_(std::string_view(message).substr(start, end - start));
  }
  sink_(std::string_view(message).substr(start));
}

void RunContext::ReportProgress(uint32_t position, uint32_t range) const {
  if (progress_) progress_(position, range);
}

void RunContext::CloseLogged(FileIndex index, Msg failure) {
  // A zero handle is skipped, so closing a file that is not open logs nothing.
  if (Handle(index) == 0) return;
  const uint8_t rc = catalogue_.CloseCatalogueFile(index);
  if (rc != OKV_SUCCESS) Log(failure, schema::FileNameOf(index), rc);
}

uint8_t ReadOrCreateProduct(RunContext& run, std::string_view code, schema::ProductRecord& product) {
  schema::Catalogue& catalogue = run.Catalogue();
  uint8_t rc = catalogue.OpenOrCreateCatalogueFile(FileIndex::Product);
  if (rc != OKV_SUCCESS) {
    run.Log(Msg::ProductOpenFailed, rc);
    return rc;
  }
  char key[9];
  SetText(key, code);
  rc = OKVReadRecEQ(run.Handle(FileIndex::Product), 0, key, &product);
  if (rc == OKV_RECORD_NOT_FOUND) {
    // On creation the record starts zeroed and gets the code, a description "Product <code>" and
    // auxiliary outputs 1 and 2.
    product = {};
    SetText(product.code, code);
    SetText(product.description, "Product " + std::string(code));
    product.auxiliaryOutput1 = 1;
    product.auxiliaryOutput2 = 2;
    rc = catalogue.AddCatalogueRecord(FileIndex::Product, &product);
    if (rc != OKV_SUCCESS) {
      run.Log(Msg::ProductCreateFailed, rc);
    } else {
      run.Log(Msg::ProductCreated, schema::FileNameOf(FileIndex::Product), code);
    }
  } else if (rc != OKV_SUCCESS) {
    run.Log(Msg::ProductReadFailed, rc);
  }
  return rc;
}

}  // namespace trk::tqload
