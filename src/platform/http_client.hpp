// Outgoing HTTP: the form POSTs to the vendor's services and the GET through a proxy that the
// port test and the exit-address check make. All block; call them off the worker threads.
//
// Every call names the most of the answer's body it reads (maxBodyBytes): whoever is at the
// other end (an exit node, a site, a vendor's service) may answer anything, and a body is held
// whole. Past the cap the call fails with a message that says so, without reading the rest.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vostek::platform {

// A header name in canonical form: the first letter and every letter after a hyphen in upper
// case, the others in lower case. A name with characters outside an HTTP token stays as it is.
std::string CanonicalHeaderKey(const std::string& name);

// URL-encoded form text of the fields, keys in ascending order, space written as "+".
std::string EncodeForm(const std::map<std::string, std::string>& fields);

// "64 KiB", "1 MiB", "8 MiB", "100 bytes": a cap as the failure message gives it.
std::string ByteSizeText(std::size_t bytes);

// POSTs the fields as the form body with the content type and the extra headers (canonical
// names; a later value replaces an earlier one), with 10 seconds (or the given time) for the
// whole exchange. The response body comes back whatever the status; false with the error when
// there is none or it is larger than maxBodyBytes.
bool HttpPostHeader(const std::string& url, const std::map<std::string, std::string>& fields,
                    const std::string& contentType, const std::map<std::string, std::string>& headers,
                    std::size_t maxBodyBytes, std::string& body, std::string& error, long timeoutSeconds = 10);

// POSTs the fields as multipart form data, with the time-out (10 seconds when it is not above
// 0) for the whole exchange. As HttpPostHeader otherwise.
bool HttpPostMultipart(const std::string& url, const std::map<std::string, std::string>& fields,
                       std::size_t maxBodyBytes, std::string& body, std::string& error, long timeoutSeconds);

// How the proxy of a proxied GET is spoken to.
enum class ProxyKind {
  Http,    // an HTTP proxy; the login goes as "Proxy-Authorization: Basic …"
  Socks5,  // a SOCKS5 server with a user name and password login; it resolves the site's name
};

struct ProxiedGet {
  std::string url;
  std::string proxy;  // "host:port"
  ProxyKind kind = ProxyKind::Http;
  std::string proxyUser;
  std::string proxyPassword;
  std::vector<std::pair<std::string, std::string>> headers;  // added in order; never replace
  long timeoutSeconds = 0;                                   // 0: no limit of our own
};

struct ProxiedAnswer {
  long statusCode = 0;
  std::string status;  // "200 OK"
  std::string body;
  std::int64_t headMs = 0;  // from the start to the arrival of the response head
};

// Where a proxied GET failed, for the console line the caller prints.
enum class GetFailure { None, Request, Send, ReadBody };

// GET through the proxy. For an https address through an HTTP proxy the login goes to the proxy
// in the CONNECT request only, so it never reaches the site. Redirects are followed (at most 10),
// through the same proxy. A SOCKS5 server that refuses the login or the site fails the GET (Send)
// with an error saying so. A body larger than maxBodyBytes is a ReadBody failure.
GetFailure HttpGetViaProxy(const ProxiedGet& req, std::size_t maxBodyBytes, ProxiedAnswer& answer, std::string& error);

}  // namespace vostek::platform
