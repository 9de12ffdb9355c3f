#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "platform/http_client.hpp"
#include "platform/tls_roots.hpp"
#include "util/origin.hpp"
#include "util/text.hpp"

namespace vostek::platform {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Easy {
  CURL* h = nullptr;
  curl_slist* headers = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};
  Easy() {
    GlobalInit();
    h = curl_easy_init();
    if (h) curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    if (h && CurlNeedsNativeRoots()) curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  }
  ~Easy() {
    if (h) curl_easy_cleanup(h);
    if (headers) curl_slist_free_all(headers);
  }
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;

  std::string Error(CURLcode rc) const { return errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc)); }
};

// The body reader every call shares: it keeps at most `cap` bytes and stops the transfer at
// the first byte past them.
struct CappedBody {
  explicit CappedBody(std::size_t limit) : cap(limit) {}
  std::size_t cap;
  std::string bytes;
  bool over = false;
};

size_t AppendBody(char* data, size_t size, size_t n, void* user) {
  auto* body = static_cast<CappedBody*>(user);
  const size_t len = size * n;
  if (len > body->cap - body->bytes.size()) {
    body->over = true;
    return 0;  // less than was given: curl ends the transfer with a write error
  }
  body->bytes.append(data, len);
  return len;
}

// Reads the body into `body`; an answer that announces a larger length is refused before its
// body is read.
void ReadBodyInto(CURL* h, CappedBody& body) {
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(body.cap));
}

// Why a transfer failed; past the cap, that the answer was too large.
std::string TransferError(const Easy& e, CURLcode rc, const CappedBody& body) {
  if (body.over || rc == CURLE_FILESIZE_EXCEEDED)
    return "the answer's body is larger than " + ByteSizeText(body.cap) + ", the most this call reads";
  return e.Error(rc);
}

// Performs a POST set up on `e` and hands over the body it read.
bool Post(Easy& e, const std::string& url, CappedBody& received, std::string& body, std::string& error) {
  // A proxy named in the environment is elsewhere and cannot reach this machine's own loopback
  // services (our own running instance, a local service): those are asked directly.
  if (util::IsLoopbackOrigin(url)) curl_easy_setopt(e.h, CURLOPT_NOPROXY, "*");
  CURLcode rc = curl_easy_perform(e.h);
  if (rc != CURLE_OK) {
    error = "Post \"" + url + "\": " + TransferError(e, rc, received);
    return false;
  }
  body = std::move(received.bytes);
  return true;
}

bool IsTokenChar(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool SafeHeaderText(const std::string& s) {
  for (char c : s) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

// What a SOCKS5 server's refusal means to the user, in words that say what to change.
std::string Socks5Refusal(CURLproxycode code, const std::string& server) {
  const std::string who = "the upstream SOCKS5 server " + server;
  switch (code) {
    case CURLPX_USER_REJECTED: return who + " refused the user name and password";
    case CURLPX_NO_AUTH: return who + " accepts none of the login methods offered (user name and password)";
    case CURLPX_LONG_USER: return "the user name is longer than the 255 bytes a SOCKS5 login allows";
    case CURLPX_LONG_PASSWD: return "the password is longer than the 255 bytes a SOCKS5 login allows";
    case CURLPX_LONG_HOSTNAME: return "the site's name is longer than the 255 bytes SOCKS5 allows";
    case CURLPX_BAD_VERSION: return who + " does not answer as a SOCKS5 server";
    case CURLPX_CLOSED: return who + " closed the connection";
    case CURLPX_REPLY_CONNECTION_REFUSED: return who + " could not reach the site: connection refused";
    case CURLPX_REPLY_HOST_UNREACHABLE: return who + " could not reach the site: host unreachable";
    case CURLPX_REPLY_NETWORK_UNREACHABLE: return who + " could not reach the site: network unreachable";
    case CURLPX_REPLY_TTL_EXPIRED: return who + " could not reach the site: it did not answer in time";
    case CURLPX_REPLY_NOT_ALLOWED: return who + " does not allow a connection to the site";
    case CURLPX_REPLY_GENERAL_SERVER_FAILURE: return who + " failed to connect to the site";
    default: return who + " refused the request";
  }
}

// Collects the status line of the last response head (after redirects and the proxy's answer
// to CONNECT) and notes when a head ended.
struct HeadWatch {
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point headEnd;
  std::string statusLine;
  bool sawHead = false;
};

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* w = static_cast<HeadWatch*>(user);
  std::string_view line(data, size * n);
  if (text::StartsWith(line, "HTTP/")) {
    w->statusLine = std::string(text::Trim(line));
  } else if (line == "\r\n" || line == "\n") {
    w->headEnd = std::chrono::steady_clock::now();
    w->sawHead = true;
  }
  return size * n;
}

}  // namespace

