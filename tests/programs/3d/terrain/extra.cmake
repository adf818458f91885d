add_dependencies(${test} prop_heightfit terrain_printer terrain_relations terrain_seam_checker terrain_stitcher)
target_link_libraries(${test} PRIVATE terrain_stitcher_steps wyx_plor)
