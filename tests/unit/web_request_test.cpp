#include <gtest/gtest.h>

#include "util/form_reader.hpp"
#include "web/routes.hpp"
#include "web/static_files.hpp"
#include "web/web_guard.hpp"

using namespace vostek;

TEST(FormReader, PercentDecode) {
  struct Case {
    const char* in;
    bool plus;
    std::optional<std::string> out;
  } cases[] = {
      {"a%20b+c", true, "a b c"},   {"a%20b+c", false, "a b+c"},         {"%41%6a", true, "Aj"},
      {"%", true, std::nullopt},    {"%4", true, std::nullopt},          {"%zz", true, std::nullopt},
      {"100%", true, std::nullopt}, {"%e4%b8%ad", true, "\xe4\xb8\xad"}, {"", true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(form::PercentDecode(c.in, c.plus), c.out) << c.in;
}

TEST(FormReader, UrlEncodedFirstValueWinsAndBadPairsAreSkipped) {
  form::FieldMap f;
  form::ParseUrlEncoded("a=1&b=x+y&a=2&bad=%zz&c&semi;x=1&=empty&d=%26%3D&%3b&&esc%3Bx=2", f);
  EXPECT_EQ(f.at("a"), "1");
  EXPECT_EQ(f.at("b"), "x y");
  EXPECT_EQ(f.count("bad"), 0u);
  EXPECT_EQ(f.at("c"), "");
  EXPECT_EQ(f.count("semi;x"), 0u);
  // Only a ";" as sent marks a bad pair; an escaped one is a character of the name.
  EXPECT_EQ(f.at(";"), "");
  EXPECT_EQ(f.at("esc;x"), "2");
  EXPECT_EQ(f.at(""), "empty");
  EXPECT_EQ(f.at("d"), "&=");
}

TEST(FormReader, MultipartFieldsFilesAndFaults) {
  const std::string b = "XyZ";
  std::string body =
      "preamble\r\n--XyZ\r\n"
      "Content-Disposition: form-data; name=\"port\"\r\n\r\n10001\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\nContent-Type: text/plain\r\n\r\nline1\r\nline2\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"up\"; filename=\"a.txt\"\r\n\r\nfile bytes\r\n"
      "--XyZ\r\ncontent-disposition: FORM-DATA; NAME=port\r\n\r\nsecond\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"semi;colon\"\r\n\r\nv\r\n"
      "--XyZ--\r\n";
  form::FieldMap f;
  EXPECT_TRUE(form::ParseMultipart(body, b, f));
  EXPECT_EQ(f.at("port"), "10001");
  EXPECT_EQ(f.at("note"), "line1\r\nline2");
  EXPECT_EQ(f.count("up"), 0u);  // files are not form fields
  EXPECT_EQ(f.at("semi;colon"), "v");

  struct Fault {
    const char* body;
  } faults[] = {{"--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nno end"},
                {"no delimiter at all"},
                {"--XyZ\r\nheaders without end"}};
  for (const auto& c : faults) {
    form::FieldMap g;
    EXPECT_FALSE(form::ParseMultipart(c.body, b, g)) << c.body;
    EXPECT_TRUE(g.empty());
  }
}

TEST(FormReader, BodyByContentType) {
  struct Case {
    const char* type;
    const char* body;
    const char* value;  // of field "k", nullptr when absent
  } cases[] = {
      {"application/x-www-form-urlencoded", "k=v", "v"},
      {"Application/X-WWW-Form-Urlencoded; charset=UTF-8", "k=v", "v"},
      {"multipart/form-data; boundary=\"q b\"", "--q b\r\nContent-Disposition: form-data; name=k\r\n\r\nv\r\n--q b--",
       "v"},
      {"multipart/form-data", "--x\r\nContent-Disposition: form-data; name=k\r\n\r\nv\r\n--x--", nullptr},
      {"text/plain", "k=v", nullptr},
      {"", "k=v", nullptr},
      {"application/json", "{\"k\":\"v\"}", nullptr},
  };
  for (const auto& c : cases) {
    form::FieldMap f;
    form::ParseFormBody(c.type, c.body, f);
    if (c.value) {
      ASSERT_EQ(f.count("k"), 1u) << c.type;
      EXPECT_EQ(f.at("k"), c.value) << c.type;
    } else {
      EXPECT_EQ(f.count("k"), 0u) << c.type;
    }
  }
}

TEST(WebGuard, HostMustBeLoopbackWithThePort) {
  struct Case {
    const char* host;
    std::int64_t port;
    bool ok;
  } cases[] = {
      {"127.0.0.1:9966", 9966, true},
      {"localhost:9966", 9966, true},
      {"LocalHost:9966", 9966, true},
      {"[::1]:9966", 9966, true},
      {"127.0.0.1:9967", 9966, false},
      {"127.0.0.1", 9966, false},
      {"127.0.0.1", 80, true},
      {"evil.example:9966", 9966, false},
      {"127.0.0.1.evil:9966", 9966, false},
      {"localhost.:9966", 9966, false},
      {"[::1]", 9966, false},
      {"127.0.0.1:99x", 9966, false},
      {"", 9966, false},
      {"127.0.0.2:9966", 9966, false},
      {"127.0.0.1:9966:1", 9966, false},
      {"[::1]x:9966", 9966, false},
  };
  for (const auto& c : cases) EXPECT_EQ(web::IsLoopbackHost(c.host, c.port), c.ok) << c.host;
}

TEST(WebGuard, RequestsFromOtherSitesAreRefused) {
  struct Case {
    std::vector<std::string> hosts, origins;
    const char* site;
    bool ok;
  } cases[] = {
      {{"127.0.0.1:9966"}, {}, "", true},
      {{"127.0.0.1:9966"}, {"http://127.0.0.1:9966"}, "same-origin", true},
      {{"127.0.0.1:9966"}, {"http://localhost:9966"}, "same-site", true},
      {{"127.0.0.1:9966"}, {"http://[::1]:9966"}, "same-site", true},
      // Another local program's page, and our own address over another scheme.
      {{"127.0.0.1:9966"}, {"http://localhost:5173"}, "same-site", false},
      {{"127.0.0.1:9966"}, {"http://127.0.0.1:31337"}, "same-site", false},
      {{"127.0.0.1:9966"}, {"https://127.0.0.1:9966"}, "same-site", false},
      {{"127.0.0.1:9966"}, {}, "none", true},
      {{"127.0.0.1:9966"}, {"https://evil.example"}, "", false},
      {{"127.0.0.1:9966"}, {"null"}, "", false},
      {{"127.0.0.1:9966"}, {}, "cross-site", false},
      {{"127.0.0.1:9966"}, {}, "Cross-Site", false},
      {{"evil.example:9966"}, {}, "", false},  // a rebound name
      {{}, {}, "", false},
      {{"127.0.0.1:9966", "evil.example"}, {}, "", false},
      {{"127.0.0.1:9966"}, {"http://127.0.0.1:9966", "http://evil.example"}, "", false},
  };
  for (const auto& c : cases) {
    web::GuardInput in{c.hosts, c.origins, c.site};
    EXPECT_EQ(web::RequestAllowed(in, 9966), c.ok)
        << (c.hosts.empty() ? "" : c.hosts[0]) << " " << (c.origins.empty() ? "" : c.origins[0]) << " " << c.site;
  }
}

TEST(WebGuard, AllowOriginOnlyForTheServicesOwnOrigin) {
  auto allowOrigin = [](const char* origin) -> std::string {
    for (const auto& [k, v] : web::CrossOriginHeaders(origin, 9966)) {
      if (k == "Access-Control-Allow-Origin") return v;
    }
    return "(none)";
  };
  EXPECT_EQ(allowOrigin("http://127.0.0.1:9966"), "http://127.0.0.1:9966");
  EXPECT_EQ(allowOrigin("http://[::1]:9966"), "http://[::1]:9966");
  EXPECT_EQ(allowOrigin("http://[::1]:8080"), "(none)");
  EXPECT_EQ(allowOrigin("http://localhost:31337"), "(none)");
  EXPECT_EQ(allowOrigin("http://evil.example"), "(none)");
  EXPECT_EQ(allowOrigin(""), "(none)");
  EXPECT_EQ(web::CrossOriginHeaders("", 9966).size(), 4u);
}

TEST(StaticFiles, PathsThatLeaveTheFolderAreRefused) {
  struct Case {
    const char* path;  // already percent-decoded, as the router sees it
    std::optional<std::string> rel;
  } cases[] = {
      {"/static/app.js", "app.js"},        {"/static/css/site.css", "css/site.css"},
      {"/static/", std::nullopt},          {"/static", std::nullopt},
      {"/static/../secret", std::nullopt}, {"/static/css/../../secret", std::nullopt},
      {"/static/./app.js", std::nullopt},  {"/static//etc/passwd", std::nullopt},
      {"/static/a\\..\\b", std::nullopt},  {"/staticx/app.js", std::nullopt},
      {"/static/..", std::nullopt},        {"/static/.hidden", ".hidden"},
      {"/static/a..b.js", "a..b.js"},
  };
  for (const auto& c : cases) EXPECT_EQ(web::StaticRelativePath(c.path), c.rel) << c.path;
}

TEST(StaticFiles, ContentTypes) {
  EXPECT_EQ(web::ContentTypeFor("a/b/app.JS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(web::ContentTypeFor("x.css"), "text/css; charset=utf-8");
  EXPECT_EQ(web::ContentTypeFor("x.svg"), "image/svg+xml");
  EXPECT_EQ(web::ContentTypeFor("x.woff2"), "font/woff2");
  EXPECT_EQ(web::ContentTypeFor("dir.d/noext"), "application/octet-stream");
  EXPECT_EQ(web::ContentTypeFor("x.unknown"), "application/octet-stream");
}

TEST(RouteTable, ExactAndPrefixRoutesByMethod) {
  auto h = [](const char* tag) {
    return [tag](const api::Request&) {
      api::Response r;
      r.body = tag;
      return r;
    };
  };
  web::AddRoute({"POST"}, "/t/one", h("one"));
  web::AddRoute({"GET", "POST"}, "/t/both", h("both"));
  web::AddPrefixRoute({"GET", "HEAD"}, "/t/files", h("files"));
  api::Request req;
  auto body = [&](const char* method, const char* path) -> std::string {
    auto m = web::MatchRoute(method, path);
    return m ? (*m)(req).body : "404";
  };
  EXPECT_EQ(body("POST", "/t/one"), "one");
  EXPECT_EQ(body("GET", "/t/one"), "404");
  EXPECT_EQ(body("POST", "/t/one/"), "404");
  EXPECT_EQ(body("GET", "/t/both"), "both");
  EXPECT_EQ(body("HEAD", "/t/files/a/b.js"), "files");
  EXPECT_EQ(body("GET", "/t/files"), "404");
  EXPECT_EQ(body("GET", "/t/filesx/a"), "404");
  EXPECT_EQ(body("POST", "/t/files/a"), "404");
}
