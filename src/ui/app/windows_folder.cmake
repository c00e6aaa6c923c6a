# The folder a Windows user unzips and runs, made by
#   cmake --install build-win --prefix DIR [--strip]
# windeployqt is not there when cross-building, so the pieces are named here:
# the programs, the Qt DLLs with a qt.conf that points Qt at this folder, the
# platform and style plugins, Qt's own Chinese texts, the MinGW runtime the
# Qt DLLs link against, and Language/ with the shipped configuration.
install(TARGETS kelvara kelvaractl RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/data/Language/Define.cfg DESTINATION Language)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/qt.conf DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
        DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION plugins/platforms)
if(TARGET Qt6::QWindowsVistaStylePlugin)
    install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION plugins/styles)
endif()

set(qt_translations ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS})
if(EXISTS ${qt_translations}/qtbase_zh_CN.qm)
    install(FILES ${qt_translations}/qtbase_zh_CN.qm DESTINATION translations)
else()
    message(WARNING "${qt_translations}/qtbase_zh_CN.qm is missing: the Windows folder "
                    "will show Qt's own buttons in English")
endif()

# kelvara.exe links the C++ runtime statically; the Qt DLLs do not. The folders
# that hold it are kept for the tests, which run the build tree's programs.
set(runtime_dirs "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
            install(FILES ${path} DESTINATION .)
            get_filename_component(dir ${path} DIRECTORY)
            get_filename_component(dir ${dir} REALPATH)
            list(APPEND runtime_dirs ${dir})
        else()
            message(WARNING "${dll} not found beside ${CMAKE_CXX_COMPILER}")
        endif()
    endforeach()
endif()
list(REMOVE_DUPLICATES runtime_dirs)
set(KELVARA_WINDOWS_RUNTIME_DIRS "${runtime_dirs}" CACHE INTERNAL
    "Folders of the DLLs the Windows build's programs need besides Qt's")

# `--strip` strips the programs only; the DLLs copied in carry their symbols
# too (libstdc++ twelvefold its size).
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        file(GLOB_RECURSE dlls \"\${CMAKE_INSTALL_PREFIX}/*.dll\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \${dlls}
                        RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR \"stripping the DLLs failed\")
        endif()
    endif()
")
