# `make install`: the program, its resources, and what registers it with the
# desktop (the entry that opens .tsy plans, their file type, the icon),
# laid out as the freedesktop specifications say. DESTDIR is honoured.
include(GNUInstallDirs)

set(TESSARY_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/Resources/desktop)

install(TARGETS tessary RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The bundle: <prefix>/share/tessary, where the program looks beside its bin
# folder. The desktop files and the test data stay out.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tessary
        PATTERN desktop EXCLUDE
        PATTERN test EXCLUDE)
install(FILES ${TESSARY_DESKTOP_DIR}/tessary.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TESSARY_DESKTOP_DIR}/tessary.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
foreach(size 48 64 128 256)
  install(FILES ${TESSARY_DESKTOP_DIR}/icons/tessary-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME tessary.png)
endforeach()
install(FILES ${TESSARY_DESKTOP_DIR}/icons/tessary.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The desktop's caches are brought up to date when installing for this
# machine; a staged install (DESTDIR, a package) leaves that to its own
# install step.
find_program(TESSARY_UPDATE_MIME update-mime-database)
find_program(TESSARY_UPDATE_DESKTOP update-desktop-database)
find_program(TESSARY_UPDATE_ICONS gtk-update-icon-cache)
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    set(share \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
    if(EXISTS \"${TESSARY_UPDATE_MIME}\")
      execute_process(COMMAND \"${TESSARY_UPDATE_MIME}\" \"\${share}/mime\")
    endif()
    if(EXISTS \"${TESSARY_UPDATE_DESKTOP}\")
      execute_process(COMMAND \"${TESSARY_UPDATE_DESKTOP}\" -q \"\${share}/applications\")
    endif()
    if(EXISTS \"${TESSARY_UPDATE_ICONS}\" AND EXISTS \"\${share}/icons/hicolor/index.theme\")
      execute_process(COMMAND \"${TESSARY_UPDATE_ICONS}\" -q -t \"\${share}/icons/hicolor\")
    endif()
  endif()
")
