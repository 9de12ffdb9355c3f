// The messages an inspection port passes on: a client's request as it goes to the site (origin
// form, the site's Host, without the fields of the client's hop) and the site's answer as it goes
// back to the client. Pure functions over parsed messages.
#pragma once
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string>

#include "inspect/targets.hpp"

namespace vostek::inspect {

struct UpstreamResponse;

// The request to send to the site for the path; takes the client's body.
boost::beast::http::request<boost::beast::http::string_body> OutgoingRequest(
    boost::beast::http::request<boost::beast::http::string_body>& req, const Origin& site, const std::string& path);

// The answer to the client, with the site's status and end-to-end fields and the given body.
boost::beast::http::response<boost::beast::http::string_body> ClientResponse(const UpstreamResponse& up,
                                                                            unsigned version, bool headRequest,
                                                                            bool keepAlive, std::string body);

}  // namespace vostek::inspect
