add_dependencies(${test} atlas_packer image_compressor image_shrinker image_slicer tint_catalog_packer)
target_link_libraries(${test} PRIVATE tint_catalog_packer_steps)
