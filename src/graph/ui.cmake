# The graphs' painting and mouse handling, added to kelvara_ui.
target_sources(kelvara_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/cam_curve_graph.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cam_curve_graph.h
    ${CMAKE_CURRENT_LIST_DIR}/graph_paint_util.cpp
    ${CMAKE_CURRENT_LIST_DIR}/push_graph.cpp
    ${CMAKE_CURRENT_LIST_DIR}/push_graph.h
    ${CMAKE_CURRENT_LIST_DIR}/push_graph_paint.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scope_overlay_paint.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scope_overlay_paint.h
    ${CMAKE_CURRENT_LIST_DIR}/spectrum_graph.cpp
    ${CMAKE_CURRENT_LIST_DIR}/spectrum_graph.h
)
