// Ends the process at once with the given status, without running the other threads' or the
// static objects' clean-up, after writing what the console and the run log still hold.
#pragma once

namespace vostek {

[[noreturn]] void ExitNow(int status);

}  // namespace vostek
