add_executable(empty_program support/empty_program.cpp)
target_link_libraries(empty_program PRIVATE wyx_misc)
add_dependencies(${bench} empty_program)
