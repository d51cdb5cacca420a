find_package(fmt REQUIRED)
target_link_libraries(tlv PUBLIC fmt::fmt)
