# Cross-builds the core, kelvaractl and their tests for 64-bit Windows with
# Debian's MinGW-w64 (posix threads), and runs the results under Wine:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# With the window and its tests, against the Qt that scripts/windows-qt builds
# (the host's moc, rcc and uic do the generating):
#   qt=$(scripts/windows-qt)
#   cmake ... -DCMAKE_PREFIX_PATH="$qt" -DQT_HOST_PATH=/usr \
#       -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
# The -posix variants: std::thread and std::mutex need winpthreads.
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

# A Windows Qt given by CMAKE_PREFIX_PATH lies outside the MinGW root, and
# packages are searched for in the root only.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: libstdc++, libgcc, winpthread and zlib linked in, so
# it runs on a bare Windows (and under Wine) without hunting for DLLs. The
# window's Qt DLLs need MinGW's runtime DLLs beside them all the same (see
# src/ui/app/windows_folder.cmake).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(ZLIB_USE_STATIC_LIBS ON)

# Test programs and gtest discovery run through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
