add_dependencies(${test} wyx_drv_opengl_win)
# The translator of vertex programs is tested on its own, and its output handed to the GL by hand.
target_link_libraries(${test} PRIVATE wyx_drv_opengl_win OpenGL::GL SDL2::SDL2)
target_include_directories(${test} PRIVATE ${PROJECT_SOURCE_DIR}/src)
wyx_tests_draw_with_opengl()
