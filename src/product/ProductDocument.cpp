/*
 * Parses the two XML sources of the product record with tinyxml2. The service document's direct
 * root children are matched by element name against tables of member pointers and stored into a
 * ServiceDocument's optional fields. The embedded configure.xml is walked depth-first to collect
 * name-to-text labels, and LeadingInt32/64 read a label's number with saturating arithmetic.
 */
#include "product/ProductDocument.h"

#include <limits>
#include <vector>

#include <tinyxml2.h>

namespace productdoc {

namespace {

// GetText is null for an element with no text, such as <Md5/>, which therefore sets an empty
// string rather than leaving the field absent.
std::string elementText(const tinyxml2::XMLElement* e) {
  const char* t = e->GetText();
  return t ? std::string(t) : std::string();
}

}  // namespace

bool ParseServiceDocument(std::string_view text, ServiceDocument& out) {
  if (text.empty()) return false;
  tinyxml2::XMLDocument doc;
  if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return false;
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (!root) return false;

  using IntField = std::optional<std::int32_t> ServiceDocument::*;
  using TextField = std::optional<std::string> ServiceDocument::*;
  // Each name maps to the member it fills, so the loop below assigns through out.*field; adding a
  // field needs only a row here.
  static const std::pair<const char*, IntField> kInts[] = {
      {"Downloader_id", &ServiceDocument::Downloader_id},
      {"Software_id", &ServiceDocument::Software_id},
      {"Site_id", &ServiceDocument::Site_id},
      {"Downloader_type", &ServiceDocument::Downloader_type},
  };
  static const std::pair<const char*, TextField> kTexts[] = {
      {"Software_name", &ServiceDocument::Software_name},
      {"Software_version", &ServiceDocument::Software_version},
      {"Process_name", &ServiceDocument::Process_name},
      {"Install_url", &ServiceDocument::Install_url},
      {"Download_url", &ServiceDocument::Download_url},
      {"Banner_url", &ServiceDocument::Banner_url},
      {"Licensefile_url", &ServiceDocument::Licensefile_url},
      {"Md5", &ServiceDocument::Md5},
      {"Extra_download_url", &ServiceDocument::Extra_download_url},
      {"Cnet_download_url", &ServiceDocument::Cnet_download_url},
      {"Md5_extra", &ServiceDocument::Md5_extra},
      {"Sha256", &ServiceDocument::Sha256},
  };

  // Only the root's direct children are read; nested elements and unknown names are ignored. A
  // name repeated later overwrites the earlier value, except that an unparsable number keeps the
  // earlier one.
  for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const std::string_view name = e->Name();
    bool done = false;
    for (const auto& [key, field] : kInts) {
      if (name != key) continue;
      int value = 0;
      // Text that is not an integer leaves the field as it was, but it still ends the search for
      // this element.
      if (e->QueryIntText(&value) == tinyxml2::XML_SUCCESS) out.*field = value;
      done = true;
      break;
    }
    if (done) continue;
    if (name == "Filesize") {
      std::int64_t value = 0;
      if (e->QueryInt64Text(&value) == tinyxml2::XML_SUCCESS) out.Filesize = value;
      continue;
    }
    for (const auto& [key, field] : kTexts) {
      if (name != key) continue;
      out.*field = elementText(e);
      break;
    }
  }
  // Returns true even when no known element appeared; fields the document lacks keep whatever out
  // held before.
  return true;
}

std::optional<EmbeddedLabels> EmbeddedLabels::Parse(std::string_view xml) {
  tinyxml2::XMLDocument doc;
  if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement()) return std::nullopt;
  EmbeddedLabels labels;
  // Depth-first, document order, without recursion: a deep layout cannot exhaust the stack.
  std::vector<const tinyxml2::XMLElement*> stack{doc.RootElement()};
  while (!stack.empty()) {
    const tinyxml2::XMLElement* e = stack.back();
    stack.pop_back();
    if (const char* name = e->Attribute("name")) {
      const char* text = e->Attribute("text");
      labels.labels_.emplace(name, text ? text : "");
    }
    std::vector<const tinyxml2::XMLElement*> children;
    for (const auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) children.push_back(c);
    // Children are pushed in reverse so that the first child is popped next, which keeps document
    // order. Because emplace does not overwrite, the earliest element of a name keeps its text.
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return labels;
}

std::string EmbeddedLabels::text(const std::string& name) const {
  auto it = labels_.find(name);
  return it == labels_.end() ? std::string() : it->second;
}

namespace {
template <typename T>
T leadingInt(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const T limit = std::numeric_limits<T>::max();
  T value = 0;
  bool saturated = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    const T digit = static_cast<T>(s[i] - '0');
    // Checks for overflow before multiplying. For int32, value 214748364 with digit 8 exceeds
    // (2147483647-8)/10 = 214748363 and saturates, while digit 7 gives exactly 2147483647. Later
    // digits are still consumed.
    if (saturated || value > (limit - digit) / 10) {
      saturated = true;
      continue;
    }
    value = static_cast<T>(value * 10 + digit);
  }
  // A saturated negative becomes the type's minimum, so "-2147483648" and "-99999999999" both give
  // INT32_MIN.
  if (saturated) return negative ? std::numeric_limits<T>::min() : limit;
  return negative ? static_cast<T>(-value) : value;
}
}  // namespace

std::int32_t LeadingInt32(std::string_view text) { return leadingInt<std::int32_t>(text); }
std::int64_t LeadingInt64(std::string_view text) { return leadingInt<std::int64_t>(text); }

}  // namespace productdoc
