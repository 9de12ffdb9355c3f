// Reading pasted proxy lists, planning an import against the ports there are, and the session id
// inside an upstream user name.
#include <gtest/gtest.h>

#include <set>

#include "api/csv.hpp"
#include "api/import_lines.hpp"
#include "api/import_plan.hpp"
#include "config/session_id.hpp"
#include "config/session_schedule.hpp"

using namespace vostek;
using api::ImportLineKind;

namespace {

struct LineCase {
  std::string in;
  ImportLineKind kind;
  std::string server, user, password;  // Entry
  std::string reason;                  // Rejected: a part of the reason
};

}  // namespace

TEST(ImportLines, EachFormTakesOrRejectsTheLine) {
  const std::string latin1 = "p\xE9\xFF";  // bytes that are no UTF-8, kept as they are
  const LineCase cases[] = {
      // host:port:user:pass: the password is everything after the third colon, as it stands.
      {"1.2.3.4:1080:alice:secret", ImportLineKind::Entry, "1.2.3.4:1080", "alice", "secret", ""},
      {"gw.example.net:7000:alice-zone-res-session-ab12:p:a@s#s ", ImportLineKind::Entry, "gw.example.net:7000",
       "alice-zone-res-session-ab12", "p:a@s#s ", ""},
      {"h:1:u:%41%zz", ImportLineKind::Entry, "h:1", "u", "%41%zz", ""},  // no decoding in this form
      {"  h:01080:me@mail.example:pw\r", ImportLineKind::Entry, "h:1080", "me@mail.example", "pw", ""},
      {"[2001:db8::1]:1080:u:p", ImportLineKind::Entry, "[2001:db8::1]:1080", "u", "p", ""},
      {"h:1:u:" + latin1, ImportLineKind::Entry, "h:1", "u", latin1, ""},
      {"h:1:u:密码", ImportLineKind::Entry, "h:1", "u", "密码", ""},
      // user:pass@host:port and socks5://…: percent-decoded, the last "@" ends the login.
      {"alice:s%3Ac%40r%23t@10.0.0.1:1080", ImportLineKind::Entry, "10.0.0.1:1080", "alice", "s:c@r#t", ""},
      {"alice:p@ss:word@h:9", ImportLineKind::Entry, "h:9", "alice", "p@ss:word", ""},
      {"socks5://a%2Db:%E5%AF%86%FF@h:1080  ", ImportLineKind::Entry, "h:1080", "a-b", "\xE5\xAF\x86\xFF", ""},
      {"SOCKS5H://u:p@[::1]:1080", ImportLineKind::Entry, "[::1]:1080", "u", "p", ""},
      // Skipped.
      {"", ImportLineKind::Skipped, "", "", "", ""},
      {" \t\r", ImportLineKind::Skipped, "", "", "", ""},
      {"  # h:1:u:p", ImportLineKind::Skipped, "", "", "", ""},
      // Rejected, each with a reason that says what to write.
      {"h:0:u:p", ImportLineKind::Rejected, "", "", "", "not a number from 1 to 65535"},
      {"h:65536:u:p", ImportLineKind::Rejected, "", "", "", "not a number from 1 to 65535"},
      {"h:1080", ImportLineKind::Rejected, "", "", "", "No user name and password"},
      {"h:1080:u", ImportLineKind::Rejected, "", "", "", "No password"},
      {"h:1080:u:", ImportLineKind::Rejected, "", "", "", "No password"},
      {"h:1080::p", ImportLineKind::Rejected, "", "", "", "No user name"},
      {"http://u:p@h:80", ImportLineKind::Rejected, "", "", "", "must be a SOCKS5 server"},
      {"socks5://u:p%zz@h:1", ImportLineKind::Rejected, "", "", "", "write % as %25"},
      {"socks5://u:p@h", ImportLineKind::Rejected, "", "", "", "has no port"},
      {"socks5://up@h:1", ImportLineKind::Rejected, "", "", "", "No password"},
      {"socks5://u:p@bad host:1", ImportLineKind::Rejected, "", "", "", "not a host name"},
      {"u:p@:1", ImportLineKind::Rejected, "", "", "", "No host"},
      {"just some words", ImportLineKind::Rejected, "", "", "", "Not a proxy line"},
      {"h:1:" + std::string(256, 'u') + ":p", ImportLineKind::Rejected, "", "", "", "longer than 255 bytes"},
      {"h:1:u:" + std::string(256, 'p'), ImportLineKind::Rejected, "", "", "", "longer than 255 bytes"},
      // A user name is saved as text: bytes that are no UTF-8 would change on save.
      {"h:1:u\xE9:p", ImportLineKind::Rejected, "", "", "", "user name is not valid UTF-8"},
      {"socks5://u%C0%AF:p@h:1", ImportLineKind::Rejected, "", "", "", "user name is not valid UTF-8"},
      {"u\xED\xA0\x80:p@h:1", ImportLineKind::Rejected, "", "", "", "user name is not valid UTF-8"},
      {"h:1:用户:p", ImportLineKind::Entry, "h:1", "用户", "p", ""},
  };
  for (const auto& c : cases) {
    api::ImportLine got = api::ParseImportLine(c.in);
    ASSERT_EQ(got.kind, c.kind) << c.in << " → " << got.reason;
    if (c.kind == ImportLineKind::Entry) {
      EXPECT_EQ(got.entry.server, c.server) << c.in;
      EXPECT_EQ(got.entry.username, c.user) << c.in;
      EXPECT_EQ(got.entry.password, c.password) << c.in;
      EXPECT_FALSE(got.entry.localPort) << c.in;
    } else if (c.kind == ImportLineKind::Rejected) {
      EXPECT_NE(got.reason.find(c.reason), std::string::npos) << c.in << " → " << got.reason;
      EXPECT_FALSE(got.text.empty()) << c.in;
    }
  }
}

