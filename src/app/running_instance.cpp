#include "app/running_instance.hpp"

#include <string>

#include "core/app_name.hpp"
#include "platform/http_client.hpp"
#include "util/json.hpp"

namespace vostek::app {
namespace {

// Our own app_info answer is a few hundred bytes; another program on the port may answer
// anything.
constexpr std::size_t kAppInfoAnswerCap = 64 * 1024;

}  // namespace

bool ManagerAnswersOn(std::int64_t apiPort) {
  if (apiPort < 1 || apiPort > 65535) return false;
  std::string body, error;
  const std::string url = "http://127.0.0.1:" + std::to_string(apiPort) + "/api/app_info";
  // Our own service answers at once; another program gets a short while, not the ten seconds
  // of a vendor call.
  if (!platform::HttpPostHeader(url, {}, "application/x-www-form-urlencoded", {}, kAppInfoAnswerCap, body, error, 3))
    return false;
  auto reply = json::Parse(body);
  if (!reply || !reply->is_object()) return false;
  const auto* data = json::ObjectAt(reply->get_object(), "data");
  if (!data) return false;
  std::string app;
  json::Read(*data, "app", app);
  return app == core::kAppName;
}

}  // namespace vostek::app
