add_dependencies(${test} archive_packer terrain_stitcher walkmesh_baker)
target_link_libraries(${test} PRIVATE support_3d)
