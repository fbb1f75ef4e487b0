/*
 * Builds the run's product record from the labels embedded in the executable, then sets up logging
 * and analytics from it. When reading fails or parsing gives no labels, empty labels are used. The
 * order matters: the ids create the record, LoadProductConfiguration fills it, logging is
 * configured from the filled record before the first LOG line, and analytics is set last.
 */
#include "startup/ProductRecord.h"

#include <optional>

#include "analytics/CUserLog.h"
#include "easylogging++.h"
#include "product/EmbeddedConfigure.h"
#include "product/LoggingSetup.h"
#include "product/ProductDocument.h"

namespace startup {

LoadedProduct LoadProductRecord(HINSTANCE instance, CUserLog& analytics) {
  std::string xml;
  std::optional<productdoc::EmbeddedLabels> labels;
  if (ReadEmbeddedConfigure(instance, xml)) labels = productdoc::EmbeddedLabels::Parse(xml);
  if (!labels) labels.emplace();  // no embedded record: every label reads empty
  const ProductIds ids = ReadProductIds(*labels);

  LoadedProduct loaded;
  loaded.record = std::make_unique<CConfigure>(ids.downloaderId, ids.languageId, ids.siteId);
  LoadProductConfiguration(*loaded.record, *labels);
  loaded.logPath = configureLogging(*loaded.record);
  LOG(INFO) << " Request For Product Config -- " << "[Downloader Id]: " << ids.downloaderId
            << " [Site Id]: " << ids.siteId << " [Language Id]: " << ids.languageId;
  loaded.record->printContent();
  analytics.setContext(loaded.record->Site_id, loaded.record->Download_url, loaded.record->Software_name);
  return loaded;
}

}  // namespace startup
