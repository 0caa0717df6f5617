# The installer, build-win/pictora-4.5-setup.exe, made by makensis from installer/pictora.nsi
# with the list of files the program needs: the two programs, what cmake/WindowsRuntime.cmake
# puts beside them, and the supplied files. The uninstaller deletes exactly that list, so
# that files the user keeps in the program's folder (list files) stay.

find_program(PICTORA_MAKENSIS makensis)
if(NOT PICTORA_MAKENSIS)
  message(STATUS "makensis not found (Debian's nsis): no installer")
  return()
endif()

file(GLOB_RECURSE assets RELATIVE ${CMAKE_SOURCE_DIR}/assets ${CMAKE_SOURCE_DIR}/assets/*)
set(files pictora.exe pict4.exe ${PICTORA_WINDOWS_DLLS} ${PICTORA_WINDOWS_PLUGINS}
  translations/qtbase_ru.qm ${assets})
# Grouped by folder, the program's own folder first.
list(TRANSFORM files PREPEND "./" REGEX "^[^/]+$")
list(SORT files)
list(TRANSFORM files REPLACE "^\\./" "")

set(install "!macro InstallFiles\n")
set(uninstall "!macro UninstallFiles\n")
set(folders)
set(current "")
foreach(file IN LISTS files)
  get_filename_component(folder "${file}" DIRECTORY)
  string(REPLACE "/" "\\" target "${file}")
  string(REPLACE "/" "\\" targetFolder "${folder}")
  if(NOT folder STREQUAL current)
    string(APPEND install "  SetOutPath \"$INSTDIR\\${targetFolder}\"\n")
    set(current "${folder}")
    if(folder)
      list(APPEND folders "${targetFolder}")
    endif()
  endif()
  string(APPEND install "  File \"${PICTORA_OUTPUT_DIR}/${file}\"\n")
  string(APPEND uninstall "  Delete \"$INSTDIR\\${target}\"\n")
endforeach()
list(REMOVE_DUPLICATES folders)
list(REVERSE folders)
foreach(folder IN LISTS folders)
  string(APPEND uninstall "  RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
string(APPEND install "  SetOutPath \"$INSTDIR\"\n!macroend\n")
string(APPEND uninstall "!macroend\n")
set(list_file ${CMAKE_BINARY_DIR}/installer/files.nsh)
file(WRITE ${list_file} "${install}${uninstall}")

set(PICTORA_SETUP ${CMAKE_BINARY_DIR}/pictora-${PROJECT_VERSION}-setup.exe)
add_custom_command(OUTPUT ${PICTORA_SETUP}
  COMMAND ${PICTORA_MAKENSIS} -V2 -DBIN=${PICTORA_OUTPUT_DIR} -DFILES=${list_file}
    -DOUT=${PICTORA_SETUP} ${CMAKE_SOURCE_DIR}/installer/pictora.nsi
  DEPENDS pictora pict4 pictora_windows_runtime pictora_assets
    ${CMAKE_SOURCE_DIR}/installer/pictora.nsi ${list_file}
  COMMENT "Making the installer ${PICTORA_SETUP}")
add_custom_target(pictora_installer ALL DEPENDS ${PICTORA_SETUP})
