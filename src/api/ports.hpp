// Making, copying, opening, closing and deleting proxy ports, checking a port number, and one
// port's record.
#pragma once
#include "api/http_types.hpp"

namespace vostek::api {

Response SetPortUserPassword(const Request& request);
Response CopyPort(const Request& request);
Response OpenPort(const Request& request);
Response ClosePort(const Request& request);
Response CloseAllPort(const Request& request);
Response DeletePort(const Request& request);
Response CheckPort(const Request& request);
Response ConfigDetail(const Request& request);

}  // namespace vostek::api
