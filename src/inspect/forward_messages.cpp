#include "inspect/forward_messages.hpp"

#include <boost/beast/http/rfc7230.hpp>

#include "inspect/upstream.hpp"

namespace vostek::inspect {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

bool IsHopByHop(http::field f) {
  switch (f) {
    case http::field::connection:
    case http::field::proxy_connection:
    case http::field::keep_alive:
    case http::field::proxy_authenticate:
    case http::field::proxy_authorization:
    case http::field::te:
    case http::field::trailer:
    case http::field::transfer_encoding:
    case http::field::upgrade:
      return true;
    default:
      return false;
  }
}

// Fields named in a Connection header belong to that one hop as well.
bool NamedByConnection(const http::fields& fields, beast::string_view name) {
  for (auto token : http::token_list(fields[http::field::connection]))
    if (beast::iequals(token, name)) return true;
  return false;
}

}  // namespace

http::request<http::string_body> OutgoingRequest(http::request<http::string_body>& req, const Origin& site,
                                                 const std::string& path) {
  http::request<http::string_body> out;
  if (req.method() == http::verb::unknown) out.method_string(req.method_string());
  else out.method(req.method());
  out.version(11);
  out.target(path);
  for (const auto& field : req) {
    http::field f = field.name();
    if (IsHopByHop(f) || f == http::field::host || f == http::field::expect || f == http::field::content_length ||
        NamedByConnection(req, field.name_string()))
      continue;
    // The site answers without compression, so the capture holds readable bodies.
    if (f == http::field::accept_encoding) continue;
    out.insert(field.name_string(), field.value());
  }
  out.set(http::field::host, site.Authority());
  out.body() = std::move(req.body());
  if (!out.body().empty() || req.has_content_length() || req.chunked()) out.prepare_payload();
  return out;
}

http::response<http::string_body> ClientResponse(const UpstreamResponse& up, unsigned version, bool headRequest,
                                                  bool keepAlive, std::string body) {
  http::response<http::string_body> res;
  res.version(version);
  res.result(up.head.result_int());
  res.reason(up.head.reason());
  for (const auto& field : up.head) {
    http::field f = field.name();
    if (IsHopByHop(f) || NamedByConnection(up.head, field.name_string())) continue;
    if (f == http::field::content_length && !headRequest) continue;
    res.insert(field.name_string(), field.value());
  }
  unsigned status = up.head.result_int();
  bool bodyless = headRequest || status == 204 || status == 304 || status < 200;
  res.body() = std::move(body);
  if (!bodyless) res.prepare_payload();
  res.keep_alive(keepAlive);
  return res;
}

}  // namespace vostek::inspect
