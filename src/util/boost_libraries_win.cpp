// Boost.JSON and Boost.URL are compiled libraries; Linux links Debian's builds of them, and the
// Windows program carries their code from this one file instead.
#include <boost/json/src.hpp>
#include <boost/url/src.hpp>
