add_dependencies(${test} shade_hull_maker)
