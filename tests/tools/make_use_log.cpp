// Writes a use log of generated usage records in the manager's own line format, for tests and
// benchmarks of large logs:
//   make_use_log --records N --ports P --hosts H --out FILE [--damaged K] [--seed S]
// The records are shaped like the ones the manager writes: relayed SOCKS5 sessions (encrypted,
// with an empty detail map, and plain HTTP, with the request's head in the result), exchanges of
// the inspection port (the URL as host, the captured headers as detail) and refused sessions.
// K lines spread over the file are damaged (cut off, or empty), as an interrupted writer or a
// hand edit leaves them. Records are one second apart, the last one about now.
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

struct Options {
  std::uint64_t records = 0, ports = 50, hosts = 5000, damaged = 0, seed = 1;
  std::string out;
};

[[noreturn]] void Usage(const char* why) {
  std::fprintf(
      stderr,
      "make_use_log: %s\nusage: make_use_log --records N --ports P --hosts H --out FILE [--damaged K] [--seed S]\n",
      why);
  std::exit(2);
}

bool ParseCount(const char* text, std::uint64_t& out) {
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno || !end || *end || text[0] == '-' || text[0] == '\0') return false;
  out = v;
  return true;
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (i + 1 >= argc) Usage("a flag lacks its value");
    const char* value = argv[++i];
    std::uint64_t* target = flag == "--records"   ? &o.records
                            : flag == "--ports"   ? &o.ports
                            : flag == "--hosts"   ? &o.hosts
                            : flag == "--damaged" ? &o.damaged
                            : flag == "--seed"    ? &o.seed
                                                  : nullptr;
    if (flag == "--out") o.out = value;
    else if (!target) Usage("unknown flag");
    else if (!ParseCount(value, *target)) Usage("a count is not a whole number");
  }
  if (o.out.empty()) Usage("--out is missing");
  if (o.ports == 0 || o.hosts == 0) Usage("--ports and --hosts must be at least 1");
  if (o.damaged > o.records) Usage("--damaged is larger than --records");
  return o;
}

// xorshift64*: fast and reproducible for a given seed.
struct Random {
  std::uint64_t s;
  explicit Random(std::uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t Next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1Dull;
  }
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }
};

class Line {
 public:
  void Clear() { s_.clear(); }
  const std::string& Text() const { return s_; }
  void Raw(std::string_view v) { s_ += v; }
  void Int(std::int64_t v) {
    char b[24];
    int n = std::snprintf(b, sizeof b, "%" PRId64, v);
    s_.append(b, static_cast<std::size_t>(n));
  }
  // A JSON string as the manager's encoder writes it: <, > and & as \u escapes.
  void Str(std::string_view v) {
    s_ += '"';
    for (char c : v) {
      switch (c) {
        case '"': s_ += "\\\""; break;
        case '\\': s_ += "\\\\"; break;
        case '<': s_ += "\\u003c"; break;
        case '>': s_ += "\\u003e"; break;
        case '&': s_ += "\\u0026"; break;
        default: s_ += c;
      }
    }
    s_ += '"';
  }
  void Key(std::string_view k) {
    if (!s_.empty() && s_.back() != '{' && s_.back() != '[') s_ += ',';
    Str(k);
    s_ += ':';
  }

 private:
  std::string s_;
};

void Uuid(Random& r, char out[37]) {
  static constexpr char hex[] = "0123456789abcdef";
  std::uint64_t a = r.Next(), b = r.Next();
  int k = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out[k++] = '-';
    unsigned byte = static_cast<unsigned>(((i < 8 ? a : b) >> ((i % 8) * 8)) & 0xFF);
    if (i == 6) byte = (byte & 0x0F) | 0x40;
    if (i == 8) byte = (byte & 0x3F) | 0x80;
    out[k++] = hex[byte >> 4];
    out[k++] = hex[byte & 0xF];
  }
  out[36] = '\0';
}

