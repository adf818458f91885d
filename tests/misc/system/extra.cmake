add_library(sample_library MODULE ${CMAKE_CURRENT_LIST_DIR}/sample_library/sample_library.cpp)
target_link_libraries(sample_library PRIVATE wyx_misc)
add_dependencies(${test} sample_library)
