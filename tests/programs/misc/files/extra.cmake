add_dependencies(${test} archive_packer grid_neighbour_lister markup_bundler name_harvester record_id_assigner
    record_id_lister watchdog_runner)
