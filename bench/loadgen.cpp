// A small load generator for the benchmark harness (bench/run.sh): many short SOCKS5 or
// HTTP-proxy connections, a fixed number in flight, each carrying one small request.
// Plain blocking sockets on one thread per connection in flight, so that its own cost per
// connection stays far below that of the proxies it drives. It talks only to the address it is given.
//
//   loadgen socks-rate  --proxy 127.0.0.1:P [--user U --pass W] --target 127.0.0.1:T --path /small
//                       [--conc 16] [--seconds 4] [--max 200000]
//   loadgen http-rate   --proxy 127.0.0.1:P --target 127.0.0.1:T --path /small [...]
//   loadgen https-rate  --proxy 127.0.0.1:P --target 127.0.0.1:T --path /small [--host NAME]
//                       [--keepalive 1] [...]   (CONNECT, then TLS through the proxy; the
//                       certificate is not checked: the figure is the proxy's cost, not trust)
//
// Prints one JSON object: {"ok":N,"failed":N,"seconds":S,"rate":N/S,"first_error":"..."}.
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Endpoint {
  std::string host;
  int port = 0;
};

struct Options {
  std::string mode;
  Endpoint proxy, target;
  std::string user, pass, path = "/", host;
  bool keepalive = false;
  int conc = 16;
  double seconds = 4;
  long max = 200000;
};

bool ParseEndpoint(const std::string& text, Endpoint& out) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  out.host = text.substr(0, colon);
  out.port = std::atoi(text.c_str() + colon + 1);
  return out.port > 0 && out.port < 65536;
}

// One connection; closed on every way out.
class Conn {
 public:
  ~Conn() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Open(const Endpoint& ep, std::string& err) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return Fail("socket", err);
    timeval tv{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int one = 1;  // as curl and browsers do
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(ep.port));
    if (inet_pton(AF_INET, ep.host.c_str(), &sa.sin_addr) != 1) {
      err = "bad address " + ep.host;
      return false;
    }
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return Fail("connect", err);
    return true;
  }
  bool Send(const std::string& data, std::string& err) {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return Fail("send", err);
      done += static_cast<size_t>(n);
    }
    return true;
  }
  bool ReadExact(unsigned char* buf, size_t len, std::string& err) {
    size_t done = 0;
    while (done < len) {
      ssize_t n = ::recv(fd_, buf + done, len - done, 0);
      if (n == 0) {
        err = "closed early";
        return false;
      }
      if (n < 0) return Fail("recv", err);
      done += static_cast<size_t>(n);
    }
    return true;
  }
  int fd() const { return fd_; }
  // Reads until the peer closes; returns what came.
  bool ReadToEnd(std::string& out, std::string& err) {
    char buf[16384];
    for (;;) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n == 0) return true;
      if (n < 0) return Fail("recv", err);
      out.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  bool Fail(const char* what, std::string& err) {
    err = std::string(what) + ": " + std::strerror(errno);
    return false;
  }
  int fd_ = -1;
};

std::string HttpRequest(const Options& o, bool absoluteForm) {
  std::string hostPort = o.target.host + ":" + std::to_string(o.target.port);
  std::string target = absoluteForm ? "http://" + hostPort + o.path : o.path;
  return "GET " + target + " HTTP/1.1\r\nHost: " + hostPort +
         "\r\nUser-Agent: loadgen\r\nAccept: */*\r\nConnection: close\r\n\r\n";
}

