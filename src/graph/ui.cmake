# Widget sources of src/graph, added to kelvara_ui.
target_sources(kelvara_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/cam_curve_graph.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cam_curve_graph.h
    ${CMAKE_CURRENT_LIST_DIR}/fft_push_graph.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fft_push_graph.h
    ${CMAKE_CURRENT_LIST_DIR}/graph_paint_util.cpp
    ${CMAKE_CURRENT_LIST_DIR}/push_graph.cpp
    ${CMAKE_CURRENT_LIST_DIR}/push_graph.h
    ${CMAKE_CURRENT_LIST_DIR}/push_graph_paint.cpp
)
