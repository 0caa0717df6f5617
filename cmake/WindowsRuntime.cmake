# What the Windows programs load, copied beside them so that build-win/bin starts anywhere
# (and the test programs in it run under Wine): the Qt and MinGW runtime DLLs and libjpeg
# from the cross-built prefix, the platform, style and image plug-ins in the folders Qt
# looks for beside the executable, and the toolkit's Russian translations from the host
# Qt (they are the same files on every system).

if(DEFINED PICTORA_MINGW_PREFIX)
  set(prefix ${PICTORA_MINGW_PREFIX})
else()
  get_filename_component(prefix "${Qt6_DIR}/../../.." ABSOLUTE)
endif()
set(PICTORA_WINDOWS_DLLS
  Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Network.dll
  libjpeg-62.dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
# The test programs alone load Qt's test library.
set(test_dlls Qt6Test.dll)
set(PICTORA_WINDOWS_PLUGINS
  platforms/qwindows.dll platforms/qoffscreen.dll platforms/qminimal.dll
  styles/qwindowsvistastyle.dll imageformats/qjpeg.dll)

find_file(PICTORA_QTBASE_RU qtbase_ru.qm
  PATHS ${QT_HOST_PATH}/share/qt6/translations /usr/share/qt6/translations
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT PICTORA_QTBASE_RU)
  message(FATAL_ERROR "qtbase_ru.qm not found: install qt6-translations-l10n")
endif()

set(commands)
foreach(dll IN LISTS PICTORA_WINDOWS_DLLS test_dlls)
  list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different
    ${prefix}/bin/${dll} ${PICTORA_OUTPUT_DIR}/${dll})
endforeach()
foreach(plugin IN LISTS PICTORA_WINDOWS_PLUGINS)
  get_filename_component(folder ${plugin} DIRECTORY)
  list(APPEND commands
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PICTORA_OUTPUT_DIR}/${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
      ${prefix}/plugins/${plugin} ${PICTORA_OUTPUT_DIR}/${plugin})
endforeach()
add_custom_target(pictora_windows_runtime ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PICTORA_OUTPUT_DIR}/translations
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PICTORA_QTBASE_RU}
    ${PICTORA_OUTPUT_DIR}/translations/qtbase_ru.qm
  ${commands}
  COMMENT "Copying the Windows runtime beside the programs")
add_dependencies(pictora pictora_windows_runtime)
add_dependencies(pict4 pictora_windows_runtime)
