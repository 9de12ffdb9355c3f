// The program's version, set in one place: the project version of the build (CMakeLists.txt),
// which the Debian package carries too.
#pragma once

namespace vostek::app {

const char* ProgramVersion();

}  // namespace vostek::app
