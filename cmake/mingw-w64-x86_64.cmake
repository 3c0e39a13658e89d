# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix
# threading flavour, which the C++ standard library's threads need).
#
# DRIVESIGN_WINDOWS_DEPS names the folder holding OpenSSL, json-c and
# GoogleTest built for the same target; scripts/build-windows.sh sets it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DRIVESIGN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DRIVESIGN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DRIVESIGN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DRIVESIGN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DRIVESIGN_MINGW_TRIPLE} ${DRIVESIGN_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DRIVESIGN_WINDOWS_DEPS)

# Programs link the C and C++ runtimes in; otherwise they need mingw's DLLs
# beside them and do not start.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
