# One line per page, so each page's files can change without touching the others.
target_sources(kelvara_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/status_page.cpp ${CMAKE_CURRENT_LIST_DIR}/status_page.h)
target_sources(kelvara_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/param_page.cpp ${CMAKE_CURRENT_LIST_DIR}/param_page.h)
target_sources(kelvara_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/waveform_page.cpp ${CMAKE_CURRENT_LIST_DIR}/waveform_page.h)
target_sources(kelvara_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/cam_page.cpp ${CMAKE_CURRENT_LIST_DIR}/cam_page.h)
target_sources(kelvara_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/vibration_page.cpp ${CMAKE_CURRENT_LIST_DIR}/vibration_page.h)
target_sources(kelvara_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/spectrum_page.cpp ${CMAKE_CURRENT_LIST_DIR}/spectrum_page.h)
