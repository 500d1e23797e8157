# packaging/deb.cmake: the Debian package, made by CPack from the install rules.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME doridaduzadi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${DZD_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "1999 MS-DOS demo by ZRM, ported to SDL2")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime libraries, read off the installed programs by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The summary above is its first line; CPack indents and wraps the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[Doridaduzadi is a demo: module music plays while a scripted sequence of
pictures, palette fades, captions, a poem and a fire effect follows the
music's play position, about three minutes long.

This port keeps the original's timing and shows its 320x200, 256-colour
picture in a window with sharp scaling and real sound. Start it from a
terminal with the command doridaduzadi.]=])
include(CPack)
