# Installs the build into a fresh prefix and checks what a desktop needs from it: the command, the program's
# own folder, the device access rules (checked by CheckUdevRules.cmake), a launcher that desktop-file-validate
# accepts and that names a command and an icon installed.
# Run as: cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -P CheckInstall.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE result
                OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(launcher ${PREFIX}/share/applications/quilvane2.desktop)
foreach(file ${launcher} ${PREFIX}/share/icons/hicolor/scalable/apps/quilvane2.svg
        ${PREFIX}/share/icons/hicolor/48x48/apps/quilvane2.png ${PREFIX}/bin/Quilvane2
        ${PREFIX}/lib/quilvane2/Quilvane2 ${PREFIX}/lib/quilvane2/help/Quilvane2.html)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

set(RULES ${PREFIX}/lib/udev/rules.d/70-quilvane2.rules)
if(NOT EXISTS ${RULES})
    message(FATAL_ERROR "not installed: ${RULES}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/CheckUdevRules.cmake)

find_program(VALIDATE desktop-file-validate)
if(NOT VALIDATE)
    message("SKIPPED: desktop-file-validate is not installed (Debian package desktop-file-utils)")
    return()
endif()

execute_process(COMMAND ${VALIDATE} ${launcher} RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT result EQUAL 0 OR said MATCHES "error")
    message(FATAL_ERROR "desktop-file-validate refuses ${launcher}:\n${said}")
endif()

# The launcher's command and icon are the ones installed.
file(STRINGS ${launcher} exec REGEX "^Exec=")
file(STRINGS ${launcher} icon REGEX "^Icon=")
string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" exec "${exec}")
string(REGEX REPLACE "^Icon=" "" icon "${icon}")
if(NOT EXISTS ${PREFIX}/bin/${exec})
    message(FATAL_ERROR "the launcher runs ${exec}, which is not in ${PREFIX}/bin")
endif()
file(GLOB icons ${PREFIX}/share/icons/hicolor/*/apps/${icon}.*)
if(NOT icons)
    message(FATAL_ERROR "the launcher's icon ${icon} is not installed")
endif()

# The command in bin/ runs the program from its own folder.
execute_process(COMMAND ${PREFIX}/bin/${exec} --version RESULT_VARIABLE result OUTPUT_VARIABLE version)
if(NOT result EQUAL 0 OR NOT version MATCHES "^Quilvane2 [0-9]")
    message(FATAL_ERROR "${PREFIX}/bin/${exec} --version gave ${result}: ${version}")
endif()
message("installed and valid: ${PREFIX}")
