// The route table of the management web service: which handler answers which method and path.
// Routes are kept in the order they are registered; the first that matches answers.
#pragma once
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "api/http_types.hpp"

namespace vostek::web {

// A route for an exact path, answering the given methods ("GET", "POST", "HEAD", …).
void AddRoute(std::initializer_list<const char*> methods, std::string path, api::Handler handler);
// A route for every path below a prefix ("/static" answers "/static/…").
void AddPrefixRoute(std::initializer_list<const char*> methods, std::string prefix, api::Handler handler);

// The handler for a method and a (decoded) path; nullopt when no route matches.
std::optional<api::Handler> MatchRoute(const std::string& method, const std::string& path);

// The API routes (start-up step "register the API routes").
void RegisterApiRoutes();
// The static files and the page routes, registered after the browser was asked to open the
// interface.
void RegisterPageRoutes();

}  // namespace vostek::web
