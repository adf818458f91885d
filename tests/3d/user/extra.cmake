add_dependencies(${test} wyx_drv_opengl_win)
