# Install rules: `cmake --install <build> [--prefix <dir>]`. Included at the
# end of the top-level CMakeLists.txt; loops over the program records.
#
#   <prefix>/bin/Dipol, Kreis, vantor-host
#   <prefix>/bin/RUN                       -> ../libexec/vantor/RUN (relative)
#   <prefix>/libexec/vantor/RUN            the real file; config.run goes here
#   <prefix>/libexec/vantor/config.run.example
#   <prefix>/libexec/vantor/programs/      the programs directory of the example
#   <prefix>/share/man/man1/*.1
#   <prefix>/share/vantor/dos/*.EXE        when the MS-DOS programs were built
#
# RUN reads config.run beside its real program file, so it lives in a folder
# of its own; the install never writes config.run itself, only the example.
# vantor-host starts the programs of its own folder, so it sits in bin beside
# Dipol, Kreis and the RUN link.
include(GNUInstallDirs)

set(VANTOR_RUN_INSTALL_DIR "${CMAKE_INSTALL_LIBEXECDIR}/vantor"
    CACHE STRING "Folder of the installed RUN and its config.run")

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
  install(TARGETS ${program} RUNTIME DESTINATION "${VANTOR_RUN_INSTALL_DIR}")
  install(DIRECTORY DESTINATION "${VANTOR_RUN_INSTALL_DIR}/programs")

  # At install time, where the prefix is final: the relative link bin/RUN
  # and the example configuration naming the installed programs directory.
  set(vantor_run_code [==[
    set(vantor_program "@program@")
    set(vantor_bin_dir "@CMAKE_INSTALL_BINDIR@")
    set(vantor_run_dir "@VANTOR_RUN_INSTALL_DIR@")
    foreach(vantor_dir vantor_bin_dir vantor_run_dir)
      if(NOT IS_ABSOLUTE "${${vantor_dir}}")
        set(${vantor_dir} "${CMAKE_INSTALL_PREFIX}/${${vantor_dir}}")
      endif()
    endforeach()

    file(RELATIVE_PATH vantor_target "${vantor_bin_dir}" "${vantor_run_dir}/${vantor_program}")
    set(vantor_link "$ENV{DESTDIR}${vantor_bin_dir}/${vantor_program}")
    message(STATUS "Installing: ${vantor_link} -> ${vantor_target}")
    file(MAKE_DIRECTORY "$ENV{DESTDIR}${vantor_bin_dir}")
    file(CREATE_LINK "${vantor_target}" "${vantor_link}" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${vantor_link}")

    # file(READ) drops the CR of each line end; the example gets CR LF back,
    # so that the same file also serves RUN.EXE, which ends lines at CR.
    file(READ "@CMAKE_SOURCE_DIR@/examples/config.run" vantor_config)
    string(REPLACE "/usr/local/libexec/vantor/programs" "${vantor_run_dir}/programs"
           vantor_config "${vantor_config}")
    set(vantor_example "$ENV{DESTDIR}${vantor_run_dir}/config.run.example")
    message(STATUS "Installing: ${vantor_example}")
    file(CONFIGURE OUTPUT "${vantor_example}" CONTENT "${vantor_config}"
         @ONLY NEWLINE_STYLE CRLF)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${vantor_example}")
  ]==])
  string(CONFIGURE "${vantor_run_code}" vantor_run_code @ONLY)
  install(CODE "${vantor_run_code}")
endforeach()

install(TARGETS vantor-host RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${CMAKE_SOURCE_DIR}/man/vantor-host.1" DESTINATION "${vantor_man_dir}")

# The MS-DOS programs, for a sysop who runs the original host: only what the
# MS-DOS build has left in the build tree.
foreach(program IN LISTS vantor_programs)
  vantor_program_property(${program} DOS_NAME dos_name)
  install(FILES "${CMAKE_BINARY_DIR}/dos/${dos_name}.EXE"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/vantor/dos" OPTIONAL)
endforeach()

# install_tree: installs this build into a scratch prefix and runs the
# installed programs through the installed vantor-host.
if(BUILD_TESTING)
  set(vantor_install_test_args)
  foreach(program IN LISTS vantor_programs ITEMS vantor-host vantor-node)
    list(APPEND vantor_install_test_args --built ${program})
  endforeach()
  add_test(NAME install_tree
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/install/test_install_tree.py
            --cmake ${CMAKE_COMMAND}
            --build-dir ${CMAKE_BINARY_DIR}
            --config $<CONFIG>
            --bindir ${CMAKE_INSTALL_BINDIR}
            --run-dir ${VANTOR_RUN_INSTALL_DIR}
            --mandir ${CMAKE_INSTALL_MANDIR}
            --docdir ${VANTOR_DOC_DIR}
            ${vantor_install_test_args})
  # 77: a program is not built here, or groff is missing; nothing failed.
  set_tests_properties(install_tree PROPERTIES SKIP_RETURN_CODE 77)
endif()
