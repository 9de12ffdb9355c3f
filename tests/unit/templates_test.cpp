#include <gtest/gtest.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "templates/template_funcs.hpp"
#include "templates/templates.hpp"
#include "test_env.hpp"

using namespace vostek;
using templates::Value;

namespace {

std::string Render(const std::string& src, const Value& data = Value::Map({})) {
  std::string error;
  auto t = templates::Template::Parse("t.html", src, templates::TemplateFuncs(), error);
  EXPECT_TRUE(t) << error;
  if (!t) return "<parse failed>";
  std::string out;
  EXPECT_TRUE(t->Execute(data, out, error)) << error;
  return out;
}

// The page bar as the list of link targets and markers, to compare it with the described layout.
std::string Links(const std::string& html) {
  std::string out;
  std::regex part(R"re(<a[^>]*href="/p/(\d+)"[^>]*>([^<]*)</a>|<p>([^<]*)</p>)re");
  for (std::sregex_iterator it(html.begin(), html.end(), part), end; it != end; ++it) {
    const auto& m = *it;
    if (!out.empty()) out += ' ';
    if (m[3].matched) {
      out += "[" + m[3].str() + "]";
      continue;
    }
    std::string tag = m.str();
    std::string label = m[2].str();
    if (label == " ... ") label = "...";
    else if (label == "上一页") label = "prev";
    else if (label == "下一页") label = "next";
    out += label + ">" + m[1].str();
    if (tag.find("cur") != std::string::npos) out += "*";
  }
  return out;
}

}  // namespace

TEST(PageBar, LayoutsOfTheDescribedCases) {
  struct Case {
    int page, total;
    const char* links;
  } cases[] = {
      {1, 1, ""},
      {1, 2, "[上一页] 1>1* 2>2 next>2"},
      {1, 20, "[上一页] 1>1* 2>2 3>3 4>4 5>5 6>6 ...>7 20>20 next>2"},
      {20, 20, "prev>19 1>1 ...>14 15>15 16>16 17>17 18>18 19>19 20>20* [下一页]"},
      {9, 20, "prev>8 1>1 ...>3 4>4 5>5 6>6 7>7 8>8 9>9* 10>10 11>11 12>12 13>13 14>14 ...>15 20>20 next>10"},
      // Pages outside 1..total are taken as they come.
      {0, 3, "[上一页] 1>1* 2>2 3>3 next>1"},
      {5, 3, "prev>4 1>1 2>2 3>3* [下一页]"},
      // Eleven pages never get the " ... " links.
      {6, 11, "prev>5 1>1 2>2 3>3 4>4 5>5 6>6* 7>7 8>8 9>9 10>10 11>11 next>7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Links(templates::PageBar(c.page, c.total, "/p/{}")), c.links) << c.page << " of " << c.total;
  }
}

TEST(PageBar, ExactTextOfTheFirstOfTwo) {
  EXPECT_EQ(templates::PageBar(1, 2, "?p={}&q={}"),
            "<div class=\"pagination\"><p>上一页</p> <a  href=\"?p=1&q=1\" class=\"cur\">1</a>"
            "<a  href=\"?p=2&q=2\" >2</a><a  href=\"?p=2&q=2\">下一页</a></div>");
  EXPECT_EQ(templates::PageBar(9, 20, "{}"),
            "<div class=\"pagination\"><a  href=\"8\">上一页</a><a  href=\"1\" >1</a><a   href=\"3\"> ... </a>"
            "<a href=\"4\">4</a><a href=\"5\">5</a><a href=\"6\">6</a><a href=\"7\">7</a><a href=\"8\">8</a>"
            "<a class=\"cur\"  href=\"9\">9</a><a href=\"10\">10</a><a href=\"11\">11</a><a href=\"12\">12</a>"
            "<a href=\"13\">13</a><a href=\"14\">14</a><a   href=\"15\"> ... </a><a  href=\"20\" >20</a>"
            "<a  href=\"10\">下一页</a></div>");
}

TEST(DateCodes, EveryCodeInLocalTime) {
  const char* oldTz = getenv("TZ");
  std::string saved = oldTz ? oldTz : "";
  test::SetEnv("TZ", "UTC0");
  tzset();
  // 2024-05-01 09:30:07 UTC
  const std::int64_t t = 1714555807;
  struct Case {
    const char* code;
    const char* out;
  } cases[] = {
      {"Y-m-d", "2024-05-01"},
      {"Ymd", "20240501"},
      {"Y-m-d H:i", "2024-05-01 09:30"},
      {"Y-m-d H:i:s", "2024-05-01 09:30:07"},
      {"Y/m/d", "2024/05/01"},
      {"Y-m", "2024-05"},
      {"Ym", "202405"},
      {"m/d", "05/01"},
      {"m.d", "05.01"},
      {"m-d H:i", "05-01 09:30"},
      {"YmdH", "2024050109"},
      {"年月日", "2024年05月01日"},
      {"Y-m-d H:i:s MST", "2024-05-01 09:30:07 UTC"},
      {"y-m-d", "20240501093007"},
      {"", "20240501093007"},
  };
  for (const auto& c : cases) EXPECT_EQ(templates::FormatUnixTime(t, c.code), c.out) << c.code;
  EXPECT_EQ(templates::FormatTime(std::chrono::system_clock::from_time_t(t), "Y-m-d"), "2024-05-01");
  // Zero and negative times are "now".
  std::string now = templates::FormatUnixTime(0, "Y");
  EXPECT_EQ(templates::FormatUnixTime(-5, "Y-m-d"), templates::FormatUnixTime(templates::NowUnixSeconds(), "Y-m-d"));
  EXPECT_NE(now.substr(0, 4), "1970");
  if (oldTz) test::SetEnv("TZ", saved);
  else test::UnsetEnv("TZ");
  tzset();
}

TEST(UnescapeHtml, DecodesInTheFixedOrder) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"&lt;b&gt; &quot;x&quot; &#x27;y&#x27; &#x60;z&#x60; a&amp;b", "<b> \"x\" 'y' `z` a&b"},
      {"&amp;lt;&amp;gt;", "&lt;&gt;"},  // an escaped reference stays a reference
      {"#x27;", "#x27;"},                // only the full reference is an apostrophe
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(templates::UnescapeHtml(c.in), c.out) << c.in;
}

