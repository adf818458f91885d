add_dependencies(${test} portal_inspector)
target_link_libraries(${test} PRIVATE portal_inspector_steps)
