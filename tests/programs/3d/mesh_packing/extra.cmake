add_dependencies(${test} lumel_compactor rough_model_packer)
target_link_libraries(${test} PRIVATE lumel_compactor_steps)
