// The two sources of the product record, read without any Windows call: the configuration
// service's XML document, and the embedded configure.xml whose labels carry the settings.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace productdoc {

// What one service document sets. A field is present only when the document has its element
// and, for numbers, the element's text begins with an integer.
struct ServiceDocument {
  std::optional<std::int32_t> Downloader_id, Software_id, Site_id, Downloader_type;
  std::optional<std::int64_t> Filesize;
  // Texts as the service sends them: UTF-8.
  std::optional<std::string> Software_name, Software_version, Process_name, Install_url, Download_url, Banner_url,
      Licensefile_url, Md5, Extra_download_url, Cnet_download_url, Md5_extra, Sha256;
};

// False when the text is not XML with a root element (the root's name does not matter).
// Language_id is never taken from the service.
bool ParseServiceDocument(std::string_view text, ServiceDocument& out);

// The labels of configure.xml: each element with a name attribute gives its text attribute
// ("" when absent); the first element of a name wins, as a look-up by control name finds it.
class EmbeddedLabels {
 public:
  static std::optional<EmbeddedLabels> Parse(std::string_view xml);
  // UTF-8 text of the label, or "" when there is no such label.
  std::string text(const std::string& name) const;
  bool has(const std::string& name) const { return labels_.count(name) != 0; }

 private:
  std::map<std::string, std::string> labels_;
};

// A label's number: leading blanks skipped, an optional sign, the digits up to the first other
// character; no digits gives 0. Values beyond the type's range saturate.
std::int32_t LeadingInt32(std::string_view text);
std::int64_t LeadingInt64(std::string_view text);

}  // namespace productdoc