TEST(ImportLines, OurOwnCsvExportReadsBackWithItsLocalPorts) {
  // The export quotes a password with a comma, a quote or a line break, and starts with a BOM.
  api::CsvRows rows = {{"Internal name", "Username", "Password", "Server", "Port", "Status"},
                       {"shop", "alice-session-x1", "a,b\"c", "gw.example.net:7000", "10005", "Success"},
                       {"two\nlines", "bob", "line1\nline2", "10.0.0.2:1080", "10006", ""},
                       {" lead", "carol", "p", "10.0.0.3:1080", "", ""}};
  std::string csv = api::CsvText(rows);
  // Windows line ends, and a list of another form pasted after it.
  std::string text;
  for (char c : csv) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
  text += "# and some more\r\nh:1:u:p\r\n10.0.0.9:1080,bad\r\n";
  auto lines = api::ParseImportText(text);
  std::vector<const api::ImportLine*> entries, rejected;
  for (const auto& l : lines) {
    if (l.kind == ImportLineKind::Entry) entries.push_back(&l);
    if (l.kind == ImportLineKind::Rejected) rejected.push_back(&l);
  }
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0]->line, 2u);
  EXPECT_EQ(entries[0]->entry.name, "shop");
  EXPECT_EQ(entries[0]->entry.username, "alice-session-x1");
  EXPECT_EQ(entries[0]->entry.password, "a,b\"c");
  EXPECT_EQ(entries[0]->entry.server, "gw.example.net:7000");
  EXPECT_EQ(entries[0]->entry.localPort, 10005);
  // Quoted line breaks span physical lines (3 to 5); the line numbers after them still count them.
  EXPECT_EQ(entries[1]->line, 3u);
  EXPECT_EQ(entries[1]->entry.name, "two\r\nlines");
  EXPECT_EQ(entries[1]->entry.password, "line1\r\nline2");
  EXPECT_EQ(entries[2]->line, 6u);
  EXPECT_EQ(entries[2]->entry.name, " lead");
  EXPECT_FALSE(entries[2]->entry.localPort);
  EXPECT_EQ(entries[3]->line, 8u);
  EXPECT_EQ(entries[3]->entry.server, "h:1");
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0]->line, 9u);
}

