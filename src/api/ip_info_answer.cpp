#include "api/ip_info_answer.hpp"

#include <boost/json/object.hpp>
#include <initializer_list>

#include "util/ip_text.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace vostek::api {
namespace {

// The first of the keys that holds a text that is not empty.
std::string FirstText(const boost::json::object& o, std::initializer_list<std::string_view> keys) {
  for (auto key : keys) {
    std::string v;
    json::Read(o, key, v);
    v = std::string(text::Trim(v));
    if (!v.empty()) return v;
  }
  return {};
}

}  // namespace

std::string ShortAnswer(std::string_view body, std::size_t max) {
  std::string s(text::Trim(body));
  if (s.size() > max) s = s.substr(0, max) + "…";
  return s;
}

bool IsIpAddress(std::string_view text) {
  if (text.empty() || text.size() > 45) return false;
  std::string s(text);
  unsigned char v4[4], v6[16];
  return ParseIpv4(s, v4) || ParseIpv6(s, v6);
}

bool ReadIpInfoAnswer(std::string_view body, ExitInfo& out, std::string& error) {
  out = {};
  std::string_view trimmed = text::Trim(body);
  if (trimmed.empty()) {
    error = "the IP-information page answered nothing";
    return false;
  }
  if (auto v = json::Parse(trimmed); v && v->is_object()) {
    const auto& o = v->get_object();
    std::string ip = FirstText(o, {"ip", "query", "origin", "ip_address", "address"});
    // A page that lists the proxies on the way ("a, b") names the client first.
    ip = std::string(text::Trim(ip.substr(0, ip.find(','))));
    if (!IsIpAddress(ip)) {
      error = "the IP-information page's answer holds no address: " + ShortAnswer(trimmed);
      return false;
    }
    out.ip = ip;
    out.country = FirstText(o, {"country_name", "country", "country_code", "countryCode"});
    out.city = FirstText(o, {"city"});
    return true;
  }
  // A plain answer: the address alone (perhaps with a line end).
  if (IsIpAddress(trimmed)) {
    out.ip = std::string(trimmed);
    return true;
  }
  error = "the IP-information page's answer holds no address: " + ShortAnswer(trimmed);
  return false;
}

}  // namespace vostek::api
