add_dependencies(${test} wyx_drv_opengl_win)
wyx_tests_draw_with_opengl()
