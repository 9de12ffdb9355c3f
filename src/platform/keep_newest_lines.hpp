// Trimming a file of lines (JSON lines, appended to) from its old end.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "util/error.hpp"

namespace vostek {

// Keeps only the newest lines of the file: at most keepLines of them (0: any number) and at most
// keepBytes bytes of them (0: any size). The kept lines are copied beside the file while its
// writer goes on; the lines it adds meanwhile are copied under appendMutex, the writer's own lock,
// and the copy then takes the file's place in one rename. A writer that holds lines back or keeps
// the file open passes letGo, run under appendMutex before that last copy: it writes out what it
// holds and lets go of the file, to open it by name for its next line. A file within both limits
// is left untouched.
Error KeepNewestLines(const std::string& path, std::uint64_t keepLines, std::uint64_t keepBytes,
                      std::mutex& appendMutex, const std::function<void()>& letGo = {});

}  // namespace vostek
