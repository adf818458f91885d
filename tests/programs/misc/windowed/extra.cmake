find_package(Qt6 REQUIRED COMPONENTS Test)
add_dependencies(${test} asset_syncer delta_porter glossary_browser installer_launcher)
target_link_libraries(${test} PRIVATE asset_syncer_steps delta_porter_steps glossary_browser_steps
    installer_launcher_steps Qt6::Test)
