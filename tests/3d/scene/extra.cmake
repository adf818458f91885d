add_library(sample_models MODULE ${CMAKE_CURRENT_LIST_DIR}/sample_models/sample_models.cpp)
target_link_libraries(sample_models PRIVATE wyx_3d)
add_dependencies(${test} sample_models)
