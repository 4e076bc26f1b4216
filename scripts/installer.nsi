; MORVEN's installer, made by scripts/release.sh with Debian's makensis. Per user and without
; administrator rights: MORVEN keeps MORVEN.INI beside morven.exe, so it must live where the user
; can write. One installer carries both programs and installs the one that fits Windows.
; Defined by release.sh: VERSION, WIN64DIR and WIN32DIR (morven.exe and MORVEN.TXT of each),
; WIN64KB and WIN32KB (what each installs, in KiB), OUTFILE, APPDIR (app/, for the icon), and
; SIGN_SCRIPT when the release is signed.
Unicode true
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user
SetDateSave on

!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\MORVEN"
; Held by a running MORVEN: its single-instance claim.
!define INSTANCE_MUTEX "Local\MORVEN.SingleInstance"
; How long a silent install or uninstall waits for a running MORVEN to end.
!define SILENT_WAIT_SECONDS 30
; The exit code of a silent run that gave up waiting; nothing has been changed then.
!define EXIT_MORVEN_RUNNING 3

Name "MORVEN"
Caption "MORVEN ${VERSION} セットアップ"
UninstallCaption "MORVEN アンインストール"
BrandingText "MORVEN ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\MORVEN"
ShowInstDetails show
ShowUninstDetails show

!ifdef SIGN_SCRIPT
  !finalize 'bash "${SIGN_SCRIPT}" "%1"'
  !uninstfinalize 'bash "${SIGN_SCRIPT}" "%1"'
!endif

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"

!define MUI_ICON "${APPDIR}\morven.ico"
!define MUI_UNICON "${APPDIR}\morven.ico"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!define MUI_WELCOMEPAGE_TEXT "MORVEN ${VERSION} を次のフォルダにインストールします。管理者の権限は要りません。$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\n前のバージョンの設定 (MORVEN.INI) はそのまま使えます。MORVEN を実行中のときは、終了してから「次へ」をクリックしてください。"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

VIAddVersionKey /LANG=${LANG_JAPANESE} "ProductName" "MORVEN"
VIAddVersionKey /LANG=${LANG_JAPANESE} "CompanyName" "MORVEN"
VIAddVersionKey /LANG=${LANG_JAPANESE} "LegalCopyright" "MORVEN"
VIAddVersionKey /LANG=${LANG_JAPANESE} "FileDescription" "MORVEN ${VERSION} セットアップ"
VIAddVersionKey /LANG=${LANG_JAPANESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "ProductVersion" "${VERSION}"

; Waits until no MORVEN runs, before anything is changed: a running morven.exe cannot be replaced
; or deleted. The user is asked to close it; a silent run waits a while, then ends with
; EXIT_MORVEN_RUNNING.
!macro WAIT_FOR_MORVEN_CLOSED un
Function ${un}WaitForMorvenClosed
  StrCpy $1 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p .r0'
    ${If} $0 P= 0
      Return
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} ${Silent}
      ${If} $1 >= ${SILENT_WAIT_SECONDS}
        SetErrorLevel ${EXIT_MORVEN_RUNNING}
        Quit
      ${EndIf}
      Sleep 1000
      IntOp $1 $1 + 1
    ${ElseIf} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "MORVEN が実行中です。$\r$\nMORVEN を終了してから [再試行] を押してください。" IDCANCEL`
      SetErrorLevel ${EXIT_MORVEN_RUNNING}
      Quit
    ${EndIf}
  ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_MORVEN_CLOSED ""
!insertmacro WAIT_FOR_MORVEN_CLOSED "un."

Section "MORVEN" SecProgram
  SectionIn RO
  Call WaitForMorvenClosed
  SetOutPath "$INSTDIR"
  ${If} ${RunningX64}
    File "${WIN64DIR}\morven.exe"
  ${Else}
    File "${WIN32DIR}\morven.exe"
  ${EndIf}
  File "${WIN64DIR}\MORVEN.TXT"
  ; MORVEN.INI is the user's settings: an install over an older one leaves it as it is.
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\MORVEN"
  CreateShortCut "$SMPROGRAMS\MORVEN\MORVEN.lnk" "$INSTDIR\morven.exe"
  CreateShortCut "$SMPROGRAMS\MORVEN\MORVEN マニュアル.lnk" "$INSTDIR\MORVEN.TXT"
  CreateShortCut "$SENDTO\MORVEN.lnk" "$INSTDIR\morven.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "MORVEN"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "MORVEN"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\morven.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "デスクトップのショートカット" SecDesktop
  CreateShortCut "$DESKTOP\MORVEN.lnk" "$INSTDIR\morven.exe"
SectionEnd

Section "-Finish"
  ; Declined this time: the shortcut of an earlier install goes.
  ${IfNot} ${SectionIsSelected} ${SecDesktop}
    Delete "$DESKTOP\MORVEN.lnk"
  ${EndIf}
  ; In KiB, as Windows shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The program section holds both programs but installs one: the space it needs is that one's.
Function .onInit
  ${If} ${RunningX64}
    SectionSetSize ${SecProgram} ${WIN64KB}
  ${Else}
    SectionSetSize ${SecProgram} ${WIN32KB}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.WaitForMorvenClosed
  ; What the installer put there and the settings; any other file stays, and with it the folder.
  Delete "$INSTDIR\morven.exe"
  Delete "$INSTDIR\MORVEN.TXT"
  Delete "$INSTDIR\MORVEN.INI"
  ; What a save killed half way left beside the settings: named by MORVEN, no user's file.
  Delete "$INSTDIR\~morven*.MORVEN.INI.tmp"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\MORVEN\MORVEN.lnk"
  Delete "$SMPROGRAMS\MORVEN\MORVEN マニュアル.lnk"
  RMDir "$SMPROGRAMS\MORVEN"
  Delete "$SENDTO\MORVEN.lnk"
  Delete "$DESKTOP\MORVEN.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