TEST(ImportLines, CellsGuardedAgainstSpreadsheetFormulasReadBackExactly) {
  // Every cell that starts like a formula, in each column our import reads.
  const std::vector<std::string> risky = {
      "=cmd|' /C calc'!A0", "+SUM(1)", "-zone-us", "@x", "\tlead", "\rcr", "'quoted", "''twice", "=", "'"};
  api::CsvRows rows = {{"Internal name", "Username", "Password", "Server", "Port", "Status"}};
  for (std::size_t i = 0; i < risky.size(); ++i) {
    rows.push_back({risky[i], "u" + risky[i], risky[i], "h:1", std::to_string(10000 + i), ""});
  }
  const std::string csv = api::CsvText(rows);
  // No exported line has a cell that starts like a formula; each such cell starts with "'".
  for (const char* cell : {"=cmd", "+SUM", "-zone", "@x", "\tlead"}) {
    EXPECT_EQ(csv.find("\n" + std::string(cell)), std::string::npos) << cell;
    EXPECT_EQ(csv.find("," + std::string(cell)), std::string::npos) << cell;
  }
  auto lines = api::ParseImportText(csv);
  std::vector<const api::ImportEntry*> entries;
  for (const auto& l : lines) {
    if (l.kind == ImportLineKind::Entry) entries.push_back(&l.entry);
    EXPECT_NE(l.kind, ImportLineKind::Rejected) << l.line << ": " << l.reason;
  }
  ASSERT_EQ(entries.size(), risky.size());
  for (std::size_t i = 0; i < risky.size(); ++i) {
    EXPECT_EQ(entries[i]->name, risky[i]);
    EXPECT_EQ(entries[i]->username, "u" + risky[i]);
    EXPECT_EQ(entries[i]->password, risky[i]);
  }
  // A "'" that guards nothing is the user's own and stays.
  auto own = api::ParseImportText("Internal name,Username,Password,Server,Port,Status\n'shop,'u,'p,h:1,,\n");
  ASSERT_EQ(own.size(), 2u);
  ASSERT_EQ(own[1].kind, ImportLineKind::Entry) << own[1].reason;
  EXPECT_EQ(own[1].entry.name, "'shop");
  EXPECT_EQ(own[1].entry.username, "'u");
  EXPECT_EQ(own[1].entry.password, "'p");
}

TEST(ImportLines, ACsvRecordSpansAFewLinesAndSixFieldsAtMost) {
  const std::string header = "Internal name,Username,Password,Server,Port,Status\n";
  auto nameOfLines = [](int n) {
    std::string name = "a";
    for (int i = 1; i < n; ++i) name += "\na";
    return name;
  };
  // A quoted name over 16 lines is one record; over 17 it is not read as one, and its lines are
  // judged one by one.
  auto sixteen = api::ParseImportText(header + "\"" + nameOfLines(16) + "\",u,p,h:1,,\nh:2:u:p\n");
  ASSERT_EQ(sixteen.size(), 3u);
  EXPECT_EQ(sixteen[1].kind, ImportLineKind::Entry) << sixteen[1].reason;
  EXPECT_EQ(sixteen[1].entry.name, nameOfLines(16));
  EXPECT_EQ(sixteen[2].line, 18u);
  auto seventeen = api::ParseImportText(header + "\"" + nameOfLines(17) + "\",u,p,h:1,,\nh:2:u:p\n");
  ASSERT_EQ(seventeen.size(), 19u);
  EXPECT_EQ(seventeen[1].kind, ImportLineKind::Rejected);
  EXPECT_EQ(seventeen[18].line, 19u);
  EXPECT_EQ(seventeen[18].kind, ImportLineKind::Entry);
  // A quote opened on every line no longer has each line read the rest of the list: each line is
  // judged alone, with its own number.
  std::string hostile = header;
  for (int i = 0; i < 2000; ++i) hostile += "x\"y,\"\n";
  auto lines = api::ParseImportText(hostile);
  ASSERT_EQ(lines.size(), 2001u);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].kind, ImportLineKind::Rejected);
    EXPECT_EQ(lines[i].line, i + 1);
  }
  EXPECT_EQ(api::CountImportLines(hostile), 2001u);
  EXPECT_EQ(api::CountImportLines("a\nb"), 2u);
  EXPECT_EQ(api::CountImportLines(""), 0u);
}

