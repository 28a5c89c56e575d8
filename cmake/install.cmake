# Install rules: `cmake --install <build> [--prefix <dir>]`, also staged
# with DESTDIR. Included at the end of the top-level CMakeLists.txt; loops
# over the program records. For the prefix /usr (prefix /usr/local in
# brackets):
#
#   /usr/bin/Dipol, Kreis, vantor-host
#   /usr/bin/RUN                  -> ../lib/vantor/RUN (relative)
#   /usr/lib/vantor/RUN           the real program file
#   /usr/lib/vantor/config.run    -> /etc/vantor/config.run
#                                 (-> ../../etc/vantor/config.run)
#   /etc/vantor/config.run        written only where there is none yet
#                                 (/usr/local/etc/vantor/config.run)
#   /usr/share/man/man1/*.1
#   /usr/share/vantor/dos/*.EXE   when the MS-DOS programs were built
#   (vantor-node, its pages and the node examples: node/install.cmake)
#
# RUN reads config.run beside its real program file, so that file lives in
# a folder of its own with a link to the configuration in sysconfdir. The
# programs directory that config.run names, /srv/vantor/programs by default
# (VANTOR_PROGRAMS_DIR), is the site's: the install does not create it.
# vantor-host starts the programs of its own folder, so it sits in bin
# beside Dipol, Kreis and the RUN link.
include(GNUInstallDirs)

set(VANTOR_RUN_REAL_DIR "lib/vantor"
    CACHE STRING "Folder of the installed RUN and the link to its config.run")
set(VANTOR_PROGRAMS_DIR "/srv/vantor/programs"
    CACHE STRING "The programs directory the installed config.run names (relative: below the prefix)")

set(vantor_man_dir "${CMAKE_INSTALL_MANDIR}/man1")
get_property(vantor_programs GLOBAL PROPERTY VANTOR_PROGRAMS)

# Each program's manual page is man/NAME.1. A program that reads its
# configuration beside its real program file (READS_CONFIG) gets a folder of
# its own; the others go straight into bin.
set(vantor_config_program "")
foreach(program IN LISTS vantor_programs)
  install(FILES "${CMAKE_SOURCE_DIR}/man/${program}.1" DESTINATION "${vantor_man_dir}")
  vantor_program_property(${program} READS_CONFIG reads_config)
  if(NOT reads_config)
    install(TARGETS ${program} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    continue()
  endif()
  if(vantor_config_program)
    message(FATAL_ERROR "install: ${vantor_config_program} and ${program} would share one config.run")
  endif()
  set(vantor_config_program ${program})
  install(TARGETS ${program} RUNTIME DESTINATION "${VANTOR_RUN_REAL_DIR}")

  # At install time, where the prefix is final, the links and the default
  # configuration (install_config.cmake).
  install(CODE "
    set(vantor_program \"${program}\")
    set(vantor_bin_dir \"${CMAKE_INSTALL_BINDIR}\")
    set(vantor_run_dir \"${VANTOR_RUN_REAL_DIR}\")
    set(vantor_sysconf_dir \"${CMAKE_INSTALL_SYSCONFDIR}\")
    set(vantor_programs_dir \"${VANTOR_PROGRAMS_DIR}\")
    set(vantor_config_source \"${CMAKE_SOURCE_DIR}/examples/config.run\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/install_config.cmake\")")
endforeach()

install(TARGETS vantor-host RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${CMAKE_SOURCE_DIR}/man/vantor-host.1" DESTINATION "${vantor_man_dir}")

# The MS-DOS programs, for a sysop who runs the original host: only what the
# MS-DOS build has left in the build tree, where that build is on.
if(TARGET msdos)
  foreach(program IN LISTS vantor_programs)
    vantor_program_property(${program} DOS_NAME dos_name)
    install(FILES "${CMAKE_BINARY_DIR}/dos/${dos_name}.EXE"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/vantor/dos" OPTIONAL)
  endforeach()
endif()

# install_tree: installs this build staged with DESTDIR, for the configured
# prefix and for the prefix /usr, and runs the installed programs through
# the installed vantor-host. A cross build leaves it to the native one: the
# layout is the same, and the installed programs could not start each other.
if(BUILD_TESTING AND NOT CMAKE_CROSSCOMPILING)
  set(vantor_install_test_args)
  foreach(program IN LISTS vantor_programs ITEMS vantor-host vantor-node)
    list(APPEND vantor_install_test_args --built ${program})
  endforeach()
  add_test(NAME install_tree
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/install/test_install_tree.py
            --cmake ${CMAKE_COMMAND}
            --build-dir ${CMAKE_BINARY_DIR}
            --config $<CONFIG>
            --prefix ${CMAKE_INSTALL_PREFIX}
            --bindir ${CMAKE_INSTALL_BINDIR}
            --run-dir ${VANTOR_RUN_REAL_DIR}
            --libexecdir ${CMAKE_INSTALL_LIBEXECDIR}
            --sysconfdir ${CMAKE_INSTALL_SYSCONFDIR}
            --programs-dir ${VANTOR_PROGRAMS_DIR}
            --mandir ${CMAKE_INSTALL_MANDIR}
            --docdir ${VANTOR_DOC_DIR}
            ${vantor_install_test_args})
  # 77: a program is not built here, or groff is missing; nothing failed.
  set_tests_properties(install_tree PROPERTIES SKIP_RETURN_CODE 77)

  # install_pages: the installed manual pages as a sysop meets them: apropos
  # over a whatis database of the staged tree, SEE ALSO, and vantor-node(7)
  # against the node examples installed beside it.
  add_test(NAME install_pages
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/install/test_pages.py
            --cmake ${CMAKE_COMMAND}
            --build-dir ${CMAKE_BINARY_DIR}
            --config $<CONFIG>
            --prefix ${CMAKE_INSTALL_PREFIX}
            --mandir ${CMAKE_INSTALL_MANDIR}
            --docdir ${VANTOR_DOC_DIR})
  # 77: groff or man-db is missing; nothing failed.
  set_tests_properties(install_pages PROPERTIES SKIP_RETURN_CODE 77)
endif()
