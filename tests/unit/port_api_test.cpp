#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/json.hpp>

#include "api/account_list.hpp"
#include "api/csv.hpp"
#include "api/general_settings.hpp"
#include "api/port_numbers.hpp"
#include "api/port_settings.hpp"
#include "config/account_service.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

using namespace vostek;

TEST(PortApi, AccountNameOf) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"alice-zone-any-region-us", "alice"},
      {"user-bob-session-x1", "bob"},
      {"alice-user", ""},
      {"User-bob", "User"},
      {"plain", "plain"},
      {"", ""},
      {"-x", ""},
      {"a-user-b-user-c", "c"},
      {"a-user--z", ""},
      {"user", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(api::AccountNameOf(c.in), c.out) << c.in;
}

TEST(PortApi, FlowInUnits) {
  struct Case {
    std::int64_t bytes;
    std::int64_t n;
    const char* unit;
  } cases[] = {
      {0, 0, "B"},
      {1023, 1023, "B"},
      {1024, 1, "KB"},
      {1536, 1, "KB"},
      {(1 << 20) - 1, 1023, "KB"},
      {1 << 20, 1, "MB"},
      {(1 << 20) + (1 << 19), 1, "MB"},
      {(1LL << 30) - 1, 1023, "MB"},
      {1LL << 30, 1, "GB"},
      {(1LL << 30) + (1LL << 29) - 1, 1, "GB"},
      {(1LL << 30) + (1LL << 29), 2, "GB"},
      {5LL << 40, 5120, "GB"},
  };
  for (const auto& c : cases) {
    auto [n, unit] = api::FlowInUnits(c.bytes);
    EXPECT_EQ(n, c.n) << c.bytes;
    EXPECT_EQ(unit, c.unit) << c.bytes;
  }
}

TEST(PortApi, FindAvailablePortSkipsBusyAndStopsAt65535) {
  std::set<std::int64_t> busy = {10000, 10001, 65534, 65535};
  api::PortProbe probe = [&](std::int64_t p, std::string& e) {
    e = "busy " + std::to_string(p);
    return !busy.count(p);
  };
  auto r = api::FindAvailablePort(10000, probe);
  ASSERT_TRUE(r.port);
  EXPECT_EQ(*r.port, 10002);
  EXPECT_EQ(r.busy, (std::vector<std::int64_t>{10000, 10001}));

  r = api::FindAvailablePort(65534, probe);
  EXPECT_FALSE(r.port);
  EXPECT_EQ(r.busy, (std::vector<std::int64_t>{65534, 65535}));

  r = api::FindAvailablePort(70000, probe);
  EXPECT_FALSE(r.port);
  EXPECT_TRUE(r.busy.empty());

  r = api::FindAvailablePort(-3, probe);  // never tries 0 or below
  ASSERT_TRUE(r.port);
  EXPECT_EQ(*r.port, 1);
}

TEST(PortApi, ChooseInspectionPortAvoidsOtherPortsAndBusyNumbers) {
  std::set<std::int64_t> held = {12006};
  api::PortProbe probe = [&](std::int64_t p, std::string&) { return !held.count(p); };
  struct Case {
    std::int64_t preferred, port;
    std::set<std::int64_t> taken;
    bool mustBeFree;
    std::optional<std::int64_t> out;
  } cases[] = {
      {12005, 10005, {}, true, 12005},
      {12005, 10005, {12005, 12007}, true, 12008},  // others' inspection ports skipped
      {12006, 10006, {}, true, 12007},              // held by another program
      {12006, 10006, {}, false, 12006},             // given numbers are not probed
      {20000, 10000, {20000}, false, 20001},
      {65535, 65000, {65535}, true, 1024},  // wraps to the first unprivileged port
  };
  for (const auto& c : cases) {
    EXPECT_EQ(api::ChooseInspectionPort(c.preferred, c.port, c.taken, c.mustBeFree, probe), c.out) << c.preferred;
  }
}

TEST(PortApi, RealProbeSeesAPortHeldOnLoopback) {
  boost::asio::io_context io;
  // A plain listener, without the address reuse Asio would set by default.
  boost::asio::ip::tcp::acceptor held(io, {boost::asio::ip::address_v4::loopback(), 0}, false);
  std::int64_t port = held.local_endpoint().port();
  std::string error;
  // A listener on every address would clash with the one on 127.0.0.1.
  EXPECT_FALSE(api::ProbeListen(port, error));
  EXPECT_NE(error.find(std::to_string(port)), std::string::npos);
  held.close();
  EXPECT_FALSE(api::ProbeListen(0, error));
  EXPECT_FALSE(api::ProbeListen(65536, error));
}

TEST(PortSettings, BoolsAndPartialBase64) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_TRUE(api::ParseBool(t)) << t;
  for (const char* t : {"0", "f", "yes", "", "tRUE", " true", "2"}) EXPECT_FALSE(api::ParseBool(t)) << t;
  EXPECT_EQ(api::Base64DecodePrefix(text::Base64Encode("a(b|c)+")), "a(b|c)+");
  EXPECT_EQ(api::Base64DecodePrefix("QUJDREVG!!!!"), "ABCDEF");
  EXPECT_EQ(api::Base64DecodePrefix("QUJD"), "ABC");
  EXPECT_EQ(api::Base64DecodePrefix("Q"), "");
  EXPECT_EQ(api::Base64DecodePrefix(""), "");
}

