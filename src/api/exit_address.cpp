#include "api/exit_address.hpp"

#include <algorithm>
#include <atomic>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <cctype>
#include <chrono>
#include <thread>

#include "api/ip_info_answer.hpp"
#include "config/port_store.hpp"
#include "core/settings.hpp"
#include "core/user_settings.hpp"
#include "platform/http_client.hpp"
#include "util/text.hpp"

namespace vostek::api {
namespace {

// Without a limit of the user's own, a check that hears nothing ends after this long, so that the
// other ports' checks are not held up for ever.
constexpr long kDefaultTimeoutSeconds = 30;
// The IP-information answer is a line of text or a small JSON object, and it comes through the
// exit node, which may answer anything: a bigger answer fails the check instead of being held.
constexpr std::size_t kIpInfoAnswerCap = 64 * 1024;

struct Checked {
  std::int64_t port = 0;
  ExitInfo info;
  std::int64_t ms = 0;
  std::string error;
};

// The port writes the reason of a refusal after this in its answer's body.
constexpr std::string_view kPortRefusal = "errorMsg: ";

// Why the check got no address: the port's own refusal (the upstream refused the login, the port
// is closed, …) leads, whole, as the cause; otherwise the page itself answered something else.
std::string NotAnswered(const platform::ProxiedAnswer& answer) {
  if (answer.body.starts_with(kPortRefusal)) {
    std::string cause(text::Trim(std::string_view(answer.body).substr(kPortRefusal.size())));
    if (!cause.empty()) cause[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(cause[0])));
    return cause + " (the port answered " + answer.status + ")";
  }
  std::string error = "The IP-information page answered " + answer.status;
  if (std::string s = ShortAnswer(answer.body, 120); !s.empty()) error += ": " + s;
  return error;
}

Checked CheckOne(std::int64_t port, const std::string& url, long timeoutSeconds) {
  Checked c;
  c.port = port;
  auto record = config::Ports().Find(port);
  if (!record) {
    c.error = "No such port";
    return c;
  }
  if (!config::Ports().UpstreamOf(port)) {
    c.error = "The port is closed: open it to check its exit address";
    return c;
  }
  platform::ProxiedGet get;
  get.url = url;
  // Through the port itself, as its clients go: its login, its session and its lists apply.
  get.proxy = "127.0.0.1:" + std::to_string(port);
  get.timeoutSeconds = timeoutSeconds;
  platform::ProxiedAnswer answer;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  platform::GetFailure failure = platform::HttpGetViaProxy(get, kIpInfoAnswerCap, answer, error);
  c.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (failure != platform::GetFailure::None) {
    c.error = error;
    return c;
  }
  if (answer.statusCode != 200) {
    c.error = NotAnswered(answer);
    return c;
  }
  if (!ReadIpInfoAnswer(answer.body, c.info, error)) c.error = error;
  return c;
}

}  // namespace

bool ReadPortList(const std::string& text, std::vector<std::int64_t>& ports) {
  ports.clear();
  std::string normal = text;
  std::replace_if(
      normal.begin(), normal.end(),
      [](char ch) { return ch == ',' || ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == ';'; }, ',');
  for (const auto& part : text::Split(normal, ",")) {
    if (part.empty()) continue;
    std::int64_t port = 0;
    if (!text::ParseInt(part, port) || port <= 0 || port > 65535) return false;
    if (std::find(ports.begin(), ports.end(), port) == ports.end()) ports.push_back(port);
  }
  return true;
}

Response ExitAddress(const Request& req) {
  const std::string url = core::IpInfoHttpUrl();
  if (url.empty()) {
    return JsonReturn(-1,
                      "No IP-information address is set: set ip_info_url (an address that answers with the "
                      "caller's IP address) in config/settings.json or in your own settings file " +
                          core::UserSettingsPath() + ", then start the manager again");
  }
  std::vector<std::int64_t> ports;
  const std::string list = req.HasForm("ports") ? req.Form("ports") : req.Form("port");
  if (!ReadPortList(list, ports) || ports.empty())
    return JsonReturn(-1, "ports must name one or more port numbers, separated by commas");

  const std::int64_t setting = core::GetSettings().portTestTimeoutSeconds;
  const long timeout = setting > 0 ? static_cast<long>(setting) : kDefaultTimeoutSeconds;
  std::vector<Checked> results(ports.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < ports.size();) results[i] = CheckOne(ports[i], url, timeout);
  };
  std::vector<std::thread> workers;
  const std::size_t count = std::min(kExitChecksInFlight, ports.size());
  for (std::size_t i = 1; i < count; ++i) workers.emplace_back(work);
  work();
  for (auto& w : workers) w.join();

  boost::json::array out;
  for (const auto& c : results) {
    boost::json::object o;
    o["port"] = c.port;
    o["ip"] = c.info.ip;
    o["country"] = c.info.country;
    o["city"] = c.info.city;
    o["time"] = c.ms;
    o["error"] = c.error;
    out.emplace_back(std::move(o));
  }
  return JsonReturn(0, "OK", std::move(out));
}

}  // namespace vostek::api
