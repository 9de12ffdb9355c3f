#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <string>
#include <thread>

#include "platform/http_client.hpp"

using namespace vostek;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

TEST(HttpClient, CanonicalHeaderKeys) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"user-agent", "User-Agent"},
      {"PROXY-AUTHORIZATION", "Proxy-Authorization"},
      {"x-forwarded-for", "X-Forwarded-For"},
      {"a--b", "A--B"},
      {"dnt", "Dnt"},
      {"", ""},
      {"bad key", "bad key"},  // not a token: left as it is
      {"x_under", "X_under"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::CanonicalHeaderKey(c.in), c.out) << c.in;
}

TEST(HttpClient, FormBodyInKeyOrder) {
  EXPECT_EQ(platform::EncodeForm({{"version", "1.0 beta"}, {"platform", "web"}}), "platform=web&version=1.0+beta");
  EXPECT_EQ(platform::EncodeForm({{"param", "2048 bytes"}, {"code", "open_proxy_manager"}}),
            "code=open_proxy_manager&param=2048+bytes");
  EXPECT_EQ(platform::EncodeForm({{"k&=", "a/b?c~é"}}), "k%26%3D=a%2Fb%3Fc~%C3%A9");
  EXPECT_EQ(platform::EncodeForm({}), "");
}

namespace {

// A local HTTP server that answers every request with `size` bytes, with or without announcing
// the length (without it the body ends at the close). It reads the request head and, for a
// POST, the body its Content-Length gives, so that the client is not cut off while it sends.
class AnsweringServer {
 public:
  AnsweringServer(std::size_t size, bool announceLength)
      : size_(size), announce_(announceLength), acceptor_(io_, {asio::ip::address_v4::loopback(), 0}, false) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { Serve(); });
  }
  ~AnsweringServer() {
    // The accept loop is woken by one more connection, after which it sees that it is to stop.
    stopping_ = true;
    tcp::socket wake(io_);
    boost::system::error_code ec;
    wake.connect({asio::ip::address_v4::loopback(), port_}, ec);
    thread_.join();
  }
  std::string Url(const char* path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void Serve() {
    for (;;) {
      tcp::socket c(io_);
      boost::system::error_code ec;
      acceptor_.accept(c, ec);
      if (ec || stopping_) return;
      std::string in;
      char buf[4096];
      std::size_t want = std::string::npos;
      while (want == std::string::npos || in.size() < want) {
        const std::size_t n = c.read_some(asio::buffer(buf), ec);
        if (ec) break;
        in.append(buf, n);
        const std::size_t end = in.find("\r\n\r\n");
        if (want == std::string::npos && end != std::string::npos) {
          std::size_t length = 0;
          const std::size_t at = in.find("Content-Length: ");
          if (at != std::string::npos && at < end) length = std::stoul(in.substr(at + 16));
          want = end + 4 + length;
        }
      }
      std::string out = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
      if (announce_) out += "Content-Length: " + std::to_string(size_) + "\r\n";
      out += "\r\n" + std::string(size_, 'a');
      asio::write(c, asio::buffer(out), ec);  // an error: the client stopped reading
    }
  }

  std::size_t size_;
  bool announce_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace

TEST(HttpClient, CapTexts) {
  EXPECT_EQ(platform::ByteSizeText(64 * 1024), "64 KiB");
  EXPECT_EQ(platform::ByteSizeText(1024 * 1024), "1 MiB");
  EXPECT_EQ(platform::ByteSizeText(8 * 1024 * 1024), "8 MiB");
  EXPECT_EQ(platform::ByteSizeText(1536), "1536 bytes");
  EXPECT_EQ(platform::ByteSizeText(1), "1 byte");
}

// Every call reads at most the cap it names: an answer of the cap's size comes back whole, one
// byte more fails the call with a message that says so, whether the answer announced its length
// or only ended at the close.
TEST(HttpClient, EveryCallStopsAtItsCap) {
  constexpr std::size_t kCap = 1024;
  const std::string tooLarge = "the answer's body is larger than 1 KiB, the most this call reads";
  enum class Call { Form, Multipart, ViaProxy };
  for (Call call : {Call::Form, Call::Multipart, Call::ViaProxy}) {
    for (bool announce : {true, false}) {
      for (std::size_t size : {std::size_t{0}, kCap, kCap + 1, 50 * kCap}) {
        AnsweringServer server(size, announce);
        std::string body, error;
        bool ok = false;
        switch (call) {
          case Call::Form:
            ok = platform::HttpPostHeader(server.Url("/form"), {{"a", "1"}}, "application/x-www-form-urlencoded", {},
                                          kCap, body, error, 10);
            break;
          case Call::Multipart:
            ok = platform::HttpPostMultipart(server.Url("/multipart"), {{"a", "1"}}, kCap, body, error, 10);
            break;
          case Call::ViaProxy: {
            // The server stands in for the proxy: a plain-HTTP GET goes to it whole.
            platform::ProxiedGet get;
            get.url = "http://site.test/get";
            get.proxy = server.Url();
            get.timeoutSeconds = 10;
            platform::ProxiedAnswer answer;
            const platform::GetFailure failure = platform::HttpGetViaProxy(get, kCap, answer, error);
            ok = failure == platform::GetFailure::None;
            if (!ok) EXPECT_EQ(failure, platform::GetFailure::ReadBody);
            else EXPECT_EQ(answer.statusCode, 200);
            body = answer.body;
            break;
          }
        }
        const std::string what = "call " + std::to_string(static_cast<int>(call)) + " size " + std::to_string(size) +
                                 (announce ? " announced" : " to the close");
        if (size <= kCap) {
          EXPECT_TRUE(ok) << what << ": " << error;
          EXPECT_EQ(body, std::string(size, 'a')) << what;
        } else {
          EXPECT_FALSE(ok) << what;
          EXPECT_NE(error.find(tooLarge), std::string::npos) << what << ": " << error;
          EXPECT_TRUE(body.empty()) << what;
        }
      }
    }
  }
}
