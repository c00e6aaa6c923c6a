# What differs between the Linux build and a Windows build: the cross build
# with MinGW-w64 (cmake/mingw-w64.cmake) or a native one. The simulated drive and
# the pseudo-terminals are POSIX only. The cross build has a GUI when it is given
# a Windows Qt (scripts/windows-qt) and the host's Qt tools (QT_HOST_PATH).

if(WIN32 AND CMAKE_CROSSCOMPILING AND NOT QT_HOST_PATH)
    set(KELVARA_BUILD_UI OFF CACHE BOOL "Build the Qt user interface" FORCE)
endif()
if(WIN32)
    set(KELVARA_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks" FORCE)
    set(KELVARA_BUILD_FUZZ OFF CACHE BOOL "Build the libFuzzer targets (needs clang)" FORCE)
    # Windows 7 and later: CancelIoEx, GetTickCount64.
    add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
endif()

if(CMAKE_CROSSCOMPILING)
    # Header-only libraries are taken from the build host's Debian packages,
    # through a folder that holds them alone: the host's /usr/include must not
    # reach the cross compiler.
    set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
    file(MAKE_DIRECTORY ${host_headers})
    foreach(dir nlohmann kissfft)
        if(NOT EXISTS /usr/include/${dir})
            message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/bootstrap")
        endif()
        file(CREATE_LINK /usr/include/${dir} ${host_headers}/${dir} SYMBOLIC)
    endforeach()
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                          INTERFACE_INCLUDE_DIRECTORIES ${host_headers})
    set(KISSFFT_INCLUDE_DIR ${host_headers} CACHE PATH "" FORCE)
endif()

# Adds NAME_win.cpp on Windows and NAME_posix.cpp elsewhere, for each NAME
# (relative to the calling folder), to TARGET.
function(kelvara_platform_sources target)
    if(WIN32)
        set(suffix _win.cpp)
    else()
        set(suffix _posix.cpp)
    endif()
    foreach(name ${ARGN})
        target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${name}${suffix})
    endforeach()
endfunction()
