#include "templates/template_funcs.hpp"

#include <algorithm>
#include <ctime>

#include "util/calendar.hpp"
#include "util/text.hpp"

namespace vostek::templates {
namespace {

std::string Fill(const std::string& url, std::int64_t n) {
  std::string num = std::to_string(n);
  std::string out;
  size_t start = 0;
  while (true) {
    size_t pos = url.find("{}", start);
    if (pos == std::string::npos) break;
    out.append(url, start, pos - start);
    out += num;
    start = pos + 2;
  }
  out.append(url, start, std::string::npos);
  return out;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  size_t start = 0;
  while (true) {
    size_t pos = s.find(from, start);
    if (pos == std::string::npos) break;
    out.append(s, start, pos - start);
    out += to;
    start = pos + from.size();
  }
  out.append(s, start, std::string::npos);
  s = std::move(out);
}

}  // namespace

std::string PageBar(std::int64_t page, std::int64_t total, const std::string& url) {
  if (total < 2) return {};
  std::string out = "<div class=\"pagination\">";
  if (page > 1) {
    out += "<a  href=\"" + Fill(url, page - 1) + "\">上一页</a>";
    out += "<a  href=\"" + Fill(url, 1) + "\" >1</a>";
  } else {
    out += "<p>上一页</p>";
    out += " <a  href=\"" + Fill(url, 1) + "\" class=\"cur\">1</a>";
  }
  std::int64_t first = 2;
  if (total > 11 && page > 6) {
    out += "<a   href=\"" + Fill(url, page - 6) + "\"> ... </a>";
    first = page - 5;
  }
  std::int64_t last = total - 1;
  std::string after;
  if (total > 11 && total - page > 6) {
    last = page + 5;
    after = "<a   href=\"" + Fill(url, page + 6) + "\"> ... </a>";
  }
  for (std::int64_t n = first; n <= last; ++n) {
    if (n == page) {
      out += "<a class=\"cur\"  href=\"" + Fill(url, n) + "\">" + std::to_string(n) + "</a>";
    } else {
      out += "<a href=\"" + Fill(url, n) + "\">" + std::to_string(n) + "</a>";
    }
  }
  out += after;
  if (page < total) {
    out += "<a  href=\"" + Fill(url, total) + "\" >" + std::to_string(total) + "</a>";
    out += "<a  href=\"" + Fill(url, std::min(page + 1, total)) + "\">下一页</a>";
  } else {
    out += "<a  href=\"" + Fill(url, total) + "\" class=\"cur\">" + std::to_string(total) + "</a>";
    out += "<p>下一页</p>";
  }
  out += "</div>";
  return out;
}

std::string FormatUnixTime(std::int64_t t, const std::string& code) {
  std::time_t when = t > 0 ? static_cast<std::time_t>(t) : std::time(nullptr);
  const char* format = "%Y%m%d%H%M%S";
  if (code == "Y-m-d") format = "%Y-%m-%d";
  else if (code == "Ymd") format = "%Y%m%d";
  else if (code == "Y-m-d H:i") format = "%Y-%m-%d %H:%M";
  else if (code == "Y-m-d H:i:s") format = "%Y-%m-%d %H:%M:%S";
  else if (code == "Y/m/d") format = "%Y/%m/%d";
  else if (code == "Y-m") format = "%Y-%m";
  else if (code == "Ym") format = "%Y%m";
  else if (code == "m/d") format = "%m/%d";
  else if (code == "m.d") format = "%m.%d";
  else if (code == "m-d H:i") format = "%m-%d %H:%M";
  else if (code == "YmdH") format = "%Y%m%d%H";
  else if (code == "年月日") format = "%Y年%m月%d日";
  else if (code == "Y-m-d H:i:s MST") format = "%Y-%m-%d %H:%M:%S %Z";
  return text::FormatLocal(format, when);
}

std::int64_t UnixSeconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

std::string FormatTime(std::chrono::system_clock::time_point t, const std::string& code) {
  return FormatUnixTime(UnixSeconds(t), code);
}

std::int64_t NowUnixSeconds() { return UnixSeconds(std::chrono::system_clock::now()); }

std::string UnescapeHtml(std::string_view s) {
  std::string out(s);
  ReplaceAll(out, "&lt;", "<");
  ReplaceAll(out, "&gt;", ">");
  ReplaceAll(out, "&quot;", "\"");
  ReplaceAll(out, "&#x27;", "'");
  ReplaceAll(out, "&#x60;", "`");
  ReplaceAll(out, "&amp;", "&");
  return out;
}

std::int64_t ParseIntOrZero(std::string_view s) {
  std::int64_t v = 0;
  return text::ParseInt(s, v) ? v : 0;
}

std::string ChooseText(bool condition, const std::string& a, const std::string& b) { return condition ? a : b; }

bool IsInList(const std::string& s, const std::vector<std::string>& list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

std::string TextAsGiven(const std::string& s) { return s; }

std::int64_t AddInts(std::int64_t a, std::int64_t b) { return a + b; }

std::string UpperCase(std::string_view s) { return text::ToUpper(s); }
std::string LowerCase(std::string_view s) { return text::ToLower(s); }

}  // namespace vostek::templates
