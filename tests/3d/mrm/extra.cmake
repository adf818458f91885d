# The collapse queue is tested on its own.
target_include_directories(${test} PRIVATE ${PROJECT_SOURCE_DIR}/src)
