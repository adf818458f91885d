add_dependencies(${test} terrain_illuminator terrain_seam_checker tint_catalog_packer)
