// Importing a list of upstream proxies as new ports: a preview of what would be made and why
// each other line is left out, then the import itself, which makes every port of its plan in
// one store change or none.
#pragma once
#include "api/http_types.hpp"

namespace vostek::api {

// Fields: "text" (the list), "start" (first local port; absent or empty: after the highest).
// The list may instead be the whole body, sent as "text/plain" with the fields in the query.
Response ImportPreview(const Request& request);
// The same fields, "session" (for the push) and "expect" (the number of ports the preview
// showed: when the list would now make another number, nothing is made).
Response ImportApply(const Request& request);

}  // namespace vostek::api
