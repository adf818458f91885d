target_link_libraries(${bench} PRIVATE asset_syncer_steps glossary_browser_steps)
