#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/browser.hpp"

using namespace vostek;

TEST(BrowserArguments, SevenInOrder) {
  api::LaunchFolders folders = api::PortFolders("/h/Documents/VeldaManageProxy", 10001, false);
  EXPECT_EQ(folders.profile, "/h/Documents/VeldaManageProxy/10001/data");
  EXPECT_EQ(folders.cache, "/h/Documents/VeldaManageProxy/10001/cache");
  EXPECT_EQ(api::PortFolders("/h/D", 10001, true).profile, "/h/D/10001/edge/data");
  config::BrowserSetting def = api::DefaultBrowserSetting(10001, false);
  config::BrowserSetting http = def;
  http.Mode = "http";
  http.Incognito = 0;
  http.Header = "Agent/1.0 (X)";
  http.Language = "";
  struct Case {
    config::BrowserSetting s;
    bool edge;
    std::vector<std::string> args;
  } cases[] = {
      {def,
       false,
       {"--proxy-server=socks5://127.0.0.1:10001", "https://ip.example/", "--lang=zh-TW", "--incognito",
        "--user-agent=", "--user-data-dir=" + folders.profile, "--disk-cache-dir=" + folders.cache}},
      {http,
       false,
       {"--proxy-server=http://127.0.0.1:12001", "https://ip.example/", "--lang=zh-TW", "",
        "--user-agent=Agent/1.0 (X)", "--user-data-dir=" + folders.profile, "--disk-cache-dir=" + folders.cache}},
      {def,
       true,
       {"--proxy-server=socks5://127.0.0.1:10001", "https://ip.example/", "--lang=zh-TW", "--inprivate",
        "--user-agent=", "--user-data-dir=" + folders.profile, "--disk-cache-dir=" + folders.cache}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(api::BrowserArguments(c.s, c.edge, 10001, 0, "https://ip.example/", folders), c.args);
  }
}

TEST(BrowserArguments, ProxyForEveryMode) {
  // The browser runs here: loopback always. SOCKS5 in any case is the port itself; every other
  // mode is the inspection port, a plain HTTP proxy, at the record's http_port or port + 2000.
  struct Case {
    std::string mode;
    std::int64_t httpPort;
    std::string proxy;
  } cases[] = {
      {"SOCKS5", 0, "--proxy-server=socks5://127.0.0.1:10001"},
      {"socks5", 20000, "--proxy-server=socks5://127.0.0.1:10001"},
      {"Socks5", 0, "--proxy-server=socks5://127.0.0.1:10001"},
      {"HTTP", 0, "--proxy-server=http://127.0.0.1:12001"},
      {"HTTPS", 0, "--proxy-server=http://127.0.0.1:12001"},
      {"https", 20000, "--proxy-server=http://127.0.0.1:20000"},
      {"", 0, "--proxy-server=http://127.0.0.1:12001"},
  };
  for (const auto& c : cases) EXPECT_EQ(api::ProxySwitch(c.mode, 10001, c.httpPort), c.proxy) << c.mode;
}
