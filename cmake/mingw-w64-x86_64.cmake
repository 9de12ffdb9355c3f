# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX thread model, which
# std::thread and std::mutex need). Used for the program and for the libraries of
# scripts/windows-deps.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VOSTEK_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VOSTEK_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VOSTEK_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VOSTEK_MINGW}-windres)
set(CMAKE_AR ${VOSTEK_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VOSTEK_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the MinGW system folder and from the cache of Windows builds,
# never from the build machine's own /usr.
if(DEFINED ENV{VOSTEK_WINDOWS_DEPS})
  set(VOSTEK_WINDOWS_DEPS $ENV{VOSTEK_WINDOWS_DEPS})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(VOSTEK_WINDOWS_DEPS $ENV{XDG_CACHE_HOME}/vostek-proxy-manager/windows-deps)
else()
  set(VOSTEK_WINDOWS_DEPS $ENV{HOME}/.cache/vostek-proxy-manager/windows-deps)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${VOSTEK_MINGW} ${VOSTEK_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
