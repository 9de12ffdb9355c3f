// What an API handler sees of a request and gives back. The web service parses the request
// (query, URL-encoded or multipart form body) before the handler runs, and runs handlers off the
// worker threads, so a handler may block briefly (file reads, libcurl calls).
#pragma once
#include <boost/json/value.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vostek::api {

struct Request {
  std::string method;                          // upper case, as sent
  std::string path;                            // without the query
  std::map<std::string, std::string> query;    // decoded query parameters (first value wins)
  std::map<std::string, std::string> form;     // decoded form fields of the body (first value wins)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  // A form field; absent reads as empty.
  std::string Form(const std::string& name) const {
    auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
  }
  bool HasForm(const std::string& name) const { return form.count(name) != 0; }
  std::string Query(const std::string& name) const {
    auto it = query.find(name);
    return it == query.end() ? std::string() : it->second;
  }
  std::string Header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct Response {
  unsigned status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. Content-Disposition
  bool closeWithoutReply = false;  // a handler that failed unexpectedly: the connection is closed
  // A body too large to hold: when set, the body is sent as it is made, piece by piece. Each
  // call appends the next piece and returns false after the last one. Called off the worker
  // threads, one call at a time.
  std::function<bool(std::string&)> stream;
};

using Handler = std::function<Response(const Request&)>;

// The JSON envelope {"code":…,"data":…,"msg":…}, status 200, "text/html; charset=utf-8".
// A null data is written as an empty object.
Response JsonReturn(std::int64_t code, const std::string& msg, boost::json::value data = nullptr);
// The same envelope with the data written as given: a null stays null (an empty result list).
Response JsonReturnExact(std::int64_t code, const std::string& msg, boost::json::value data);
// The same envelope around data that is already JSON text, which appendData writes into the
// body in place (a large list is not built twice).
Response JsonReturnEncoded(std::int64_t code, const std::string& msg,
                           const std::function<void(std::string&)>& appendData);

// A file download: the body with its type and "attachment; filename=…".
Response Download(const std::string& fileName, const std::string& contentType, std::string body);
// The same for a body sent as it is made (see Response::stream).
Response StreamedDownload(const std::string& fileName, const std::string& contentType,
                          std::function<bool(std::string&)> produce);

}  // namespace vostek::api
