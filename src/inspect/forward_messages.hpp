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

// Whether an HTTP/1.1 request asks to switch protocols (Upgrade, with "upgrade" among the tokens of
// its Connection fields), as a WebSocket handshake does.
bool AsksToUpgrade(const boost::beast::http::request_header<>& head);

// Whether an HTTP/1.1 request waits for "100 Continue" before it sends its body.
bool AsksToContinue(const boost::beast::http::request_header<>& head);

// Turns the client's request head, in place, into the head for the site: HTTP/1.1, the target
// (origin-form path, or the absolute URL when the route is a proxy), the site's Host, the route's
// proxy authorization (first of the fields, or none), no field of the client's hop (Connection and
// the fields its tokens name, Keep-Alive, Proxy-Connection, TE, Trailer, Upgrade). A request that
// asks to upgrade keeps its Upgrade, with "Connection: Upgrade"; one that waits for "100 Continue"
// keeps its Expect, so that the site decides. The body's framing stays as the client sent it: its
// Content-Length, or chunked.
void ToSiteHead(boost::beast::http::request_header<>& head, const Origin& site, const std::string& path,
                bool absoluteTarget, const std::string& proxyAuthorization);

// The head of the answer to the client: the site's status and end-to-end fields. The body goes
// with the site's announced length when there is one, else chunked for an HTTP/1.1 client, else
// until the connection closes (keepAlive is then cleared).
boost::beast::http::response_header<> ToClientHead(const boost::beast::http::response_header<>& site,
                                                   std::optional<std::uint64_t> length, unsigned version,
                                                   bool headRequest, bool& keepAlive);

// The head of a site's "101 Switching Protocols" to the client: the site's end-to-end fields, its
// Upgrade, and "Connection: Upgrade".
boost::beast::http::response_header<> ToClientSwitchHead(const boost::beast::http::response_header<>& site);

// Whether an answer with this status to this request has a body at all.
bool AnswerHasBody(unsigned status, bool headRequest);

}  // namespace vostek::inspect
