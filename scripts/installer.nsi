; MORVEN's installer, made by scripts/release.sh with Debian's makensis. Per user and without
; administrator rights: MORVEN keeps MORVEN.INI beside morven.exe, so it must live where the user
; can write. One installer carries both programs and installs the one that fits Windows.
; Defined by release.sh: VERSION, WIN64DIR and WIN32DIR (morven.exe and MORVEN.TXT of each),
; WIN64KB and WIN32KB (what each installs, uninstaller included, in KiB), OUTFILE, APPDIR (app/,
; for the icon), ARTDIR (the side pictures make_art.py drew), SIGN_SCRIPT when the release is
; signed, and UNINSTALLER_COPY when release.sh only wants the uninstaller, to measure it.
Unicode true
ManifestDPIAware true
ManifestLongPathAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user
SetDateSave on

!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\MORVEN"
; The right-click verb on .dxf files, for this user only, whatever program opens them.
!define DXF_SHELL_KEY "Software\Classes\SystemFileAssociations\.dxf\shell"
!define VERB_KEY "${DXF_SHELL_KEY}\MORVEN"
; MORVEN marks its own files hidden and temporary until they take their names; the hidden bit is
; the one tested, as the program's clean-up does, because every file system keeps it (Wine drops
; the temporary one).
!define OWN_FILE_MARK 0x2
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
!ifdef UNINSTALLER_COPY
  !uninstfinalize 'cp "%1" "${UNINSTALLER_COPY}"'
!endif

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"

!define MUI_ICON "${APPDIR}\morven.ico"
!define MUI_UNICON "${APPDIR}\morven.ico"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
; The side picture of the welcome and finish pages, drawn at 100 %; PickSidePicture puts the one
; drawn for the screen's scaling in its place.
!define MUI_WELCOMEFINISHPAGE_BITMAP "${ARTDIR}\wizard-96.bmp"

; Said only over an earlier install (see .onInit).
Var UpgradeText
!define MUI_WELCOMEPAGE_TEXT "MORVEN ${VERSION} を次のフォルダにインストールします。管理者の権限は要りません。$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\n$UpgradeTextMORVEN を実行中のときは、終了してから「次へ」をクリックしてください。"
!define MUI_PAGE_CUSTOMFUNCTION_PRE PickSidePicture
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE PickSidePicture
!insertmacro MUI_PAGE_FINISH
!define MUI_UNCONFIRMPAGE_TEXT_TOP "MORVEN を次のフォルダからアンインストールします。「アンインストール」をクリックすると始まります。"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.WidenUninstallButton
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE un.RestoreUninstallButton
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"
; The language file's button is half-width beside the full-width キャンセル; full-width, the
; text needs a wider button (see un.WidenUninstallButton).
UninstallButtonText "アンインストール(&U)"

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

  ; A shortcut starts in the folder current when it is made. MORVEN's folder list starts in its
  ; current folder: the user's Documents, not the hidden install folder.
  SetOutPath "$DOCUMENTS"
  CreateDirectory "$SMPROGRAMS\MORVEN"
  CreateShortCut "$SMPROGRAMS\MORVEN\MORVEN.lnk" "$INSTDIR\morven.exe"
  CreateShortCut "$SMPROGRAMS\MORVEN\MORVEN マニュアル.lnk" "$INSTDIR\MORVEN.TXT"
  CreateShortCut "$SENDTO\MORVEN.lnk" "$INSTDIR\morven.exe"

  ; Several files chosen start one process each; the first takes the others' paths.
  WriteRegStr HKCU "${VERB_KEY}" "" "MORVEN で修正"
  WriteRegStr HKCU "${VERB_KEY}" "Icon" "$INSTDIR\morven.exe,0"
  WriteRegStr HKCU "${VERB_KEY}\command" "" '"$INSTDIR\morven.exe" "%1"'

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
  SetOutPath "$DOCUMENTS"
  CreateShortCut "$DESKTOP\MORVEN.lnk" "$INSTDIR\morven.exe"
SectionEnd

Section "-Finish"
  ; Declined this time: the shortcut of an earlier install goes.
  ${IfNot} ${SectionIsSelected} ${SecDesktop}
    Delete "$DESKTOP\MORVEN.lnk"
  ${EndIf}
  ; The size the components page showed, in KiB as Windows shows it.
  SectionGetSize ${SecProgram} $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The program section holds both programs but installs one: the space it needs is that one's.
Function .onInit
  ${If} ${RunningX64}
    SectionSetSize ${SecProgram} ${WIN64KB}
  ${Else}
    SectionSetSize ${SecProgram} ${WIN32KB}
  ${EndIf}
  StrCpy $UpgradeText ""
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$INSTDIR\morven.exe"
    StrCpy $UpgradeText "インストール済みの MORVEN $0 を置き換えます。設定 (MORVEN.INI) はそのまま使えます。$\r$\n$\r$\n"
  ${EndIf}
FunctionEnd

; The side picture drawn for the screen's scaling (100 %, 150 %, 200 %): the page fits it to its
; place, which a picture drawn for 100 % fills only blurred and blocky.
Function PickSidePicture
  System::Call 'user32::GetDC(p 0) p .r1'
  System::Call 'gdi32::GetDeviceCaps(p r1, i 90) i .r0'  ; LOGPIXELSY
  System::Call 'user32::ReleaseDC(p 0, p r1)'
  ${If} $0 >= 168
    File "/oname=$PLUGINSDIR\modern-wizard.bmp" "${ARTDIR}\wizard-192.bmp"
  ${ElseIf} $0 >= 120
    File "/oname=$PLUGINSDIR\modern-wizard.bmp" "${ARTDIR}\wizard-144.bmp"
  ${EndIf}
