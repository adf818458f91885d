target_link_libraries(${bench} PRIVATE portal_inspector_steps)
add_dependencies(${bench} wyx_drv_opengl_win)
