#include "engine/access.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "config/port_store.hpp"
#include "engine/host_form.hpp"
#include "platform/network.hpp"
#include "platform/console.hpp"
#include "util/text.hpp"

namespace vostek::engine {

std::string HostKey(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(std::string(host), ec);
  if (!ec) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
      address = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
    return address.to_string();
  }
  // The forms the upstream resolves alike: an IPv4 address in a resolver's other spellings, and a
  // name in Unicode or in its ASCII form.
  if (auto dotted = DottedIPv4(host)) return *dotted;
  if (auto ascii = AsciiName(host)) return text::ToLower(*ascii);
  return text::ToLower(host);
}

std::string HostOf(std::string_view address) {
  if (!address.empty() && address.front() == '[') {
    size_t close = address.find(']');
    if (close != std::string_view::npos) return HostKey(address.substr(0, close + 1));
    return HostKey(address);
  }
  size_t colon = address.find(':');
  // More than one colon without brackets: an IPv6 address without a port.
  if (colon != std::string_view::npos && address.find(':', colon + 1) == std::string_view::npos)
    address = address.substr(0, colon);
  return HostKey(address);
}

namespace {

// What is made from a text once and then shared read-only by every check of that text: the keys
// of an address list, a compiled URL rule. A port's record changes rarely while its lists and
// rules are checked on every request, and converting a name or compiling a pattern costs far
// more than a look-up. Texts of more than kKeptBytes in all are forgotten at once and made again
// when next checked.
template <typename Made>
class MadeOnce {
 public:
  using Maker = std::shared_ptr<const Made> (*)(const std::string&);
  explicit MadeOnce(Maker make) : make_(make) {}

  std::shared_ptr<const Made> For(const std::string& text) {
    {
      std::lock_guard lock(mutex_);
      if (auto it = known_.find(text); it != known_.end()) return it->second;
    }
    auto made = make_(text);  // outside the lock: checks of other texts go on meanwhile
    std::lock_guard lock(mutex_);
    if (knownBytes_ + text.size() > kKeptBytes) {
      known_.clear();
      knownBytes_ = 0;
    }
    if (known_.emplace(text, made).second) knownBytes_ += text.size();
    return made;
  }

 private:
  static constexpr std::size_t kKeptBytes = 8 << 20;
  Maker make_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const Made>> known_;
  std::size_t knownBytes_ = 0;
};

// The HostKey of each entry of a list ("a,b,c").
std::shared_ptr<const std::vector<std::string>> ListKeys(const std::string& list) {
  static MadeOnce<std::vector<std::string>> lists([](const std::string& text) {
    auto keys = std::make_shared<std::vector<std::string>>();
    for (const auto& entry : text::Split(text, ",")) keys->push_back(HostKey(entry));
    return std::shared_ptr<const std::vector<std::string>>(std::move(keys));
  });
  return lists.For(list);
}

// key: a HostKey. Each entry is brought to the same form, so that "LOCALHOST", "localhost.",
// "[::1]", "127.1" and "bücher.test" in a list match the hosts they name.
bool Listed(const std::string& list, const std::string& key) {
  if (key.empty()) return false;
  auto keys = ListKeys(list);
  return std::find(keys->begin(), keys->end(), key) != keys->end();
}

int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string DecodeBase64Prefix(std::string_view text) {
  // Quantum by quantum; line breaks are skipped; the quantum that holds the first fault yields
  // nothing, except a padded last quantum followed by stray bytes, which still yields its bytes.
  std::string out;
  size_t i = 0;
  for (;;) {
    int vals[4];
    int got = 0;
    bool padded = false;
    while (got < 4) {
      if (i == text.size()) {
        if (got == 0) return out;
        return out;  // incomplete quantum without padding: nothing more
      }
      unsigned char c = static_cast<unsigned char>(text[i++]);
      if (c == '\r' || c == '\n') continue;
      int v = Base64Value(c);
      if (v >= 0) {
        vals[got++] = v;
        continue;
      }
      if (c != '=' || got < 2) return out;
      if (got == 2) {
        while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
        if (i == text.size() || text[i] != '=') return out;
        ++i;
      }
      padded = true;
      break;
    }
    unsigned val = 0;
    for (int k = 0; k < got; ++k) val |= static_cast<unsigned>(vals[k]) << (18 - 6 * k);
    out += static_cast<char>((val >> 16) & 0xFF);
    if (got >= 3) out += static_cast<char>((val >> 8) & 0xFF);
    if (got == 4) out += static_cast<char>(val & 0xFF);
    if (padded) return out;
  }
}

namespace {

// A URL rule as its pattern was compiled; a pattern that does not compile is kept as plain text.
struct CompiledRule {
  std::string pattern;
  std::unique_ptr<RE2> re;  // null when the pattern does not compile