TEST(TemplateFunctions, ThroughTemplates) {
  Value data = Value::Map({
      {"name", Value::Str("<b>&'\"")},
      {"list", Value::List({Value::Str("a"), Value::Str("B")})},
      {"zero", Value::Int(0)},
      {"empty", Value::Str("")},
      {"when", Value::Time(std::chrono::system_clock::from_time_t(1714555807))},
      {"encoded", Value::Str("&lt;i&gt;x&lt;/i&gt;")},
  });
  struct Case {
    const char* src;
    const char* out;
  } cases[] = {
      {"{{ EqStr true \"a\" \"b\" }}{{ EqStr false \"a\" \"b\" }}", "ab"},
      {"[{{ Defstr \"\" }}][{{ Defstr \"x\" }}]", "[][x]"},
      {"{{ InArr \"a\" .list }} {{ InArr \"b\" .list }} {{ InArr \"a\" .missing }}", "true false false"},
      {"{{ add 2 -5 }}", "-3"},
      {"{{ isset .zero }} {{ isset .empty }} {{ isset .missing }} {{ isset .list }} {{ isset false }}",
       "true false false true true"},
      {"{{ str2int \"12\" }} {{ str2int \"12a\" }} {{ str2int \"-7\" }} {{ str2int \"+-7\" }}", "12 0 -7 0"},
      {"{{ upper \"aBc\" }} {{ lower \"AbC\" }}", "ABC abc"},
      {"{{ time2int .when }}", "1714555807"},
      {"{{ .name }}", "&lt;b&gt;&amp;&#39;&#34;"},
      {"{{ HtmlC .encoded }}", "<i>x</i>"},
      {"{{ .encoded | HtmlC }}", "<i>x</i>"},
      {"{{ page 1 2 \"/{}\" }}",
       "<div class=\"pagination\"><p>上一页</p> <a  href=\"/1\" class=\"cur\">1</a><a  href=\"/2\" >2</a>"
       "<a  href=\"/2\">下一页</a></div>"},
      {"{{ if gt (str2int \"5\") 3 }}big{{ else }}small{{ end }}", "big"},
      {"{{ if eq .zero 1 }}one{{ else if eq .zero 0 }}zero{{ else }}other{{ end }}", "zero"},
      {"{{ range $i, $e := .list }}{{ $i }}={{ $e }};{{ else }}none{{ end }}", "0=a;1=B;"},
      {"{{ range .missing }}x{{ else }}none{{ end }}", "none"},
      {"{{ with .name }}{{ len . }}{{ end }}", "6"},
      {"{{ $x := add 1 2 }}{{ $x }}{{ $x = 7 }}{{ $x }}", "37"},
      {"a  {{- /* note */ -}}  b {{- \" c\" }}", "ab c"},
      {"<script>var n = {{ .name }}; var l = {{ .list }};</script>{{ .empty }}",
       "<script>var n = \"\\u003cb\\u003e\\u0026'\\\"\"; var l = [\"a\",\"B\"];</script>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Render(c.src, data), c.out) << c.src;
  EXPECT_GE(std::stoll(Render("{{ nowInt }}")), templates::NowUnixSeconds() - 5);
}

TEST(TemplateParse, PlainPagesAndErrors) {
  // An ordinary page with scripts and braces that are not actions renders unchanged.
  std::string page = "<!doctype html><style>a{color:red}</style><script>if(a){b({c:1})}</script>";
  EXPECT_EQ(Render(page), page);

  struct Case {
    const char* src;
    const char* error;
  } cases[] = {
      {"line1\n{{ nosuch 1 }}", "template: t.html:2: function \"nosuch\" not defined"},
      {"{{ if true }}open", "template: t.html:1: unexpected EOF"},
      {"{{ end }}", "template: t.html:1: unexpected {{end}}"},
      {"{{ .a ", "template: t.html:1: unclosed action"},
      {"{{ $y }}", "template: t.html:1: undefined variable \"$y\""},
      {"{{ \"a\" \"b\" }}", "template: t.html:1: can't give argument to non-function"},
      {"{{ template \"x\" }}", "template: t.html:1: {{template}} is not supported"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(templates::Template::Parse("t.html", c.src, templates::TemplateFuncs(), error)) << c.src;
    EXPECT_EQ(error, c.error) << c.src;
  }

  // Wrong argument types fail the rendering, not the parse.
  std::string error, out;
  auto t = templates::Template::Parse("t.html", "{{ add \"1\" 2 }}", templates::TemplateFuncs(), error);
  ASSERT_TRUE(t) << error;
  EXPECT_FALSE(t->Execute(Value::Map({}), out, error));
  EXPECT_NE(error.find("expected int; got string"), std::string::npos) << error;
}

TEST(TemplateSet, LoadsHtmlFilesOfTheFolderOnly) {
  namespace fs = std::filesystem;
  fs::path dir = test::MakeTempDir("vostek-views");
  fs::create_directories(dir / "sub.html");
  std::ofstream(dir / "index.html") << "<p>{{ upper \"ok\" }}</p>";
  std::ofstream(dir / "notes.txt") << "{{ broken";
  std::ofstream(dir / "sub.html" / "inner.html") << "{{ broken";

  templates::TemplateSet set;
  std::string error;
  ASSERT_TRUE(templates::LoadTemplates(dir.string(), set, error)) << error;
  ASSERT_EQ(set.size(), 1u);
  templates::InstallTemplates(set);
  std::string html;
  ASSERT_TRUE(templates::RenderTemplate("index.html", html, error)) << error;
  EXPECT_EQ(html, "<p>OK</p>");
  EXPECT_FALSE(templates::RenderTemplate("monitoring.html", html, error));

  std::ofstream(dir / "bad.html") << "ok\n{{ upper }";
  templates::TemplateSet again;
  EXPECT_FALSE(templates::LoadTemplates(dir.string(), again, error));
  EXPECT_EQ(error.rfind("template: bad.html:2:", 0), 0u) << error;

  templates::TemplateSet none;
  EXPECT_TRUE(templates::LoadTemplates((dir / "missing").string(), none, error));
  EXPECT_TRUE(none.empty());
  fs::remove_all(dir);
}