std::string ByteSizeText(std::size_t bytes) {
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string CanonicalHeaderKey(const std::string& name) {
  for (char c : name) {
    if (!IsTokenChar(c)) return name;
  }
  std::string out = name;
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    else if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    upper = c == '-';
  }
  return out;
}

std::string EncodeForm(const std::map<std::string, std::string>& fields) {
  auto escape = [](const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
    return out;
  };
  std::string body;
  for (const auto& [k, v] : fields) {
    if (!body.empty()) body += '&';
    body += escape(k) + "=" + escape(v);
  }
  return body;
}

bool HttpPostHeader(const std::string& url, const std::map<std::string, std::string>& fields,
                    const std::string& contentType, const std::map<std::string, std::string>& headers,
                    std::size_t maxBodyBytes, std::string& body, std::string& error, long timeoutSeconds) {
  Easy e;
  if (!e.h) {
    error = "cannot make an HTTP client";
    return false;
  }
  std::map<std::string, std::string> merged;
  merged["Content-Type"] = contentType;
  for (const auto& [k, v] : headers) merged[CanonicalHeaderKey(k)] = v;
  for (const auto& [k, v] : merged) {
    if (!SafeHeaderText(k) || !SafeHeaderText(v)) {
      error = "net/http: invalid header field for \"" + k + "\"";
      return false;
    }
    e.headers = curl_slist_append(e.headers, (k + ": " + v).c_str());
  }
  std::string form = EncodeForm(fields);
  CappedBody received(maxBodyBytes);
  curl_easy_setopt(e.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e.h, CURLOPT_POST, 1L);
  curl_easy_setopt(e.h, CURLOPT_POSTFIELDS, form.c_str());
  curl_easy_setopt(e.h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
  curl_easy_setopt(e.h, CURLOPT_HTTPHEADER, e.headers);
  curl_easy_setopt(e.h, CURLOPT_TIMEOUT, timeoutSeconds);
  curl_easy_setopt(e.h, CURLOPT_NOSIGNAL, 1L);
  ReadBodyInto(e.h, received);
  curl_easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, "http,https");
  return Post(e, url, received, body, error);
}

bool HttpPostMultipart(const std::string& url, const std::map<std::string, std::string>& fields,
                       std::size_t maxBodyBytes, std::string& body, std::string& error, long timeoutSeconds) {
  Easy e;
  if (!e.h) {
    error = "cannot make an HTTP client";
    return false;
  }
  std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mime(curl_mime_init(e.h), curl_mime_free);
  for (const auto& [name, value] : fields) {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_name(part, name.c_str());
    curl_mime_data(part, value.data(), value.size());
  }
  CappedBody received(maxBodyBytes);
  curl_easy_setopt(e.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e.h, CURLOPT_MIMEPOST, mime.get());
  curl_easy_setopt(e.h, CURLOPT_TIMEOUT, timeoutSeconds > 0 ? timeoutSeconds : 10L);
  curl_easy_setopt(e.h, CURLOPT_NOSIGNAL, 1L);
  ReadBodyInto(e.h, received);
  curl_easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, "http,https");
  return Post(e, url, received, body, error);
}

