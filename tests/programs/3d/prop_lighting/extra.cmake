add_dependencies(${test} interior_walkmesh_baker prop_illuminator terrain_prop_illuminator)
target_link_libraries(${test} PRIVATE support_vesk)
