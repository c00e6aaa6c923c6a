target_sources(kelvara_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/my_grid_ctrl.cpp ${CMAKE_CURRENT_LIST_DIR}/my_grid_ctrl.h)
target_sources(kelvara_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/data_error_dialog.cpp ${CMAKE_CURRENT_LIST_DIR}/data_error_dialog.h)
