add_dependencies(${test} interior_walkmesh_baker)
