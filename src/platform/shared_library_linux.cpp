#include "platform/shared_library.hpp"

#include <dlfcn.h>

namespace vostek::platform {

void* OpenLibrary(const std::string& name) { return ::dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL); }

void* FindSymbol(void* library, const char* name) { return ::dlsym(library ? library : RTLD_DEFAULT, name); }

}  // namespace vostek::platform
