// The interface's static files below "/static", served from views/static of the shipped files.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "api/http_types.hpp"

namespace vostek::web {

// views/static of the resource folder (platform/resources.hpp).
std::string StaticRoot();

// The file a decoded request path below "/static" names inside root, or nullopt when the path
// could leave the folder (a "." or ".." segment, an empty segment, a backslash or a NUL byte).
// Whether the file exists is not checked here.
std::optional<std::string> StaticRelativePath(std::string_view decodedPath);

// Content type by file extension (letter case ignored); "application/octet-stream" when unknown.
std::string ContentTypeFor(std::string_view fileName);

// GET/HEAD handler: the file's bytes with their type; 404 for folders, missing files and paths
// that leave the folder (also through symbolic links).
api::Response ServeStatic(const api::Request& request);

}  // namespace vostek::web
