# Common widgets (Qt side); their Qt-free rules are in CMakeLists.txt.
target_sources(kelvara_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/lx_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lx_dialog.h
    ${CMAKE_CURRENT_LIST_DIR}/my_button.cpp
    ${CMAKE_CURRENT_LIST_DIR}/my_button.h
    ${CMAKE_CURRENT_LIST_DIR}/num_edit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/num_edit.h
    ${CMAKE_CURRENT_LIST_DIR}/prompter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/prompter.h
    ${CMAKE_CURRENT_LIST_DIR}/qt_text.h
    ${CMAKE_CURRENT_LIST_DIR}/recording_prompter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recording_prompter.h
)
