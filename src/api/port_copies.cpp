#include "api/port_copies.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <set>

#include "util/json.hpp"
#include "util/text.hpp"

namespace vostek::api {

config::BrowserSetting DefaultChromeSetting(std::int64_t port) {
  config::BrowserSetting s;
  s.Port = port;
  s.Browser = "chrome";
  s.Incognito = 1;
  s.CloseOther = 0;
  s.Language = "zh-TW";
  s.Mode = "SOCKS5";
  return s;
}

config::BrowserSetting ChromeSettingOfCopy(const config::PortState& state, std::int64_t source, std::int64_t port) {
  auto chrome = state.chrome.find(source);
  config::BrowserSetting setting = chrome == state.chrome.end() ? DefaultChromeSetting(port) : chrome->second;
  setting.Port = port;
  return setting;
}

config::ProxyLists FreshCopyOf(const config::ProxyLists& source) {
  config::ProxyLists copy = source;
  copy.ConnectNum = 0;
  copy.ConnectSuccess = 0;
  copy.ConnectFlows = 0;
  copy.Status.clear();
  return copy;
}

std::string NextCopyName(const config::PortState& state, const std::string& name) {
  const std::string base = name + "_copy";
  std::int64_t count = 1;
  std::set<std::string> names;
  for (const auto& [port, r] : state.records) {
    names.insert(r.Name);
    if (r.Name == base || text::StartsWith(r.Name, base + "_")) ++count;
  }
  // A gap left by a deleted copy must not give a name that is already there.
  while (names.count(base + "_" + std::to_string(count))) ++count;
  return base + "_" + std::to_string(count);
}

std::string ChromeSettingsJson(const config::PortState& state) {
  boost::json::array chromeList;
  for (const auto& [port, s] : state.chrome) chromeList.push_back(config::ToJson(s));
  return json::Encode(boost::json::object{{"chrome", std::move(chromeList)}});
}

}  // namespace vostek::api