TEST(ImportLines, CsvRowsWithBadFieldsAreRejected) {
  const std::string header = "Internal name,Username,Password,Server,Port,Status\n";
  const std::pair<const char*, const char*> cases[] = {
      {"n,u,p,h:1,0,", "local port \"0\""}, {"n,u,p,h:1,x,", "local port \"x\""},
      {"n,u,p,nohost,1,", "has no port"},   {"n,,p,h:1,1,", "No user name"},
      {"n,u,,h:1,1,", "No password"},       {"n\xFF,u,p,h:1,1,", "name is not valid UTF-8"},
  };
  for (const auto& [row, reason] : cases) {
    auto lines = api::ParseImportText(header + row + "\n");
    ASSERT_EQ(lines.size(), 2u) << row;
    EXPECT_EQ(lines[1].kind, ImportLineKind::Rejected) << row;
    EXPECT_NE(lines[1].reason.find(reason), std::string::npos) << row << " → " << lines[1].reason;
  }
}

namespace {

config::ProxyLists Existing(std::int64_t port, std::string server, std::string user, std::string password) {
  config::ProxyLists r;
  r.Port = port;
  r.Server = std::move(server);
  r.Username = std::move(user);
  r.Password = std::move(password);
  return r;
}

}  // namespace

TEST(ImportPlan, DuplicatesBusyPortsAndGivenPortsAreJudgedAgainstTheStore) {
  config::PortState state;
  state.records[30000] = Existing(30000, "h:1", "u0", "p0");  // inspection port 32000
  std::set<std::int64_t> busy = {30002, 30100};               // held by other programs
  api::PortProbe probe = [&](std::int64_t p, std::string& e) {
    e = "busy";
    return !busy.count(p);
  };
  const std::string text =
      "h:1:u0:p0\n"                                           // 1: already port 30000
      "h:1:u1:p1\n"                                           // 2: next free: 30001
      "h:1:u1:p1\n"                                           // 3: same as line 2
      "h:1:u2:p2\n"                                           // 4: 30002 busy → 30003
      "Internal name,Username,Password,Server,Port,Status\n"  // 5
      "given,u3,p3,h:1,30005,\n"                              // 6: asked for 30005
      "clash,u4,p4,h:1,30100,\n"                              // 7: held by another program
      "own,u5,p5,h:1,30000,\n"                                // 8: one of ours
      "insp,u6,p6,h:1,32000,\n"                               // 9: port 30000's inspection port
      "bad line\n";                                           // 10
  auto plan = api::PlanImport(state, api::ParseImportText(text), std::nullopt, "192.0.2.1", probe);
  std::vector<std::pair<std::size_t, std::int64_t>> made;
  for (const auto& p : plan.ports) made.emplace_back(p.line, p.record.Port);
  EXPECT_EQ(made, (std::vector<std::pair<std::size_t, std::int64_t>>{{2, 30001}, {4, 30003}, {6, 30005}}));
  std::vector<std::pair<std::size_t, std::string>> rejected;
  for (const auto& r : plan.rejects) rejected.emplace_back(r.line, r.reason);
  ASSERT_EQ(rejected.size(), 6u);
  EXPECT_EQ(
      rejected[0],
      std::make_pair(std::size_t{1}, std::string("Already on port 30000 (the same server, user name and password)")));
  EXPECT_EQ(rejected[1],
            std::make_pair(std::size_t{3}, std::string("The same server, user name and password as line 2")));
  EXPECT_EQ(rejected[2].first, 7u);
  EXPECT_NE(rejected[2].second.find("in use by another program"), std::string::npos);
  EXPECT_EQ(rejected[3].first, 8u);
  EXPECT_NE(rejected[3].second.find("already one of the manager's ports"), std::string::npos);
  EXPECT_EQ(rejected[4].first, 9u);
  EXPECT_NE(rejected[4].second.find("already used by another port"), std::string::npos);
  EXPECT_EQ(rejected[5].first, 10u);
  EXPECT_EQ(plan.skipped, 1u);
  // The new records: their inspection ports are free and no other port's, and they are whole.
  std::set<std::int64_t> numbers = {30000, 32000};
  for (const auto& p : plan.ports) {
    EXPECT_TRUE(numbers.insert(p.record.Port).second);
    EXPECT_TRUE(numbers.insert(p.record.HttpPort).second) << p.record.HttpPort;
    EXPECT_EQ(p.record.Host, "192.0.2.1");
    EXPECT_EQ(p.record.Country, "Global");
    EXPECT_EQ(p.record.ChromeSetting, 1);
  }
  EXPECT_EQ(plan.ports[2].record.Name, "given");
  EXPECT_EQ(plan.ports[0].record.User, "u1");
}

