add_dependencies(${bench} atlas_packer image_compressor)
target_link_libraries(${bench} PRIVATE Squish::Squish)
