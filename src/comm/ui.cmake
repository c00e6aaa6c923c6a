target_sources(kelvara_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/comm_page.cpp
    ${CMAKE_CURRENT_LIST_DIR}/comm_page.h
)