std::string FlowString(std::int64_t flows) {
  char b[64];
  if (flows > 1073741824) std::snprintf(b, sizeof b, "%.2f GB", static_cast<double>(flows) / 1073741824.0);
  else if (flows > 1048576) std::snprintf(b, sizeof b, "%.2f MB", static_cast<double>(flows) / 1048576.0);
  else if (flows <= 1024) std::snprintf(b, sizeof b, "%" PRId64 " B", flows);
  else std::snprintf(b, sizeof b, "%.2f KB", static_cast<double>(flows) / 1024.0);
  return b;
}

const char* const kPaths[] = {"/",
                              "/index.html",
                              "/api/v1/items?page=2&size=50",
                              "/search?q=proxy&lang=en",
                              "/static/app.js",
                              "/images/logo.png",
                              "/login",
                              "/cart/checkout?step=3"};
const char* const kAgents[] = {
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 13_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.6 "
    "Safari/605.1.15"};
const char* const kReasons[] = {"dial tcp: connection refused", "the address is not on the port's white list",
                                "socks connect tcp: i/o timeout", "the URL is forbidden by the port's rules"};

// The detail map of an exchange: headers in groups, as the log page shows them.
void DetailRows(Line& l, std::string_view method, const std::string& url, const std::string& host, int status,
                std::int64_t length, const char* agent, std::int64_t ms) {
  l.Raw("{");
  l.Key("body");
  l.Str("");
  l.Key("headers");
  l.Raw("[");
  const char* titles[3] = {"General", "Request Headers", "Response Headers"};
  std::string rows[3][3] = {{"Request Method: " + std::string(method), "Request Url: " + url, "httpVersion: HTTP/1.1"},
                            {"Accept: */*", "Host: " + host, std::string("User-Agent: ") + agent},
                            {"Content-Length: " + std::to_string(length), "Content-Type: text/html; charset=utf-8",
                             "Status Code: " + std::to_string(status)}};
  for (int g = 0; g < 3; ++g) {
    l.Raw(g ? ",{" : "{");
    l.Key("id");
    l.Int(g + 1);
    l.Key("title");
    l.Str(titles[g]);
    l.Key("key");
    l.Str(std::to_string(g + 1));
    l.Key("children");
    l.Raw("[");
    for (int i = 0; i < 3; ++i) {
      l.Raw(i ? ",{" : "{");
      l.Key("title");
      l.Str(rows[g][i]);
      l.Key("key");
      l.Str(std::to_string(g + 1) + "-" + std::to_string(i + 1));
      l.Raw("}");
    }
    l.Raw("]}");
  }
  l.Raw("]");
  l.Key("time");
  l.Int(ms);
  l.Raw("}");
}

void EmptyDetailRows(Line& l, std::int64_t ms) {
  l.Raw(R"({"body":null,"headers":[{"id":1,"title":"General","key":"1","children":[]},)"
        R"({"id":2,"title":"Request Headers","key":"2","children":[]},)"
        R"({"id":3,"title":"Response Headers","key":"3","children":[]}],"time":)");
  l.Int(ms);
  l.Raw("}");
}

struct Clock {
  std::int64_t second = -1;
  char text[40] = "";
  const char* At(std::int64_t t) {
    if (t != second) {
      second = t;
      std::time_t tt = static_cast<std::time_t>(t);
      std::tm tm{};
      gmtime_r(&tt, &tm);
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    }
    return text;
  }
};

