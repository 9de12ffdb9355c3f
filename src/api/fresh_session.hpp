// A fresh session for a port: a new session id in its upstream user name, so that its next
// connections leave from a new exit address; by hand, or every so many minutes.
#pragma once
#include "api/http_types.hpp"

namespace vostek::api {

// Field "port". Answers the new user name and session id.
Response FreshSession(const Request& request);

// Fields "port" and "minutes" (0 turns the schedule off, at most a week). The schedule is kept
// in the port's record and counted from now.
Response SessionSchedule(const Request& request);

}  // namespace vostek::api
