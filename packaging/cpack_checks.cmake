# Read by cpack before it packages: a Debian package installs under /usr,
# so it is made from a build configured for /usr, whose program looks for
# its modules there.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "the Debian package is made from a build configured with "
                        "-DCMAKE_INSTALL_PREFIX=/usr, not ${CPACK_PACKAGING_INSTALL_PREFIX}")
endif()
