add_dependencies(${bench} wyx_drv_opengl_win)
