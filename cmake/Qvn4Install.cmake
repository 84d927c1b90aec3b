# `cmake --install`: the program in a folder of its own with what it loads from beside itself (help pages, the
# icon pack and key-recording libraries once they are built), a command of that name in bin/, and the desktop
# launcher and program icon where desktops look for them.
include(GNUInstallDirs)

set(QVN4_INSTALL_PROGRAM_DIR "lib/quilvane2" CACHE STRING "Folder of the program and its files, under the prefix")

install(TARGETS Quilvane2 RUNTIME DESTINATION ${QVN4_INSTALL_PROGRAM_DIR})
# The manual as the build has it: the page and whatever screenshots the tests have taken by now.
install(DIRECTORY ${PROJECT_BINARY_DIR}/help/ DESTINATION ${QVN4_INSTALL_PROGRAM_DIR}/help)

# Libraries the program loads by file name from its own folder, installed when their targets exist.
foreach(library IN ITEMS QVN4RsrcPack Tamblen)
    if(TARGET ${library})
        install(TARGETS ${library} LIBRARY DESTINATION ${QVN4_INSTALL_PROGRAM_DIR})
    endif()
endforeach()
# The installer watcher, a console program nothing starts, ships beside the program.
install(TARGETS setupwatch RUNTIME DESTINATION ${QVN4_INSTALL_PROGRAM_DIR})

# bin/Quilvane2 is a relative link, so the program still finds its folder (it reads its own resolved path) and
# the tree can be moved with DESTDIR or another prefix.
file(RELATIVE_PATH qvn4_program_from_bin "/${CMAKE_INSTALL_BINDIR}" "/${QVN4_INSTALL_PROGRAM_DIR}/Quilvane2")
install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(REMOVE \"\${bin}/Quilvane2\")
    message(STATUS \"Installing: \${bin}/Quilvane2 -> ${qvn4_program_from_bin}\")
    file(CREATE_LINK \"${qvn4_program_from_bin}\" \"\${bin}/Quilvane2\" SYMBOLIC)
")

# Access for the logged-in user to the USB and HID interfaces the drivers open (udev looks under the prefix's
# lib/udev/rules.d for /usr; other prefixes need the file copied or linked to /etc/udev/rules.d).
install(FILES ${PROJECT_SOURCE_DIR}/resources/udev/70-quilvane2.rules DESTINATION lib/udev/rules.d)

install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/quilvane2.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
set(qvn4_icon ${PROJECT_SOURCE_DIR}/resources/icons/IDI_AAMAINICON.svg)
install(FILES ${qvn4_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME quilvane2.svg)

# The icon theme wants bitmaps too, 48x48 at the least; they are drawn from the same SVG at build time.
find_package(Qt6 REQUIRED COMPONENTS Svg)
add_executable(qvn4_render_icon ${PROJECT_SOURCE_DIR}/resources/desktop/RenderIcon.cpp)
target_link_libraries(qvn4_render_icon PRIVATE Qt6::Gui Qt6::Svg)
set(qvn4_icon_sizes 16 24 32 48 64 128 256)
set(qvn4_icon_pngs)
foreach(size IN LISTS qvn4_icon_sizes)
    list(APPEND qvn4_icon_pngs ${PROJECT_BINARY_DIR}/icons/${size}x${size}/quilvane2.png)
    install(FILES ${PROJECT_BINARY_DIR}/icons/${size}x${size}/quilvane2.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_command(OUTPUT ${qvn4_icon_pngs}
                   COMMAND qvn4_render_icon ${qvn4_icon} ${PROJECT_BINARY_DIR}/icons ${qvn4_icon_sizes}
                   DEPENDS qvn4_render_icon ${qvn4_icon} VERBATIM)
add_custom_target(qvn4_program_icons ALL DEPENDS ${qvn4_icon_pngs})

# The session bus service that starts the program for automation clients, once there is one to ship.
set(qvn4_dbus_service ${PROJECT_SOURCE_DIR}/resources/dbus/Quilvane2.App.service.in)
if(EXISTS ${qvn4_dbus_service})
    set(QVN4_INSTALLED_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}/Quilvane2)
    configure_file(${qvn4_dbus_service} ${PROJECT_BINARY_DIR}/Quilvane2.App.service @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/Quilvane2.App.service DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/services)
endif()
