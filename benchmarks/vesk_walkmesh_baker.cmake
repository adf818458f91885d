add_dependencies(${bench} walkmesh_baker)
target_link_libraries(${bench} PRIVATE support_3d)
