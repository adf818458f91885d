add_dependencies(${test} crowd_proxy_packer crowd_texture_baker)