TEST(AccountList, CsvQuotingAndByteOrderMark) {
  api::CsvRows rows = {{"Internal name", "Password"}, {"6", "a,b"}, {" lead", "q\"uote"}, {"multi\nline", ""}};
  EXPECT_EQ(api::CsvText(rows),
            "\xEF\xBB\xBFInternal name,Password\n6,\"a,b\"\n\" lead\",\"q\"\"uote\"\n\"multi\nline\",\n");
  auto r = api::DownloadCsv("ProxyList", rows);
  EXPECT_EQ(r.contentType, "application/octet-stream");
  bool disposition = false;
  for (const auto& [k, v] : r.headers)
    disposition |= k == "Content-Disposition" && v == "attachment; filename=ProxyList.csv";
  EXPECT_TRUE(disposition);
}

TEST(AccountList, CsvCellsThatStartLikeAFormulaAreShownAsText) {
  const std::pair<std::string, std::string> cases[] = {
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"+SUM(1)", "'+SUM(1)"},
      {"-x", "'-x"},
      {"-", "'-"},
      {"-1", "-1"},
      {"-0.5", "-0.5"},
      {"-1+2", "'-1+2"},
      {"@x", "'@x"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"'x", "''x"},
      {"=a,b", "\"'=a,b\""},
      {"a=b", "a=b"},
      {" =x", "\" =x\""},
      {"", ""},
  };
  for (const auto& [cell, written] : cases) {
    EXPECT_EQ(api::CsvText({{cell, "n"}}), "\xEF\xBB\xBF" + written + ",n\n") << cell;
    EXPECT_EQ(api::WithoutFormulaGuard(
                  !written.empty() && written.front() == '"' ? written.substr(1, written.size() - 2) : written),
              cell)
        << cell;
  }
}

TEST(AccountList, NamesFilterAndOrder) {
  std::vector<config::ProxyLists> records(4);
  records[0].Port = 10005;  // shown as 6
  records[1].Port = 10001, records[1].Name = "Shop";
  records[2].Port = 20010, records[2].Name = "shop", records[2].Username = "alice-zone-x";
  records[3].Port = 10000, records[3].Name = "x";
  auto ports = [](const std::vector<config::ProxyLists>& l) {
    std::vector<std::int64_t> p;
    for (const auto& r : l) p.push_back(r.Port);
    return p;
  };
  EXPECT_EQ(ports(api::ListedRecords(records, "")), (std::vector<std::int64_t>{10000, 10001, 10005, 20010}));
  EXPECT_EQ(ports(api::ListedRecords(records, "6")), (std::vector<std::int64_t>{10005}));
  EXPECT_EQ(ports(api::ListedRecords(records, "Shop")), (std::vector<std::int64_t>{10001}));
  EXPECT_EQ(ports(api::ListedRecords(records, "1000")), (std::vector<std::int64_t>{10000, 10001, 10005}));
  EXPECT_EQ(ports(api::ListedRecords(records, "alice")), (std::vector<std::int64_t>{20010}));
  EXPECT_EQ(api::ListedRecords(records, "6")[0].Name, "6");
}

TEST(AccountService, DecodesRepliesWithoutRegardToCase) {
  std::string lists = text::Base64Encode(R"({"10001":{"port":10001,"name":"a"},"10002":{"name":"keyed"},"x":5})");
  auto r = config::DecodeProxyResponse(R"({"Code":0,"SUCCESS":true,"requestIP":"1.2.3.4","Data":{"proxy_lists":")" +
                                       lists + R"(","browser_type":null}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Code, 0);
  EXPECT_TRUE(r->Success);
  EXPECT_EQ(r->RequestIp, "1.2.3.4");
  auto records = config::DecodeProxyListsDocument(r->Data.at("proxy_lists"));
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].Port, 10001);
  EXPECT_EQ((*records)[1].Port, 10002);  // a record without a port takes its key

  struct Bad {
    const char* body;
  } bad[] = {{""},
             {"garbage"},
             {"[]"},
             {R"({"msg":"no code"})"},
             {R"({"code":"0"})"},
             {R"({"code":0,"data":{"proxy_lists":"not base64!"}})"},
             {R"({"code":0,"data":[]})"},
             {R"({"code":0,"success":"yes"})"}};
  for (const auto& b : bad) EXPECT_FALSE(config::DecodeProxyResponse(b.body)) << b.body;

  auto chrome = config::DecodeChromeList(R"({"chrome":[{"port":10001,"mode":"SOCKS5"},7],"edge":[{"port":1}]})");
  ASSERT_TRUE(chrome);
  ASSERT_EQ(chrome->size(), 1u);
  EXPECT_EQ((*chrome)[0].Mode, "SOCKS5");
  EXPECT_FALSE(config::DecodeProxyListsDocument("[1,2]"));
}

TEST(GeneralSettings, LookupListsKeepTheirShape) {
  auto enc = [](const boost::json::array& a) { return json::Encode(a); };
  EXPECT_EQ(enc(api::DecodeLookupList(R"([{"code":"a","name":"A","x":1},{"code":"b"}])", false)),
            R"([{"code":"a","name":"A"},{"code":"b","name":""}])");
  EXPECT_EQ(
      enc(api::DecodeLookupList(
          R"([{"code":"one","name":"1","sort":1},{"code":"three","name":"3","sort":3},{"code":"two","name":"2","sort":2},{"code":"three2","name":"3b","sort":3}])",
          true)),
      R"([{"code":"three","name":"3","sort":3},{"code":"three2","name":"3b","sort":3},{"code":"two","name":"2","sort":2},{"code":"one","name":"1","sort":1}])");
  for (const char* bad : {"", "{}", "[1]", R"([{"code":5}])", R"([{"code":"a","sort":"1"}])", "not json"}) {
    EXPECT_TRUE(api::DecodeLookupList(bad, true).empty()) << bad;
  }
}
