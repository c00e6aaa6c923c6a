# The main window and the GUI program.
target_sources(kelvara_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/about_dlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/about_dlg.h
    ${CMAKE_CURRENT_LIST_DIR}/kelvara_dlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kelvara_dlg.h
    ${CMAKE_CURRENT_LIST_DIR}/screen_shot.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screen_shot.h
    ${CMAKE_CURRENT_LIST_DIR}/signal_quit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/signal_quit.h
    ${CMAKE_CURRENT_LIST_DIR}/kelvara.qrc
)

add_executable(kelvara ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(kelvara PRIVATE kelvara_ui kelvara_warnings)
set_target_properties(kelvara PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/src/app)
# The program looks for Language/Define.cfg next to itself.
add_custom_command(TARGET kelvara POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR}/data/Language/Define.cfg
            -DDST=$<TARGET_FILE_DIR:kelvara>/Language/Define.cfg
            -P ${CMAKE_CURRENT_LIST_DIR}/copy_config.cmake
    VERBATIM)
