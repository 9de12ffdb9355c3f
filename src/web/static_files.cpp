#include "web/static_files.hpp"

#include <filesystem>

#include "config/files.hpp"
#include "platform/resources.hpp"
#include "util/text.hpp"
#include "util/fs_path.hpp"

namespace vostek::web {
namespace {

api::Response NotFound() {
  api::Response r;
  r.status = 404;
  r.contentType = "text/plain; charset=utf-8";
  r.body = "404 page not found";
  return r;
}

std::string RealPath(const std::string& path) {
  std::error_code ec;
  auto real = std::filesystem::canonical(PathOf(path), ec);
  return ec ? std::string() : TextOf(real);
}

}  // namespace

std::optional<std::string> StaticRelativePath(std::string_view path) {
  constexpr std::string_view prefix = "/static/";
  if (!text::StartsWith(path, prefix)) return std::nullopt;
  std::string_view rel = path.substr(prefix.size());
  if (rel.empty()) return std::nullopt;
  if (rel.find('\\') != std::string_view::npos || rel.find('\0') != std::string_view::npos) return std::nullopt;
  for (const std::string& seg : text::Split(rel, "/")) {
    if (seg.empty() || seg == "." || seg == "..") return std::nullopt;
  }
  return std::string(rel);
}

std::string ContentTypeFor(std::string_view fileName) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "text/xml; charset=utf-8"},
      {".csv", "text/csv; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".eot", "application/vnd.ms-fontobject"},
      {".wasm", "application/wasm"},
      {".mp3", "audio/mpeg"},
      {".mp4", "video/mp4"},
      {".webm", "video/webm"},
      {".pdf", "application/pdf"},
      {".zip", "application/zip"},
  };
  size_t slash = fileName.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext = text::ToLower(base.substr(dot));
  for (const auto& [e, t] : types) {
    if (ext == e) return t;
  }
  return "application/octet-stream";
}

std::string StaticRoot() { return platform::ResourcePath("views/static"); }

api::Response ServeStatic(const api::Request& request) {
  auto rel = StaticRelativePath(request.path);
  if (!rel) return NotFound();
  const std::string staticRoot = StaticRoot();
  std::string root = RealPath(staticRoot);
  if (root.empty()) return NotFound();
  std::string file = RealPath(staticRoot + "/" + *rel);
  // A symbolic link inside the folder must not lead out of it.
  if (file.empty() || file.compare(0, root.size() + 1, root + "/") != 0) return NotFound();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(PathOf(file), ec)) return NotFound();
  api::Response r;
  if (!ReadWholeFile(file, r.body)) return NotFound();
  r.contentType = ContentTypeFor(*rel);
  return r;
}

}  // namespace vostek::web