TEST(ImportPlan, AChosenStartAndTheLimitOfOneImport) {
  config::PortState state;
  api::PortProbe probe = [](std::int64_t, std::string&) { return true; };
  std::string text;
  for (std::size_t i = 0; i < api::kMaxImportPorts + 3; ++i) text += "h:1:u" + std::to_string(i) + ":p\n";
  auto plan = api::PlanImport(state, api::ParseImportText(text), 40000, "", probe);
  ASSERT_EQ(plan.ports.size(), api::kMaxImportPorts);
  EXPECT_EQ(plan.ports.front().record.Port, 40000);
  ASSERT_EQ(plan.rejects.size(), 3u);
  EXPECT_EQ(plan.rejects[0].line, api::kMaxImportPorts + 1);
  EXPECT_NE(plan.rejects[0].reason.find("More than 2000 ports"), std::string::npos);
  // Near the top of the range the numbers run out: the lines left over say so.
  auto top = api::PlanImport(state, api::ParseImportText("h:1:a:p\nh:1:b:p\nh:1:c:p\n"), 65534, "", probe);
  EXPECT_EQ(top.ports.size(), 2u);
  ASSERT_EQ(top.rejects.size(), 1u);
  EXPECT_EQ(top.rejects[0].reason, "No free local port left up to 65535");
}

TEST(SessionId, OnlyTheSessionValueOfTheUserNameChanges) {
  struct Case {
    const char* in;
    std::optional<std::string> id;
    const char* renewed;  // with the id "N"
  } cases[] = {
      {"alice-zone-res-session-ab12-sessTime-10", "ab12", "alice-zone-res-session-N-sessTime-10"},
      {"user-bob-session-x1", "x1", "user-bob-session-N"},
      {"alice-zone-res", std::nullopt, "alice-zone-res-session-N"},
      {"alice-session", "", "alice-session-N"},
      {"a-session-1-session-2", "2", "a-session-1-session-N"},
      {"a-Session-1", std::nullopt, "a-Session-1-session-N"},
      {"a--session--x", "", "a--session-N-x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(config::SessionIdOf(c.in), c.id) << c.in;
    EXPECT_EQ(config::WithSessionId(c.in, "N"), c.renewed) << c.in;
  }
  std::set<std::string> ids;
  for (int i = 0; i < 100; ++i) {
    std::string id = config::NewSessionId();
    EXPECT_EQ(id.size(), 12u);
    EXPECT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 100u);
}

TEST(SessionSchedule, APortIsRenewedWhenItsMinutesHavePassed) {
  using namespace std::chrono;
  config::PortState state;
  auto add = [&](std::int64_t port, std::string user, std::string sessTime, std::int64_t minutes) {
    config::ProxyLists r;
    r.Port = port;
    r.Username = std::move(user);
    r.SessTime = std::move(sessTime);
    r.SessionRefreshMinutes = minutes;
    state.records[port] = r;
  };
  add(1, "a-session-s1", "", 5);  // on schedule
  add(2, "b", "10", 10);          // sticky by its minutes only
  add(3, "c-session-s3", "", 0);  // no schedule
  add(4, "d", "", 5);             // nothing to renew
  const auto t0 = steady_clock::now();
  EXPECT_TRUE(config::RenewDueSessions(state, t0).empty());  // counting starts
  EXPECT_TRUE(config::RenewDueSessions(state, t0 + minutes(5) - seconds(1)).empty());
  EXPECT_EQ(config::RenewDueSessions(state, t0 + minutes(5)), (std::vector<std::int64_t>{1}));
  EXPECT_NE(state.records[1].Username, "a-session-s1");
  EXPECT_EQ(state.records[1].Username.rfind("a-session-", 0), 0u);
  EXPECT_EQ(state.records[1].Sessid, *config::SessionIdOf(state.records[1].Username));
  EXPECT_EQ(config::RenewDueSessions(state, t0 + minutes(10)), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(*config::SessionIdOf(state.records[2].Username), state.records[2].Sessid);
  EXPECT_EQ(state.records[3].Username, "c-session-s3");
  EXPECT_EQ(state.records[4].Username, "d");
}
