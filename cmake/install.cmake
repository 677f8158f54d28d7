# What `cmake --install` puts where, and the Debian package that CPack makes of it
# (scripts/package). The programs go to bin, not sbin: besides the system service, any user
# runs the daemon for himself (the user service) and stops it with exittav, and scripts of
# every user call tavsem and tavcheck.

# share/doc/tarvonel, not the project's capitalised name.
set(CMAKE_INSTALL_DOCDIR "share/doc/tarvonel" CACHE PATH "Documentation (DATAROOTDIR/doc/tarvonel)")
include(GNUInstallDirs)

# The units go below the prefix: /usr/lib/systemd/system and /usr/lib/systemd/user for /usr,
# /usr/local/lib/systemd/... for /usr/local; systemd looks in all of them. systemd's
# pkg-config file is not asked: on some Debian releases it still names /lib/systemd/system.
set(unit_dir_system "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
set(unit_dir_user "${CMAKE_INSTALL_PREFIX}/lib/systemd/user")
set(TARVONEL_SYSTEM_UNIT_DIR "${unit_dir_system}" CACHE PATH "Where the system unit tarvonel.service goes")
set(TARVONEL_USER_UNIT_DIR "${unit_dir_user}" CACHE PATH "Where the user unit tarvonel.service goes")

# The programs, and the manual pages, each in the section its name ends with. A new tool
# joins both lists.
set(TARVONEL_PROGRAMS tarvonel exittav tavsem tavcheck tavweb)
set(TARVONEL_MAN_PAGES tarvonel.8 exittav.8 tavsem.1 tavcheck.1 tavweb.1 tarvonel.events.5)

# The paths the units, the default events file and the package scripts name.
set(TARVONEL_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}")
set(TARVONEL_SYSCONFDIR "${CMAKE_INSTALL_FULL_SYSCONFDIR}")
set(TARVONEL_DOCDIR "${CMAKE_INSTALL_FULL_DOCDIR}")
set(packaging_out "${CMAKE_BINARY_DIR}/packaging")
configure_file(packaging/systemd/tarvonel.service.in ${packaging_out}/system/tarvonel.service @ONLY)
configure_file(packaging/systemd/tarvonel-user.service.in ${packaging_out}/user/tarvonel.service @ONLY)
# The status page beside the system service; installed, never enabled by the installation.
configure_file(packaging/systemd/tarvonel-web.service.in ${packaging_out}/system/tarvonel-web.service @ONLY)
configure_file(packaging/events.tav ${packaging_out}/events.tav @ONLY)

install(TARGETS ${TARVONEL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Debian wants its manual pages compressed (scripts/package asks for it); gzip -n leaves the
# time stamp out, so that the same page always gives the same file.
option(TARVONEL_COMPRESS_MAN_PAGES "Install the manual pages compressed with gzip" OFF)
foreach(page IN LISTS TARVONEL_MAN_PAGES)
  string(REGEX REPLACE "^.*\\.([1-9])$" "\\1" section ${page})
  set(installed ${CMAKE_SOURCE_DIR}/man/${page})
  if(TARVONEL_COMPRESS_MAN_PAGES)
    set(installed ${packaging_out}/man/${page}.gz)
    add_custom_command(OUTPUT ${installed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}/man
      COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/man/${page} > ${installed}
      DEPENDS man/${page} VERBATIM)
    list(APPEND compressed_pages ${installed})
  endif()
  install(FILES ${installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
if(compressed_pages)
  add_custom_target(man_pages ALL DEPENDS ${compressed_pages})
endif()
install(FILES ${packaging_out}/system/tarvonel.service ${packaging_out}/system/tarvonel-web.service
  DESTINATION ${TARVONEL_SYSTEM_UNIT_DIR})
install(FILES ${packaging_out}/user/tarvonel.service DESTINATION ${TARVONEL_USER_UNIT_DIR})
install(FILES packaging/tarvonel.logrotate DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/logrotate.d RENAME tarvonel)
install(FILES ${packaging_out}/events.tav DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/tarvonel)
install(FILES examples/events.tav DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES README.md packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Files only a Debian package has (scripts/package asks for them): its changelog, which
# names the package's version and whose first entry must be of this version of the
# programs, and lintian's overrides, each with the reason.
option(TARVONEL_DEBIAN_FILES "Install the Debian changelog and the lintian overrides" OFF)
file(STRINGS packaging/debian/changelog changelog_top LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/debian/changelog)
if(NOT changelog_top MATCHES "^tarvonel \\(([^-]+)-([^)]+)\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: no first line 'tarvonel (VERSION-REVISION) ...'")
endif()
set(debian_upstream_version ${CMAKE_MATCH_1})
set(debian_revision ${CMAKE_MATCH_2})
if(TARVONEL_DEBIAN_FILES)
  if(NOT debian_upstream_version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/debian/changelog begins with version ${debian_upstream_version}, "
      "the programs are ${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}-1")
  endif()
  set(changelog_gz ${packaging_out}/debian/changelog.Debian.gz)
  add_custom_command(OUTPUT ${changelog_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}/debian
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/debian/changelog > ${changelog_gz}
    DEPENDS packaging/debian/changelog VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS ${changelog_gz})
  install(FILES ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES packaging/debian/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tarvonel)
endif()

# The Debian package. Files below /etc are the administrator's: dpkg keeps his changes.
file(WRITE ${packaging_out}/debian/conffiles
  "${CMAKE_INSTALL_FULL_SYSCONFDIR}/tarvonel/events.tav\n"
  "${CMAKE_INSTALL_FULL_SYSCONFDIR}/logrotate.d/tarvonel\n")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvonel)
set(CPACK_PACKAGE_VENDOR "Tarvonel")
set(CPACK_PACKAGE_CONTACT "Tarvonel developers <tarvonel@tarvonel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "event scheduler daemon: time, flag files, file masks, semaphores, REXX")
set(CPACK_PACKAGE_DESCRIPTION "Tarvonel reads an events file of named events (time of day, fixed period,
flag files, file masks, file changes, named semaphores posted by other
processes, REXX conditions) and runs their command blocks on one worker thread
per group. exittav stops it in order; tavsem posts and waits for its
semaphores from scripts; tavcheck checks an events file, explains it and shows
when its time events run; tavweb shows the daemon, its schedule and its runs
on a read-only web page. Includes a system and a user unit for systemd, and a
system unit of the status page.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${debian_revision})
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "logrotate, sqlite3")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${packaging_out}/debian/conffiles;${CMAKE_SOURCE_DIR}/packaging/debian/postinst;${CMAKE_SOURCE_DIR}/packaging/debian/prerm;${CMAKE_SOURCE_DIR}/packaging/debian/postrm")
include(CPack)

if(TARVONEL_TESTS)
  add_test(NAME install.staging
    COMMAND ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_INSTALL_FULL_BINDIR}
      ${CMAKE_INSTALL_FULL_MANDIR} ${CMAKE_INSTALL_FULL_SYSCONFDIR} ${CMAKE_INSTALL_FULL_DOCDIR}
      ${TARVONEL_SYSTEM_UNIT_DIR} ${TARVONEL_USER_UNIT_DIR})
  set_tests_properties(install.staging PROPERTIES LABELS install)
endif()
