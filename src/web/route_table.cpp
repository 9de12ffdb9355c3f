#include <mutex>

#include "web/routes.hpp"

namespace vostek::web {
namespace {

struct Route {
  std::vector<std::string> methods;
  std::string path;
  bool prefix = false;
  api::Handler handler;
};

std::mutex routesMutex;
std::vector<Route>& Routes() {
  static std::vector<Route> routes;
  return routes;
}

void Add(std::initializer_list<const char*> methods, std::string path, bool prefix, api::Handler handler) {
  Route r;
  for (const char* m : methods) r.methods.emplace_back(m);
  r.path = std::move(path);
  r.prefix = prefix;
  r.handler = std::move(handler);
  std::lock_guard lock(routesMutex);
  Routes().push_back(std::move(r));
}

bool PathMatches(const Route& r, const std::string& path) {
  if (!r.prefix) return path == r.path;
  return path.size() > r.path.size() && path.compare(0, r.path.size(), r.path) == 0 && path[r.path.size()] == '/';
}

}  // namespace

void AddRoute(std::initializer_list<const char*> methods, std::string path, api::Handler handler) {
  Add(methods, std::move(path), false, std::move(handler));
}

void AddPrefixRoute(std::initializer_list<const char*> methods, std::string prefix, api::Handler handler) {
  Add(methods, std::move(prefix), true, std::move(handler));
}

std::optional<api::Handler> MatchRoute(const std::string& method, const std::string& path) {
  std::lock_guard lock(routesMutex);
  for (const Route& r : Routes()) {
    if (!PathMatches(r, path)) continue;
    for (const auto& m : r.methods) {
      if (m == method) return r.handler;
    }
  }
  return std::nullopt;
}

}  // namespace vostek::web
