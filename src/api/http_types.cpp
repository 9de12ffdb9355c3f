#include "api/http_types.hpp"

#include <boost/json/object.hpp>

#include "util/json.hpp"

namespace vostek::api {

Response JsonReturn(std::int64_t code, const std::string& msg, boost::json::value data) {
  if (data.is_null()) data = boost::json::object();
  return JsonReturnExact(code, msg, std::move(data));
}

Response JsonReturnExact(std::int64_t code, const std::string& msg, boost::json::value data) {
  boost::json::object o;
  o["code"] = code;
  o["data"] = std::move(data);
  o["msg"] = msg;
  Response r;
  r.contentType = "text/html; charset=utf-8";
  r.body = json::Encode(o);
  return r;
}

Response JsonReturnEncoded(std::int64_t code, const std::string& msg,
                           const std::function<void(std::string&)>& appendData) {
  Response r;
  r.contentType = "text/html; charset=utf-8";
  std::string& body = r.body;
  body += '{';
  json::AppendQuoted(body, "code");
  body += ':';
  body += std::to_string(code);
  body += ',';
  json::AppendQuoted(body, "data");
  body += ':';
  appendData(body);
  body += ',';
  json::AppendQuoted(body, "msg");
  body += ':';
  json::AppendQuoted(body, msg);
  body += '}';
  return r;
}

Response Download(const std::string& fileName, const std::string& contentType, std::string body) {
  Response r;
  r.contentType = contentType;
  r.body = std::move(body);
  r.headers.emplace_back("Content-Disposition", "attachment; filename=" + fileName);
  return r;
}

Response StreamedDownload(const std::string& fileName, const std::string& contentType,
                          std::function<bool(std::string&)> produce) {
  Response r = Download(fileName, contentType, {});
  r.stream = std::move(produce);
  return r;
}

}  // namespace vostek::api
