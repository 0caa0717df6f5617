; The Windows installer: one user, no administrator. The program goes to
; %LOCALAPPDATA%\Programs\Pictora with a Start-menu entry and an uninstaller that takes away
; what the installer and the program made (the log-in start, the stored values, the program's
; per-user folders) and leaves the user's list files where they are.
;
;   makensis -DBIN=<build-win/bin> -DFILES=<generated files.nsh> -DOUT=<setup.exe> pictora.nsi
; FILES defines the macros InstallFiles and UninstallFiles, made by CMake from the list of
; what the program needs (cmake/WindowsInstaller.cmake).

Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define NAME "Pictora"
!define VERSION "4.5"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pictora"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!include "${FILES}"

Name "${NAME} ${VERSION}"
OutFile "${OUT}"
InstallDir "$LOCALAPPDATA\Programs\Pictora"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

LoadLanguageFile "${NSISDIR}\Contrib\Language files\Russian.nlf"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Pictora"
  SetOutPath "$INSTDIR"
  !insertmacro InstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Pictora.lnk" "$INSTDIR\pictora.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Quillmarsh"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pictora.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Out of the program's folder, which cannot be removed while it is the current one.
  SetOutPath "$TEMP"
  ; The log-in start and the values enabling stored.
  DeleteRegValue HKCU "${RUN_KEY}" "Pict4.exe"
  DeleteRegKey HKCU "Software\Quillmarsh\Pictora"
  DeleteRegKey /ifempty HKCU "Software\Quillmarsh"
  ; A wallpaper that is one of the program's own bitmaps goes with them: the desktop is
  ; left without a picture rather than naming a file that is gone.
  ReadRegStr $0 HKCU "Control Panel\Desktop" "Wallpaper"
  StrLen $1 "$LOCALAPPDATA\Pictora\"
  StrCpy $2 $0 $1
  StrCmp $2 "$LOCALAPPDATA\Pictora\" 0 +2
    System::Call 'user32::SystemParametersInfoW(i 0x14, i 0, w "", i 3) i .r3'
  ; The per-user files the program made: its Windows folder (the exported list, the state
  ; file, the lock, the bitmaps) and the toolkit's data, settings and cache folder. A list
  ; file the user saved anywhere is the user's and stays.
  RMDir /r "$LOCALAPPDATA\Pictora\Windows"
  RMDir /r "$LOCALAPPDATA\Pictora\Pictora"
  RMDir "$LOCALAPPDATA\Pictora"
  ; The program's files, the options it saved beside them, and the folder when nothing of
  ; the user's is left in it.
  !insertmacro UninstallFiles
  Delete "$INSTDIR\options.ini"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Pictora.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
