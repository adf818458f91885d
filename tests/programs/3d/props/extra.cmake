add_dependencies(${test} prop_boundsmaker prop_merger prop_reporter)
