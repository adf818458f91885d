add_dependencies(${test} walkmesh_baker)
target_link_libraries(${test} PRIVATE walkmesh_baker_steps support_3d)
