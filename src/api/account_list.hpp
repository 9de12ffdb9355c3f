// The port list of the signed-in account: the list the interface shows (with its columns), its
// CSV export, and the sign-in bookkeeping that comes with every list request.
#pragma once
#include <boost/json/array.hpp>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/http_types.hpp"
#include "config/models.hpp"

namespace vostek::api {

Response AccountList(const Request& request);
Response AccountListDownload(const Request& request);

// Stores the request's session and switches the account when another one signed in; returns
// the user name read.
std::string ApplySignIn(const Request& request);

// One row per record, in the same order, as the interface's port table reads them.
boost::json::array PortTableRows(const std::vector<config::ProxyLists>& records);

// The columns the port table shows while the user has chosen none; the column settings show the
// same ones as chosen, so that saving them keeps what the table showed.
const std::vector<std::int64_t>& DefaultPortColumns();

// A byte count as a whole number and its unit ("B", "KB", "MB", "GB").
std::pair<std::int64_t, std::string> FlowInUnits(std::int64_t bytes);

// The records named for display (an empty name shows as port − 9999), kept when their name,
// user name or port contains the filter (case-sensitive), sorted by port.
std::vector<config::ProxyLists> ListedRecords(std::vector<config::ProxyLists> records, const std::string& filter);

}  // namespace vostek::api