bool SocksHandshake(Conn& c, const Options& o, std::string& err) {
  bool auth = !o.user.empty();
  if (!c.Send(auth ? std::string("\x05\x01\x02", 3) : std::string("\x05\x01\x00", 3), err)) return false;
  unsigned char rep[10];
  if (!c.ReadExact(rep, 2, err)) return false;
  if (rep[0] != 5 || rep[1] == 0xff) {
    err = "greeting refused";
    return false;
  }
  if (rep[1] == 2) {
    std::string a = "\x01";
    a += static_cast<char>(o.user.size());
    a += o.user;
    a += static_cast<char>(o.pass.size());
    a += o.pass;
    if (!c.Send(a, err) || !c.ReadExact(rep, 2, err)) return false;
    if (rep[1] != 0) {
      err = "login refused";
      return false;
    }
  }
  in_addr ip{};
  inet_pton(AF_INET, o.target.host.c_str(), &ip);
  std::string req("\x05\x01\x00\x01", 4);
  req.append(reinterpret_cast<const char*>(&ip), 4);
  req += static_cast<char>((o.target.port >> 8) & 0xff);
  req += static_cast<char>(o.target.port & 0xff);
  if (!c.Send(req, err) || !c.ReadExact(rep, 10, err)) return false;
  if (rep[1] != 0) {
    err = "connect refused, code " + std::to_string(rep[1]);
    return false;
  }
  return true;
}

bool OneRequest(const Options& o, std::string& err) {
  Conn c;
  if (!c.Open(o.proxy, err)) return false;
  bool socks = o.mode == "socks-rate";
  if (socks && !SocksHandshake(c, o, err)) return false;
  if (!c.Send(HttpRequest(o, !socks), err)) return false;
  std::string reply;
  if (!c.ReadToEnd(reply, err)) return false;
  if (reply.compare(0, 12, "HTTP/1.1 200") != 0 && reply.compare(0, 12, "HTTP/1.0 200") != 0) {
    err = "unexpected reply: " + reply.substr(0, 60);
    return false;
  }
  return true;
}

// HTTPS through an HTTP proxy: CONNECT, TLS, then requests on that connection, one at a time.
struct TlsSession {
  SSL* ssl = nullptr;
  ~TlsSession() {
    if (ssl) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
  }
};

SSL_CTX* ClientContext() {
  static SSL_CTX* ctx = [] {
    SSL_CTX* c = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(c, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_session_cache_mode(c, SSL_SESS_CACHE_OFF);  // every new connection a full handshake
    return c;
  }();
  return ctx;
}

bool ReadHttpConnectAnswer(Conn& c, std::string& err) {
  std::string head;
  unsigned char ch;
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (!c.ReadExact(&ch, 1, err)) return false;
    head += static_cast<char>(ch);
    if (head.size() > 8192) break;
  }
  if (head.compare(0, 12, "HTTP/1.1 200") != 0 && head.compare(0, 12, "HTTP/1.0 200") != 0) {
    err = "CONNECT answered: " + head.substr(0, 40);
    return false;
  }
  return true;
}

// One response with a Content-Length body; false on anything else.
// With `idleClosed` set on return, the peer ended the connection cleanly before sending
// anything of the response (a keep-alive connection the proxy chose not to keep).
bool ReadTlsResponse(SSL* ssl, bool& serverCloses, bool& idleClosed, std::string& err) {
  idleClosed = false;
  std::string data;
  char buf[16384];
  size_t headEnd = std::string::npos;
  long long length = -1;
  for (;;) {
    if (headEnd != std::string::npos && length >= 0 && data.size() >= headEnd + 4 + length) break;
    int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) {
      idleClosed = data.empty();
      err = "TLS read ended before the response did";
      return false;
    }
    data.append(buf, static_cast<size_t>(n));
    if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
      std::string head = data.substr(0, headEnd);
      for (auto& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      auto cl = head.find("\r\ncontent-length:");
      if (cl == std::string::npos) {
        err = "response without Content-Length";
        return false;
      }
      length = std::atoll(head.c_str() + cl + 17);
      serverCloses = head.find("\r\nconnection: close") != std::string::npos;
      if (head.compare(0, 12, "http/1.1 200") != 0 && head.compare(0, 12, "http/1.0 200") != 0) {
        err = "unexpected reply: " + data.substr(0, 40);
        return false;
      }
    }
  }
  return true;
}