  bool Fires(const std::string& url) const {
    return re ? RE2::PartialMatch(url, *re) : url.find(pattern) != std::string::npos;
  }
};

std::shared_ptr<const CompiledRule> Compile(const std::string& pattern) {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_longest_match(false);
  auto rule = std::make_shared<CompiledRule>();
  rule->pattern = pattern;
  rule->re = std::make_unique<RE2>(pattern, options);
  if (!rule->re->ok()) rule->re.reset();
  return rule;
}

// A rule's value is its pattern in Base64.
std::shared_ptr<const CompiledRule> RuleOf(const std::string& value) {
  static MadeOnce<CompiledRule> rules([](const std::string& text) { return Compile(DecodeBase64Prefix(text)); });
  return rules.For(value);
}

}  // namespace

Verdict CheckLocalAddress(const std::function<std::string()>& localAddress, const config::ProxyLists&) {
  std::string whitelists =
      config::Ports().Read([](const config::PortState& state) { return state.document.Default.Whites.Whitelists; });
  // Without a whitelist every address passes, the LAN address too: the interface list (a
  // netlink round trip, a tenth of a session's cost) is asked only when there is a list.
  if (whitelists.empty()) return {true, "", "allow"};
  std::string ip = HostOf(localAddress());
  std::string lan = platform::GetInternalIp();
  if (!ip.empty() && (ip == lan || ip == "127.0.0.1" || ip == HostKey(lan))) return {true, "", "allow"};
  if (Listed(whitelists, ip)) return {true, "", "allow"};
  return {false, "", "Not on the whitelist proxy ip"};
}

Verdict CheckUrlRules(const std::string& url, const config::ProxyLists& record) {
  for (const auto& [name, rule] : record.Rules) {
    if (rule.Action != "bandwidth" || text::ToLower(rule.ActionType) != "url") continue;
    if (RuleOf(rule.Value)->Fires(url)) return {false, "502", "Not allowed to access"};
  }
  return {true, "200", "allow"};
}

Verdict CheckAddressLists(const std::string& remoteAddress, const std::string& dstHost,
                          const config::ProxyLists& record) {
  std::string clientIp = HostOf(remoteAddress);
  std::string host = HostOf(dstHost);
  std::string proxyWhitelists = config::Ports().Read(
      [](const config::PortState& state) { return state.document.Default.Whites.ProxyWhitelists; });

  Verdict v{true, "", "allow"};
  auto refuse = [&v](const char* message) {
    v.allowed = false;
    v.message = message;
  };
  if (!proxyWhitelists.empty()) {
    const bool always =
        clientIp == "127.0.0.1" || (!clientIp.empty() && clientIp == HostKey(platform::GetInternalIp()));
    if (!always && !Listed(proxyWhitelists, clientIp)) refuse("Not on the proxy whitelist proxy ip");
  }
  const auto& bw = record.BlackWhite;
  if (bw.IpEnable) {
    if (bw.IpMode == 1 && !bw.IpWhite.empty() && !Listed(bw.IpWhite, clientIp)) refuse("Not on the ip whitelist");
    if (bw.IpMode == 2 && !bw.IpBlack.empty() && Listed(bw.IpBlack, clientIp)) refuse("On the ip blacklist");
  }
  if (bw.DomainEnable) {
    if (bw.DomainMode == 1 && !bw.DomainWhite.empty() && !Listed(bw.DomainWhite, host))
      refuse("Not on the domain whitelist");
    if (bw.DomainMode == 2 && !bw.DomainBlack.empty() && Listed(bw.DomainBlack, host))
      refuse("On the domain blacklist");
  }
  // The four console lines of a check go out in one write: one per session instead of four.
  console::Print("remoteIp " + remoteAddress + "\nproxyWhite " + proxyWhitelists + "\nres " +
                 (v.allowed ? "true" : "false") + "\nmsg " + v.message + "\n");
  return v;
}

}  // namespace vostek::engine
