#include "inspect/forward_messages.hpp"

#include <boost/beast/http/rfc7230.hpp>
#include <utility>
#include <vector>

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
    case http::field::upgrade: return true;
    default: return false;
  }
}

// Whether a token of any Connection field (a head may hold several) is the name.
bool ConnectionNames(const http::fields& fields, beast::string_view name) {
  auto [from, to] = fields.equal_range(http::field::connection);
  for (auto it = from; it != to; ++it)
    for (auto token : http::token_list(it->value()))
      if (beast::iequals(token, name)) return true;
  return false;
}

// Fields named in a Connection header belong to that one hop as well. The length of the body is
// not the sender's to take off: without it the body could not be told from what follows.
bool NamedByConnection(const http::fields& fields, const http::fields::value_type& field) {
  return field.name() != http::field::content_length && ConnectionNames(fields, field.name_string());
}

// The body comes chunked when "chunked" is the last transfer coding.
bool Chunked(const http::fields& fields) {
  bool chunked = false;
  for (auto token : http::token_list(fields[http::field::transfer_encoding]))
    chunked = beast::iequals(token, "chunked");
  return chunked;
}

}  // namespace

bool AsksToUpgrade(const http::request_header<>& head) {
  return head.version() >= 11 && !head[http::field::upgrade].empty() && ConnectionNames(head, "upgrade");
}

bool AsksToContinue(const http::request_header<>& head) {
  return head.version() >= 11 && beast::iequals(head[http::field::expect], "100-continue");
}

bool AnswerHasBody(unsigned status, bool headRequest) {
  return !headRequest && status != 204 && status != 304 && status >= 200;
}

void ToSiteHead(http::request_header<>& head, const Origin& site, const std::string& path, bool absoluteTarget,
                const std::string& proxyAuthorization) {
  const bool chunked = Chunked(head);
  const bool upgrading = AsksToUpgrade(head);
  const std::string upgrade = upgrading ? std::string(head[http::field::upgrade]) : std::string();
  // An HTTP/1.0 client knows no interim answer: the site is not asked for one on its behalf.
  const bool continuing = AsksToContinue(head);
  std::vector<std::pair<std::string, std::string>> kept;
  for (const auto& field : head) {
    http::field f = field.name();
    if (IsHopByHop(f) || f == http::field::host || (f == http::field::expect && !continuing) ||
        NamedByConnection(head, field))
      continue;
    // The site answers without compression, so the capture holds readable bodies.
    if (f == http::field::accept_encoding) continue;
    kept.emplace_back(field.name_string(), field.value());
  }
  while (head.begin() != head.end()) head.erase(head.begin());
  head.version(11);
  head.target(absoluteTarget ? site.Url(path) : path);
  // The pass first: the proxy port looks for it in the head's first bytes.
  if (!proxyAuthorization.empty()) head.insert(http::field::proxy_authorization, proxyAuthorization);
  head.insert(http::field::host, site.Authority());
  for (auto& [name, value] : kept) head.insert(name, value);
  if (chunked) head.insert(http::field::transfer_encoding, "chunked");
  if (upgrading) {
    head.insert(http::field::connection, "Upgrade");
    head.insert(http::field::upgrade, upgrade);
  }
}

http::response_header<> ToClientHead(const http::response_header<>& site, std::optional<std::uint64_t> length,
                                     unsigned version, bool headRequest, bool& keepAlive) {
  http::response_header<> res;
  res.version(version);
  res.result(site.result_int());
  res.reason(site.reason());
  const unsigned status = site.result_int();
  const bool body = AnswerHasBody(status, headRequest);
  for (const auto& field : site) {
    http::field f = field.name();
    if (IsHopByHop(f) || NamedByConnection(site, field)) continue;
    // A HEAD answer tells the length the body would have; elsewhere the length is set below.
    if (f == http::field::content_length && !headRequest) continue;
    res.insert(field.name_string(), field.value());
  }
  if (body) {
    if (length) res.set(http::field::content_length, std::to_string(*length));
    else if (version >= 11) res.set(http::field::transfer_encoding, "chunked");
    else keepAlive = false;
  }
  if (version >= 11) {
    if (!keepAlive) res.set(http::field::connection, "close");
  } else if (keepAlive) {
    res.set(http::field::connection, "keep-alive");
  }
  return res;
}

http::response_header<> ToClientSwitchHead(const http::response_header<>& site) {
  http::response_header<> res;
  res.version(11);
  res.result(site.result_int());
  res.reason(site.reason());
  for (const auto& field : site) {
    http::field f = field.name();
    if (IsHopByHop(f) || NamedByConnection(site, field)) continue;
    res.insert(field.name_string(), field.value());
  }
  res.set(http::field::connection, "Upgrade");
  res.set(http::field::upgrade, site[http::field::upgrade]);
  return res;
}

}  // namespace vostek::inspect
