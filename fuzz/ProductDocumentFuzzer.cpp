// The configuration service's document and the embedded configure.xml labels.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "product/ProductDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  productdoc::ServiceDocument doc;
  (void)productdoc::ParseServiceDocument(text, doc);

  if (auto labels = productdoc::EmbeddedLabels::Parse(text)) {
    (void)productdoc::LeadingInt32(labels->text("Software_id"));
    (void)productdoc::LeadingInt64(labels->text("Filesize"));
  }
  (void)productdoc::LeadingInt32(text);
  (void)productdoc::LeadingInt64(text);
  return 0;
}
