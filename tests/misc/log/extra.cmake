add_executable(logging_program ${CMAKE_CURRENT_LIST_DIR}/program/logging_program.cpp)
target_link_libraries(logging_program PRIVATE wyx_misc)
add_dependencies(${test} logging_program)
