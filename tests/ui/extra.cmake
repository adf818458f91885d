find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${test} PRIVATE Qt6::Test)
