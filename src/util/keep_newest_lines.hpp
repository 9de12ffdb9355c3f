// Trimming a file of lines (JSON lines, appended to) from its old end.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "util/error.hpp"

namespace vostek {

// Keeps only the newest lines of the file: at most keepLines of them (0: any number) and at most
// keepBytes bytes of them (0: any size). The kept lines are copied beside the file while its
// writer goes on; the lines it adds meanwhile are copied under appendMutex, the writer's own lock,
// and the copy then takes the file's place in one rename. A file within both limits is left
// untouched.
Error KeepNewestLines(const std::string& path, std::uint64_t keepLines, std::uint64_t keepBytes,
                      std::mutex& appendMutex);

}  // namespace vostek
