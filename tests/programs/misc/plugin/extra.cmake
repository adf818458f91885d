add_dependencies(${test} warning_tally_plugin)
