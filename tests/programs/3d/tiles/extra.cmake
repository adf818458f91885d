add_dependencies(${test} horizon_tile_packer tileset_slimmer)
