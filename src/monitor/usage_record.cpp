#include "monitor/usage_record.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "util/json.hpp"
#include "util/text.hpp"

namespace vostek::monitor {
namespace {

namespace bj = boost::json;

std::string FlowString(std::int64_t flows) {
  char buf[64];
  if (flows > 1073741824) std::snprintf(buf, sizeof buf, "%.2f GB", static_cast<double>(flows) / 1073741824.0);
  else if (flows > 1048576) std::snprintf(buf, sizeof buf, "%.2f MB", static_cast<double>(flows) / 1048576.0);
  else if (flows <= 1024) std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(flows));
  else std::snprintf(buf, sizeof buf, "%.2f KB", static_cast<double>(flows) / 1024.0);
  return buf;
}

// A map value is written with its keys in ascending byte order; other values as they are.
bj::value SortedTopLevel(bj::value v) {
  if (!v.is_object()) return v;
  std::vector<const bj::key_value_pair*> members;
  for (const auto& kv : v.get_object()) members.push_back(&kv);
  std::stable_sort(members.begin(), members.end(),
                   [](auto* a, auto* b) { return std::string_view(a->key()) < std::string_view(b->key()); });
  bj::object sorted;
  for (auto* kv : members) sorted[kv->key()] = kv->value();
  return sorted;
}

}  // namespace

std::string_view ProtocolText(Protocol protocol) {
  switch (protocol) {
    case Protocol::Socks5: return "socks5";
    case Protocol::Https: return "https";
    case Protocol::Http: return "http";
    case Protocol::Unknown: break;
  }
  return "";
}

std::string NewUuid() {
  // Random bytes are drawn for 64 ids at a time: every record takes an id, and each draw from the
  // generator takes its locks and checks the process.
  thread_local unsigned char drawn[16 * 64];
  thread_local std::size_t used = sizeof drawn;
  if (used == sizeof drawn) {
    if (RAND_bytes(drawn, sizeof drawn) != 1) {
      thread_local std::mt19937_64 gen{std::random_device{}()};
      for (auto& c : drawn) c = static_cast<unsigned char>(gen());
    }
    used = 0;
  }
  unsigned char* b = drawn + used;
  used += 16;
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 0xF];
  }
  return out;
}

std::string LocalTimeWithZone() { return text::LocalTime("%Y-%m-%d %H:%M:%S %Z"); }

std::int64_t UnixSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

bj::object StoredRecord(UsageRecord record) {
  const std::int64_t flows = std::max<std::int64_t>(record.flows, 0);
  bj::object r;
  r.reserve(17);  // every field below: built once per record, never grown
  r["uuid"] = record.uuid.empty() ? NewUuid() : record.uuid;
  r["code"] = record.code;
  r["url"] = record.url.empty() ? record.host : record.url;
  r["host"] = record.host;
  r["port"] = record.port;
  r["status"] = record.status;
  r["time"] = record.durationMs > 0 ? std::to_string(record.durationMs) + " ms" : std::string();
  r["peer_proxy"] = "-";
  r["use_protocol"] = ProtocolText(record.protocol);
  r["troubleshooting"] = record.troubleshooting.empty() ? std::string("-") : record.troubleshooting;
  r["use_time"] = LocalTimeWithZone();
  r["bandwidth"] = flows > 0 ? std::to_string(flows) + " B" : std::string();
  r["flows"] = flows;
  r["flow_string"] = FlowString(flows);
  r["result"] = SortedTopLevel(std::move(record.result.json));
  r["create_at"] = UnixSeconds();
  r["detail"] = SortedTopLevel(bj::value(std::move(record.detail)));
  return r;
}

std::string StoredRecordJson(UsageRecord record) { return json::Encode(StoredRecord(std::move(record))); }

}  // namespace vostek::monitor
