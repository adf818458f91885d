add_library(sample_library MODULE ${CMAKE_CURRENT_LIST_DIR}/sample_library/sample_library.cpp)
target_link_libraries(sample_library PRIVATE wyx_misc)
add_dependencies(${test} sample_library)

# Built against a function that no program has, as a plug-in built for another version of the engine would be.
add_library(stale_library MODULE ${CMAKE_CURRENT_LIST_DIR}/sample_library/stale_library.cpp)
target_link_options(stale_library PRIVATE LINKER:-z,undefs)
add_dependencies(${test} stale_library)