FunctionEnd

; Deletes from a folder what a settings save of MORVEN left half way (the neighbour
; "~morven<process>-<n>.MORVEN.INI.tmp"), and nothing else: only a file of that exact name shape
; that bears MORVEN's mark. No MORVEN runs while the uninstaller does.
Function un.DeleteSettingsLeftovers
  Exch $R0  ; the folder
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  FindFirst $R1 $R2 "$R0\~morven*.MORVEN.INI.tmp"
  ${DoWhile} $R2 != ""
    ; The prefix as MORVEN writes it: a "~Morven…" is the user's.
    StrCpy $R4 $R2 7
    StrCpy $R3 $R2 "" 7
    ${IfNot} $R4 S== "~morven"
      StrCpy $R3 "?"
    ${EndIf}
    Push $R3
    Call un.SkipNumber
    Pop $R3
    StrCpy $R4 $R3 1
    ${If} $R4 == "-"
      StrCpy $R3 $R3 "" 1
      Push $R3
      Call un.SkipNumber
      Pop $R3
      ${If} $R3 S== ".MORVEN.INI.tmp"
        System::Call 'kernel32::GetFileAttributesW(w "$R0\$R2") i .R4'
        ${If} $R4 <> -1
          IntOp $R3 $R4 & ${OWN_FILE_MARK}
          IntOp $R4 $R4 & 0x10  ; FILE_ATTRIBUTE_DIRECTORY
          ${If} $R3 <> 0
          ${AndIf} $R4 = 0
            Delete "$R0\$R2"
          ${EndIf}
        ${EndIf}
      ${EndIf}
    ${EndIf}
    FindNext $R1 $R2
  ${Loop}
  FindClose $R1
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; The uninstall button, half as wide again, to the left: its right edge stays beside キャンセル.
; The next page's button (閉じる) is the same window, given its own place back.
Var ButtonLeft
Var ButtonTop
Var ButtonWidth
Var ButtonHeight
Function un.WidenUninstallButton
  GetDlgItem $0 $HWNDPARENT 1
  System::Call '*(i 0, i 0, i 0, i 0) p .r1'
  System::Call 'user32::GetWindowRect(p r0, p r1)'
  System::Call 'user32::MapWindowPoints(p 0, p $HWNDPARENT, p r1, i 2)'
  System::Call '*$1(i .r2, i .r3, i .r4, i .r5)'
  System::Free $1
  StrCpy $ButtonLeft $2
  StrCpy $ButtonTop $3
  IntOp $ButtonWidth $4 - $2
  IntOp $ButtonHeight $5 - $3
  IntOp $7 $ButtonWidth / 2
  IntOp $2 $ButtonLeft - $7
  IntOp $6 $ButtonWidth + $7
  System::Call 'user32::SetWindowPos(p r0, p 0, i r2, i $ButtonTop, i r6, i $ButtonHeight, i 0x14)'  ; SWP_NOZORDER, SWP_NOACTIVATE
FunctionEnd
Function un.RestoreUninstallButton
  GetDlgItem $0 $HWNDPARENT 1
  System::Call 'user32::SetWindowPos(p r0, p 0, i $ButtonLeft, i $ButtonTop, i $ButtonWidth, i $ButtonHeight, i 0x14)'
FunctionEnd

; The text after the decimal number it begins with, or "?" when it begins with none or with one
; MORVEN never writes (a leading zero, more than the ten digits of a process id).
Function un.SkipNumber
  Exch $R0
  Push $R1
  Push $R2
  System::Call 'shlwapi::StrSpnW(w R0, w "0123456789") i .R1'
  StrCpy $R2 $R0 1
  ${If} $R1 = 0
  ${OrIf} $R1 > 10
    StrCpy $R0 "?"
  ${ElseIf} $R2 == "0"
  ${AndIf} $R1 > 1
    StrCpy $R0 "?"
  ${Else}
    StrCpy $R0 $R0 "" $R1
  ${EndIf}
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

Section "Uninstall"
  Call un.WaitForMorvenClosed
  ; What the installer put there and the settings; any other file stays, and with it the folder.
  Delete "$INSTDIR\morven.exe"
  Delete "$INSTDIR\MORVEN.TXT"
  Delete "$INSTDIR\MORVEN.INI"
  Push "$INSTDIR"
  Call un.DeleteSettingsLeftovers
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; Where MORVEN keeps its settings when its own folder cannot be written.
  Delete "$APPDATA\MORVEN\MORVEN.INI"
  Push "$APPDATA\MORVEN"
  Call un.DeleteSettingsLeftovers
  RMDir "$APPDATA\MORVEN"

  Delete "$SMPROGRAMS\MORVEN\MORVEN.lnk"
  Delete "$SMPROGRAMS\MORVEN\MORVEN マニュアル.lnk"
  RMDir "$SMPROGRAMS\MORVEN"
  Delete "$SENDTO\MORVEN.lnk"
  Delete "$DESKTOP\MORVEN.lnk"
  DeleteRegKey HKCU "${VERB_KEY}"
  ; The keys above the verb go only when nothing else is in them.
  DeleteRegKey /ifnosubkeys /ifnovalues HKCU "${DXF_SHELL_KEY}"
  DeleteRegKey /ifnosubkeys /ifnovalues HKCU "Software\Classes\SystemFileAssociations\.dxf"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
