// Heavy third-party headers shared by most translation units, compiled once.
#pragma once
#include <boost/asio.hpp>
#include <boost/json.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
