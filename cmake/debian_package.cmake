# The Debian package, built from an install of this tree by `./dev package`.
# Its dependencies on shared libraries are worked out by dpkg-shlibdeps; Qt's
# platform plugins come on top, since the station loads them at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ombralens)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "capture station of a document camera")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "A clerk puts a document under the camera, sees the live picture, tunes crop,\n"
       "background and black-edge removal, quality and rotation, and takes photographs.\n"
       "A calling program hands work over through files in the user's Documents folder\;\n"
       "ombralens-shoot does the caller's side for scripts. Includes the Pixolancer\n"
       "capture library with its C header and pkg-config file.")
set(CPACK_PACKAGE_CONTACT "Ombralens developers <developers@ombralens.org>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://ombralens.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
