// The heads an inspection port passes on: a client's request head as it goes to the site (the
// site's Host, without the fields of the client's hop) and the site's answer head as it goes back
// to the client. The bodies stream behind them as they arrive, so each head keeps or sets the
// framing its body needs. Pure functions over parsed heads.
#pragma once
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "inspect/targets.hpp"

namespace vostek::inspect {

// Turns the client's request head, in place, into the head for the site: HTTP/1.1, the target
// (origin-form path, or the absolute URL when the route is a proxy), the site's Host, the route's
// proxy authorization (first of the fields, or none), no field of the client's hop. The body's
// framing stays as the client sent it: its Content-Length, or chunked.
void ToSiteHead(boost::beast::http::request_header<>& head, const Origin& site, const std::string& path,
                bool absoluteTarget, const std::string& proxyAuthorization);

// The head of the answer to the client: the site's status and end-to-end fields. The body goes
// with the site's announced length when there is one, else chunked for an HTTP/1.1 client, else
// until the connection closes (keepAlive is then cleared).
boost::beast::http::response_header<> ToClientHead(const boost::beast::http::response_header<>& site,
                                                   std::optional<std::uint64_t> length, unsigned version,
                                                   bool headRequest, bool& keepAlive);

// Whether an answer with this status to this request has a body at all.
bool AnswerHasBody(unsigned status, bool headRequest);

}  // namespace vostek::inspect
