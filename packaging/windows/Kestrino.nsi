; Kestrino's installer for Windows, made on Linux by NSIS's makensis from the
; Windows build (cmake/PackageWindows.cmake passes these defines):
;   KESTRINO_VERSION       the project's version, major.minor.patch
;   KESTRINO_VERSION_QUAD  the same in the four parts of a version resource
;   KESTRINO_SCR           the built Kestrino.scr
;   KESTRINO_LICENSE       the licence as LICENSE.txt, shown before installing
;   KESTRINO_SETUP         the installer's file name
;
; It installs for the current user alone, without administrator rights, into
; the user's own program folder; makes Kestrino the screen saver, keeping the
; one before for the uninstaller to put back; and adds an uninstaller with
; its entry in the installed-programs list. /S runs either without a window.

; Kestrino.scr is a 64-bit program, so the installer is one too.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include LogicLib.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrino"
!define DESKTOP_KEY "Control Panel\Desktop"
!define SAVER_VALUE "SCRNSAVE.EXE"
!define PUBLISHER "The Kestrino developers"
; SystemParametersInfo's actions and flags, as winuser.h numbers them.
!define SPI_GETSCREENSAVEACTIVE 16
!define SPI_SETSCREENSAVEACTIVE 17
!define /math SPIF_SAVE_AND_TELL 1 | 2 ; SPIF_UPDATEINIFILE | SPIF_SENDCHANGE

Name "Kestrino"
OutFile "${KESTRINO_SETUP}"
InstallDir "$LOCALAPPDATA\Programs\Kestrino"
; Installing again goes where the first install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
LicenseData "${KESTRINO_LICENSE}"

VIProductVersion ${KESTRINO_VERSION_QUAD}
VIFileVersion ${KESTRINO_VERSION_QUAD}
VIAddVersionKey ProductName "Kestrino"
VIAddVersionKey ProductVersion "${KESTRINO_VERSION}"
VIAddVersionKey FileVersion "${KESTRINO_VERSION}"
VIAddVersionKey FileDescription "Kestrino screen saver setup"
VIAddVersionKey InternalName "Kestrino-setup"
VIAddVersionKey OriginalFilename "${KESTRINO_SETUP}"
VIAddVersionKey CompanyName "${PUBLISHER}"
VIAddVersionKey LegalCopyright "Copyright (c) 2026 The Kestrino developers"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section
  SetOutPath "$INSTDIR"
  File "/oname=Kestrino.scr" "${KESTRINO_SCR}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The saver in use, and whether screen saving was on, for the uninstaller
  ; to put back; unless that saver is this one already (installing again),
  ; whose record says what came before it.
  StrCpy $1 1
  ClearErrors
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "${SAVER_VALUE}"
  ${IfThen} ${Errors} ${|} StrCpy $1 0 ${|}
  ${If} $0 != "$INSTDIR\Kestrino.scr"
    ${If} $1 = 1
      WriteRegStr HKCU "${UNINSTALL_KEY}" "PreviousSaver" $0
    ${Else}
      DeleteRegValue HKCU "${UNINSTALL_KEY}" "PreviousSaver"
    ${EndIf}
    System::Call 'user32::SystemParametersInfoW(i ${SPI_GETSCREENSAVEACTIVE}, i 0, *i .r2, i 0)'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "PreviousSaverActive" $2
  ${EndIf}

  ; Kestrino becomes the saver. It runs only while screen saving is on:
  ; turning that on through SystemParametersInfo both writes it and tells
  ; the desktop, which takes it at once.
  WriteRegStr HKCU "${DESKTOP_KEY}" "${SAVER_VALUE}" "$INSTDIR\Kestrino.scr"
  System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_SAVE_AND_TELL})'

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kestrino screen saver"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${KESTRINO_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Kestrino.scr"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section Uninstall
  ; The saver from before comes back, unless the user has chosen another
  ; since: then that one stays.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "${SAVER_VALUE}"
  ${If} $0 == "$INSTDIR\Kestrino.scr"
    ClearErrors
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "PreviousSaver"
    ${If} ${Errors}
      DeleteRegValue HKCU "${DESKTOP_KEY}" "${SAVER_VALUE}"
    ${Else}
      WriteRegStr HKCU "${DESKTOP_KEY}" "${SAVER_VALUE}" $1
    ${EndIf}
    ReadRegDWORD $2 HKCU "${UNINSTALL_KEY}" "PreviousSaverActive"
    System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i r2, p 0, i ${SPIF_SAVE_AND_TELL})'
  ${EndIf}

  Delete "$INSTDIR\Kestrino.scr"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
