add_dependencies(${test} terrain_illuminator terrain_relations)
