add_dependencies(${test} motion_packer motion_suite_packer)
