add_dependencies(${bench} terrain_illuminator)