// Runs requests on one tunnelled TLS connection until the deadline (keep-alive) or once.
bool HttpsConnection(const Options& o, std::atomic<long>& ok, std::atomic<long>& started,
                     std::chrono::steady_clock::time_point deadline, std::string& err) {
  Conn c;
  if (!c.Open(o.proxy, err)) return false;
  std::string hostPort = (o.host.empty() ? o.target.host : o.host) + ":" + std::to_string(o.target.port);
  if (!c.Send("CONNECT " + hostPort + " HTTP/1.1\r\nHost: " + hostPort + "\r\n\r\n", err)) return false;
  if (!ReadHttpConnectAnswer(c, err)) return false;
  TlsSession t;
  t.ssl = SSL_new(ClientContext());
  SSL_set_fd(t.ssl, c.fd());
  SSL_set_tlsext_host_name(t.ssl, (o.host.empty() ? o.target.host : o.host).c_str());
  if (SSL_connect(t.ssl) != 1) {
    err = "TLS handshake failed";
    return false;
  }
  std::string req = "GET " + o.path + " HTTP/1.1\r\nHost: " + hostPort + "\r\nUser-Agent: loadgen\r\n" +
                    (o.keepalive ? "" : "Connection: close\r\n") + "\r\n";
  for (bool first = true;; first = false) {
    if (SSL_write(t.ssl, req.data(), static_cast<int>(req.size())) <= 0) {
      err = "TLS write failed";
      return !first;  // a kept connection the proxy has closed meanwhile: open a new one
    }
    bool closes = false, idleClosed = false;
    if (!ReadTlsResponse(t.ssl, closes, idleClosed, err)) return !first && idleClosed;
    ok.fetch_add(1);
    if (!o.keepalive || closes) return true;
    if (std::chrono::steady_clock::now() >= deadline || started.fetch_add(1) >= o.max) return true;
  }
}

int Usage() {
  std::fputs(
      "usage: loadgen socks-rate|http-rate|https-rate --proxy H:P [--user U --pass W] --target H:P "
      "--path /x [--host NAME] [--keepalive 1] [--conc N] [--seconds S] [--max N]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::signal(SIGPIPE, SIG_IGN);  // TLS writes go through write(); a closed peer is an error, not an exit
  Options o;
  o.mode = argv[1];
  if (o.mode != "socks-rate" && o.mode != "http-rate" && o.mode != "https-rate") return Usage();
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--proxy" && !ParseEndpoint(v, o.proxy)) return Usage();
    if (k == "--target" && !ParseEndpoint(v, o.target)) return Usage();
    if (k == "--user") o.user = v;
    if (k == "--pass") o.pass = v;
    if (k == "--path") o.path = v;
    if (k == "--conc") o.conc = std::max(1, std::atoi(v.c_str()));
    if (k == "--seconds") o.seconds = std::atof(v.c_str());
    if (k == "--max") o.max = std::atol(v.c_str());
    if (k == "--host") o.host = v;
    if (k == "--keepalive") o.keepalive = v == "1";
  }
  if (o.proxy.port == 0 || o.target.port == 0) return Usage();

  std::atomic<long> started{0}, ok{0}, failed{0};
  std::mutex errMutex;
  std::string firstError;
  auto t0 = std::chrono::steady_clock::now();
  auto deadline =
      t0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(o.seconds));
  std::vector<std::thread> workers;
  for (int w = 0; w < o.conc; ++w) {
    workers.emplace_back([&] {
      while (std::chrono::steady_clock::now() < deadline && started.fetch_add(1) < o.max) {
        std::string err;
        bool done = o.mode == "https-rate" ? HttpsConnection(o, ok, started, deadline, err) : OneRequest(o, err);
        if (done) {
          if (o.mode != "https-rate") ok.fetch_add(1);
        } else {
          failed.fetch_add(1);
          std::lock_guard<std::mutex> lock(errMutex);
          if (firstError.empty()) firstError = err;
        }
      }
    });
  }
  for (auto& t : workers) t.join();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::string e;
  for (char ch : firstError) e += (ch == '"' || ch == '\\') ? '\'' : (ch < 0x20 ? ' ' : ch);
  std::printf("{\"ok\":%ld,\"failed\":%ld,\"seconds\":%.4f,\"rate\":%.1f,\"first_error\":\"%s\"}\n", ok.load(),
              failed.load(), secs, ok.load() / secs, e.c_str());
  return 0;
}
