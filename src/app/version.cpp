#include "app/version.hpp"

#ifndef VOSTEK_VERSION
#error "VOSTEK_VERSION comes from the build: the project version in CMakeLists.txt"
#endif

namespace vostek::app {

const char* ProgramVersion() { return VOSTEK_VERSION; }

}  // namespace vostek::app
