# Where `cmake --install` puts things, and the Debian package made from the same rules:
#   cmake --build build && cpack --config build/CPackConfig.cmake -B build/package
# Included from the root CMakeLists.txt once the mosaro and mosaro-collage targets exist.
include(GNUInstallDirs)

# The one application id: the desktop file, the metainfo and the icons are named by it, and the
# desktop program announces it with QGuiApplication::setDesktopFileName.
set(MOSARO_APP_ID io.github.mosaro.Mosaro)
set(mosaro_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS mosaro-collage RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Debian looks for the licence in /usr/share/doc/<package>/copyright.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/mosaro RENAME copyright)

# The desktop entry, its metainfo and the icons describe the desktop program, so they come only
# with it: a menu entry whose program is missing would be worse than none.
if(MOSARO_BUILD_APP)
  install(TARGETS mosaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${mosaro_packaging_dir}/${MOSARO_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${mosaro_packaging_dir}/${MOSARO_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
  install(DIRECTORY ${mosaro_packaging_dir}/icons/hicolor
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons)
  # Debian ships man pages compressed; -n keeps the name and time stamp out, for reproducible
  # packages, and -k keeps the configured page that the rule depends on.
  configure_file(${mosaro_packaging_dir}/mosaro.1.in ${PROJECT_BINARY_DIR}/man/mosaro.1 @ONLY)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/man/mosaro.1.gz
    COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/man/mosaro.1
    DEPENDS ${PROJECT_BINARY_DIR}/man/mosaro.1
    VERBATIM)
  add_custom_target(mosaro-man ALL DEPENDS ${PROJECT_BINARY_DIR}/man/mosaro.1.gz)
  install(FILES ${PROJECT_BINARY_DIR}/man/mosaro.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The man page is made from the program's own --help, so it cannot drift from the options; the
# .h2m file adds what --help does not say.
find_program(HELP2MAN_EXECUTABLE help2man)
if(HELP2MAN_EXECUTABLE)
  set(mosaro_man ${PROJECT_BINARY_DIR}/man/mosaro-collage.1)
  add_custom_command(
    OUTPUT ${mosaro_man}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    # The page is English whatever language the builder's terminal speaks.
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANGUAGE=
            ${HELP2MAN_EXECUTABLE} --no-info --no-discard-stderr
            --version-string=${PROJECT_VERSION}
            --include=${mosaro_packaging_dir}/mosaro-collage.h2m
            "--name=make a group photo of a web forum's members"
            --output=${mosaro_man} $<TARGET_FILE:mosaro-collage>
    COMMAND gzip -9nf ${mosaro_man}
    DEPENDS mosaro-collage ${mosaro_packaging_dir}/mosaro-collage.h2m
    COMMENT "Writing the mosaro-collage man page"
    VERBATIM)
  add_custom_target(mosaro-collage-man ALL DEPENDS ${mosaro_man}.gz)
  install(FILES ${mosaro_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "help2man not found: mosaro-collage gets no man page")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mosaro)
set(CPACK_PACKAGE_VENDOR "The Mosaro developers")
set(CPACK_PACKAGE_CONTACT "The Mosaro developers <mosaro@users.noreply.github.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://github.com/mosaro/mosaro)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "group photo of a web forum's members")
# Separate lines, because dpkg shows the long description as written.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Mosaro reads a forum's member ranking, downloads every member's avatar and"
  "lays the avatars out as a grid that can be saved as a picture. The package"
  "holds the desktop program and mosaro-collage, which does the same from a"
  "terminal.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The default build keeps debug information; a package for users does not need it.
set(CPACK_STRIP_FILES ON)
# Without this the folders in the archive take the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps sees only linked libraries. Forum pages and avatars come over https, which needs
# the CA bundle. Names are drawn in a CJK font and emoji in colour from the colour-emoji font. Qt
# loads its X11 platform plugin at run time; the interface text is Chinese, and Qt's own dialogs
# speak it with Qt's translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS ca-certificates)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "fonts-wqy-microhei | fonts-noto-cjk, fonts-noto-color-emoji")
if(MOSARO_BUILD_APP)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-qpa-plugins")
  string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", qt6-translations-l10n")
endif()

include(CPack)