GetFailure HttpGetViaProxy(const ProxiedGet& req, std::size_t maxBodyBytes, ProxiedAnswer& answer, std::string& error) {
  Easy e;
  if (!e.h) {
    error = "cannot make an HTTP client";
    return GetFailure::Request;
  }
  CURLU* u = curl_url();
  CURLUcode uc = curl_url_set(u, CURLUPART_URL, req.url.c_str(), 0);
  curl_url_cleanup(u);
  if (uc != CURLUE_OK) {
    error = "parse \"" + req.url + "\": " + curl_url_strerror(uc);
    return GetFailure::Request;
  }
  for (const auto& [k, v] : req.headers) {
    std::string name = CanonicalHeaderKey(k);
    if (name.empty() || !SafeHeaderText(name) || !SafeHeaderText(v) || name.find(':') != std::string::npos) {
      error = "Get \"" + req.url + "\": net/http: invalid header field for \"" + name + "\"";
      return GetFailure::Send;
    }
    // "Name;" is how curl is told to send a header whose value is empty.
    e.headers = curl_slist_append(e.headers, v.empty() ? (name + ";").c_str() : (name + ": " + v).c_str());
  }
  HeadWatch watch;
  CappedBody body(maxBodyBytes);
  curl_easy_setopt(e.h, CURLOPT_URL, req.url.c_str());
  const bool socks5 = req.kind == ProxyKind::Socks5;
  curl_easy_setopt(e.h, CURLOPT_PROXY, req.proxy.c_str());
  curl_easy_setopt(e.h, CURLOPT_PROXYTYPE, static_cast<long>(socks5 ? CURLPROXY_SOCKS5_HOSTNAME : CURLPROXY_HTTP));
  curl_easy_setopt(e.h, CURLOPT_PROXYUSERNAME, req.proxyUser.c_str());
  curl_easy_setopt(e.h, CURLOPT_PROXYPASSWORD, req.proxyPassword.c_str());
  if (!socks5) curl_easy_setopt(e.h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  // The extra headers go to the site; the proxy sees them too on a plain-HTTP request.
  curl_easy_setopt(e.h, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  curl_easy_setopt(e.h, CURLOPT_HTTPHEADER, e.headers);
  curl_easy_setopt(e.h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e.h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e.h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e.h, CURLOPT_NOSIGNAL, 1L);
  if (req.timeoutSeconds > 0) curl_easy_setopt(e.h, CURLOPT_TIMEOUT, req.timeoutSeconds);
  curl_easy_setopt(e.h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e.h, CURLOPT_HEADERDATA, &watch);
  ReadBodyInto(e.h, body);
  watch.start = std::chrono::steady_clock::now();
  CURLcode rc = curl_easy_perform(e.h);
  long code = 0;
  curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &code);
  long connectCode = 0;
  curl_easy_getinfo(e.h, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  if (rc != CURLE_OK && connectCode >= 300) {
    // The proxy refused the tunnel (for example 407 for a wrong login): that is its answer.
    answer.statusCode = connectCode;
    size_t sp = watch.statusLine.find(' ');
    answer.status = sp == std::string::npos ? std::to_string(connectCode) : watch.statusLine.substr(sp + 1);
    answer.headMs = std::chrono::duration_cast<std::chrono::milliseconds>(watch.headEnd - watch.start).count();
    return GetFailure::None;
  }
  if (rc != CURLE_OK && socks5) {
    long refusal = CURLPX_OK;
    curl_easy_getinfo(e.h, CURLINFO_PROXY_ERROR, &refusal);
    if (refusal != CURLPX_OK) {
      error = Socks5Refusal(static_cast<CURLproxycode>(refusal), req.proxy) + " (" + e.Error(rc) + ")";
      return GetFailure::Send;
    }
    if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_PROXY) {
      error = "cannot connect to the upstream SOCKS5 server " + req.proxy + " (" + e.Error(rc) + ")";
      return GetFailure::Send;
    }
  }
  if (rc != CURLE_OK) {
    error = "Get \"" + req.url + "\": " + TransferError(e, rc, body);
    if (body.over || rc == CURLE_FILESIZE_EXCEEDED) return GetFailure::ReadBody;
    // A head arrived from the site itself: the body broke off.
    return watch.sawHead && code > 0 && rc != CURLE_TOO_MANY_REDIRECTS ? GetFailure::ReadBody : GetFailure::Send;
  }
  answer.statusCode = code;
  // "HTTP/1.1 200 OK" -> "200 OK"
  size_t sp = watch.statusLine.find(' ');
  answer.status = sp == std::string::npos ? std::to_string(code) : watch.statusLine.substr(sp + 1);
  answer.body = std::move(body.bytes);
  answer.headMs = std::chrono::duration_cast<std::chrono::milliseconds>(watch.headEnd - watch.start).count();
  return GetFailure::None;
}

}  // namespace vostek::platform
