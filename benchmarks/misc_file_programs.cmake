add_dependencies(${bench} archive_packer name_harvester record_id_assigner)
