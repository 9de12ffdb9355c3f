#include "app/product_service.hpp"

#include <boost/json.hpp>
#include <filesystem>
#include <optional>

#include "core/settings.hpp"
#include "config/files.hpp"
#include "config/port_store.hpp"
#include "platform/desktop.hpp"
#include "platform/http_client.hpp"
#include "platform/console.hpp"
#include "util/json.hpp"
#include "util/fs_path.hpp"

namespace vostek::app {
namespace {

constexpr const char* kFormType = "application/x-www-form-urlencoded";
// The product service answers a short envelope; a bigger answer is no answer of that service,
// and is not held whole.
constexpr std::size_t kProductServiceAnswerCap = 8 * 1024 * 1024;

// The base address without a trailing slash; empty when the service is not configured.
std::string Base(const char* call) {
  std::string base = core::GetSettings().productServiceUrl;
  if (base.empty()) {
    console::Line(std::string("No product service is configured: ") + call + " skipped");
    return {};
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// The answer's "code" when it is a JSON object with an integer code.
bool Decode(const std::string& body, std::int64_t& code, const boost::json::object*& obj,
            std::optional<boost::json::value>& holder) {
  holder = json::Parse(body);
  if (!holder || !holder->is_object()) return false;
  obj = &holder->get_object();
  auto it = obj->find("code");
  if (it == obj->end() || !it->value().is_int64()) return false;
  code = it->value().get_int64();
  return true;
}

}  // namespace

void StatsUp() {
  std::string base = Base("activity report");
  if (base.empty()) return;
  std::string path = config::DataFilePath();
  std::error_code ec;
  const auto size = std::filesystem::file_size(PathOf(path), ec);
  if (ec) {
    // A report is not worth the ports: the line goes to standard output, which stays on.
    console::Line("activity report skipped: the data file " + path + " cannot be read");
    return;
  }
  std::string body, error;
  platform::HttpPostHeader(base + "/web/stats/active",
                           {{"code", "open_proxy_manager"}, {"param", std::to_string(size) + " bytes"}}, kFormType, {},
                           kProductServiceAnswerCap, body, error);
  std::int64_t code = -1;
  const boost::json::object* obj = nullptr;
  std::optional<boost::json::value> holder;
  bool decoded = Decode(body, code, obj, holder);
  if (!decoded || code != 0) {
    std::string msg;
    if (obj) json::Read(*obj, "msg", msg);
    console::Line("request stats " + msg);
  }
}

void VersionInit() {
  std::string base = Base("version check");
  if (base.empty()) return;
  std::string version =
      config::Ports().Read([](const config::PortState& state) { return state.document.Default.Version; });
  std::string body, error;
  if (!platform::HttpPostHeader(base + "/mp/version", {{"version", version}, {"platform", "web"}}, kFormType, {},
                                kProductServiceAnswerCap, body, error)) {
    return;
  }
  std::int64_t code = -1;
  const boost::json::object* obj = nullptr;
  std::optional<boost::json::value> holder;
  if (!Decode(body, code, obj, holder) || code != 0) return;
  std::string content, download;
  if (const auto* data = json::ObjectAt(*obj, "data")) {
    json::Read(*data, "content", content);
    json::Read(*data, "download", download);
  }
  switch (platform::ShowMessageBox(content, "Velda")) {
    case platform::BoxAnswer::Ok: {
      std::string failed = platform::OpenAddress(download);
      console::Line(failed.empty() ? "Successfully opened URL" : "Error: " + failed);
      break;
    }
    case platform::BoxAnswer::Cancel: console::Line("User Clicked Cancel Update New Version"); break;
    case platform::BoxAnswer::Other: break;
  }
}

}  // namespace vostek::app