void Record(Line& l, Random& r, const Options& o, std::int64_t createAt, Clock& clock) {
  const std::uint64_t kind = r.Below(100);
  const std::int64_t port = 10000 + static_cast<std::int64_t>(r.Below(o.ports));
  const std::string host = "h" + std::to_string(r.Below(o.hosts)) + ".example-shop.com";
  const std::int64_t ms = 20 + static_cast<std::int64_t>(r.Below(3000));
  const char* agent = kAgents[r.Below(2)];
  const std::string path = kPaths[r.Below(std::size(kPaths))];
  std::int64_t code = 200, flows = 200 + static_cast<std::int64_t>(r.Below(2000000));
  std::string url, target, status, protocol = "socks5", trouble = "-";
  enum { Tls, Plain, Captured, Refused } shape = kind < 60 ? Tls : kind < 75 ? Plain : kind < 90 ? Captured : Refused;
  switch (shape) {
    case Tls: url = target = host + ":443"; break;
    case Plain:
      url = "http://" + host + path;
      target = host + ":80";
      status = "200";
      break;
    case Captured: {
      static const int codes[] = {200, 200, 200, 301, 404, 500};
      code = codes[r.Below(6)];
      url = target = "https://" + host + path;
      status = std::to_string(code);
      protocol = "http";
      break;
    }
    case Refused:
      code = -1;
      flows = 0;
      url = target = host + ":443";
      protocol = r.Below(2) ? "socks5" : "";
      trouble = kReasons[r.Below(std::size(kReasons))];
      break;
  }
  char uuid[37];
  Uuid(r, uuid);
  l.Clear();
  l.Raw("{");
  l.Key("uuid");
  l.Str(uuid);
  l.Key("code");
  l.Int(code);
  l.Key("url");
  l.Str(url);
  l.Key("host");
  l.Str(target);
  l.Key("port");
  l.Int(port);
  l.Key("status");
  l.Str(status);
  l.Key("time");
  l.Str(shape == Refused ? "" : std::to_string(ms) + " ms");
  l.Key("peer_proxy");
  l.Str("-");
  l.Key("use_protocol");
  l.Str(protocol);
  l.Key("troubleshooting");
  l.Str(trouble);
  l.Key("use_time");
  l.Str(clock.At(createAt));
  l.Key("bandwidth");
  l.Str(flows > 0 ? std::to_string(flows) + " B" : "");
  l.Key("flows");
  l.Int(flows);
  l.Key("flow_string");
  l.Str(FlowString(flows));
  l.Key("result");
  if (shape == Tls) EmptyDetailRows(l, ms);
  else if (shape == Plain) DetailRows(l, "GET", url, host, 200, flows, agent, ms);
  else l.Str("");
  l.Key("create_at");
  l.Int(createAt);
  l.Key("detail");
  if (shape == Captured) {
    l.Raw("{");
    l.Key("end_time");
    l.Int(createAt * 1000);
    l.Key("header");
    l.Raw(R"({"request_header":{"Accept":"*/*","User-Agent":)");
    l.Str(agent);
    l.Raw(R"(},"response_header":{"Content-Type":"text/html; charset=utf-8","Server":"nginx"}})");
    l.Key("response_body");
    l.Str("");
    l.Key("start_time");
    l.Int(createAt * 1000 - ms);
    l.Raw("}");
  } else {
    l.Raw("{}");
  }
  l.Raw("}");
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  std::FILE* f = std::fopen(o.out.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "make_use_log: cannot write %s: %s\n", o.out.c_str(), std::strerror(errno));
    return 1;
  }
  static char buffer[1 << 22];
  std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
  Random r(o.seed);
  Clock clock;
  Line line;
  const std::int64_t first = static_cast<std::int64_t>(std::time(nullptr)) - static_cast<std::int64_t>(o.records);
  // Damaged lines stand every records/damaged lines, the first in the middle of its stretch.
  const std::uint64_t every = o.damaged ? o.records / o.damaged : 0;
  for (std::uint64_t i = 0; i < o.records; ++i) {
    Record(line, r, o, first + static_cast<std::int64_t>(i), clock);
    std::string_view text = line.Text();
    if (every && i % every == every / 2 && i / every < o.damaged) {
      // Every other damaged line is empty; the rest are cut in the middle.
      text = (i / every) % 2 ? std::string_view() : text.substr(0, text.size() / 2);
    }
    std::fwrite(text.data(), 1, text.size(), f);
    std::fputc('\n', f);
  }
  if (std::fclose(f) != 0) {
    std::fprintf(stderr, "make_use_log: writing %s failed: %s\n", o.out.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}
