# The logger's written-once set (Boost.Container flat_set, header-only)
find_package(Boost 1.74 REQUIRED CONFIG COMPONENTS headers)
target_link_libraries(tlv PUBLIC Boost::headers)
