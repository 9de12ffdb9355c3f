// The management web service on 127.0.0.1 at the API port: the pages, the static files and the
// JSON API, with the cross-origin middleware in front of every request.
#pragma once
#include <cstdint>
#include <string>

namespace vostek::web {

// Largest request body accepted; larger ones are answered 413.
inline constexpr std::size_t kMaxRequestBody = 8 * 1024 * 1024;

// Binds 127.0.0.1:apiPort. False, with the reason, when the port cannot be bound.
bool OpenWebService(std::int64_t apiPort, std::string& error);

// Starts accepting on the bound port; requests are served on the worker pool from then on.
void ServeWebService();

}  // namespace vostek::web
