# A stand-in for the OpenGL ES driver, in a folder of its own that the tests add to the library paths.
add_library(version_probe_driver MODULE ${CMAKE_CURRENT_SOURCE_DIR}/3d/driver/version_probe/version_probe.cpp)
set_target_properties(version_probe_driver PROPERTIES OUTPUT_NAME wyx_drv_opengles_win
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/version_probe)
add_dependencies(${test} version_probe_driver)
target_compile_definitions(${test} PRIVATE WYX_VERSION_PROBE_DIR="${CMAKE_CURRENT_BINARY_DIR}/version_probe")
