add_dependencies(${test} markup_bundler prop_reporter shade_hull_maker terrain_illuminator terrain_prop_illuminator
                 terrain_seam_checker tint_catalog_packer)
