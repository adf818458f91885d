add_dependencies(${test} portal_inspector)
target_link_libraries(${test} PRIVATE portal_inspector_steps)
add_dependencies(${test} world_maker)
target_compile_definitions(${test} PRIVATE WYX_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
