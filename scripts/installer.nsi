; MORVEN's installer, made by scripts/release.sh with Debian's makensis. Per user and without
; administrator rights by default: MORVEN keeps MORVEN.INI beside morven.exe, so it lives where the
; user can write. An administrator may install for every user instead (/ALLUSERS, or the choice on
; its page): into Program Files, where MORVEN keeps each user's settings in %APPDATA%\MORVEN. One
; installer carries both programs and installs the one that fits Windows.
; Command line: /S silent; /D=<folder> (last, unquoted); /ALLUSERS; /NOVERB, /NOSENDTO and
; /NODESKTOP decline the right-click verb, the Send To entry and the desktop shortcut.
; Defined by release.sh: VERSION, COPYRIGHT, WIN64DIR and WIN32DIR (morven.exe, MORVEN.TXT and
; RELNOTES.TXT of each),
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

!include nsDialogs.nsh
!include Sections.nsh

; Each under HKCU for this user, or under HKLM for every user (SHCTX follows SetShellVarContext).
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\MORVEN"
; Windows has no Send To folder for all users: each user's own entry is made at that user's next
; sign-in, by the uninstaller started with /SENDTO (Active Setup runs it once per user).
!define ACTIVE_SETUP_KEY "Software\Microsoft\Active Setup\Installed Components\MORVEN"
; The right-click verb on .dxf files, whatever program opens them.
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
; The exit code of an install or uninstall for every user without administrator rights (Windows'
; ERROR_ELEVATION_REQUIRED); nothing has been changed then.
!define EXIT_NEEDS_ADMIN 740
!define ALLUSERS_SWITCH "/ALLUSERS"
; Active Setup's form of a version.
!searchreplace VERSION_COMMAS "${VERSION}" "." ","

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
!define MUI_WELCOMEPAGE_TEXT "MORVEN ${VERSION} をインストールします。$\r$\n$\r$\n$UpgradeTextMORVEN を実行中のときは、終了してから「次へ」をクリックしてください。"
!define MUI_PAGE_CUSTOMFUNCTION_PRE PickSidePicture
!insertmacro MUI_PAGE_WELCOME
Page custom InstallForPage InstallForLeave
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE PickSidePicture
!insertmacro MUI_PAGE_FINISH
!define MUI_UNCONFIRMPAGE_TEXT_TOP "MORVEN を次のフォルダからアンインストールします。「アンインストール」をクリックすると始まります。"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ConfirmShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE un.ConfirmLeave
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"
; The language file's button is half-width beside the full-width キャンセル; full-width, the
; text needs a wider button (see un.WidenUninstallButton).
UninstallButtonText "アンインストール(&U)"

VIAddVersionKey /LANG=${LANG_JAPANESE} "ProductName" "MORVEN"
VIAddVersionKey /LANG=${LANG_JAPANESE} "CompanyName" "MORVEN"
VIAddVersionKey /LANG=${LANG_JAPANESE} "LegalCopyright" "${COPYRIGHT}"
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

; A component the command line declines (/NOVERB, /NOSENDTO, /NODESKTOP) starts unchosen.
!macro DECLINE SWITCH SECTION
  ClearErrors
  ${GetOptions} $R0 "${SWITCH}" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SECTION}
  ${EndIf}
!macroend

; 1 when installed for every user.
Var AllUsers
; 1 when /D= named the folder: the choice of users does not move it then.
Var FolderGiven

; A shortcut starts in the folder current when it is made. MORVEN's folder list starts in its
; current folder: the Documents (every user's for an install for all), not the install folder.
!macro SHORTCUT LINK TARGET
  SetOutPath "$DOCUMENTS"
  CreateShortCut "${LINK}" "${TARGET}"
!macroend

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
  File "${WIN64DIR}\RELNOTES.TXT"
  ; MORVEN.INI is the user's settings: an install over an older one leaves it as it is.
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\MORVEN"
  !insertmacro SHORTCUT "$SMPROGRAMS\MORVEN\MORVEN.lnk" "$INSTDIR\morven.exe"
  !insertmacro SHORTCUT "$SMPROGRAMS\MORVEN\MORVEN マニュアル.lnk" "$INSTDIR\MORVEN.TXT"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "MORVEN"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "MORVEN"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\morven.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "右クリックメニュー「MORVEN で修正」" SecVerb
  ; Several files chosen start one process each; the first takes the others' paths.
  WriteRegStr SHCTX "${VERB_KEY}" "" "MORVEN で修正"
  WriteRegStr SHCTX "${VERB_KEY}" "Icon" "$INSTDIR\morven.exe,0"
  WriteRegStr SHCTX "${VERB_KEY}\command" "" '"$INSTDIR\morven.exe" "%1"'
SectionEnd

Section "[送る] メニューの MORVEN" SecSendTo
  SetShellVarContext current
  !insertmacro SHORTCUT "$SENDTO\MORVEN.lnk" "$INSTDIR\morven.exe"
  ${If} $AllUsers = 1
    SetShellVarContext all
    ; A new Version makes Active Setup run the stub again for every user.
    WriteRegStr HKLM "${ACTIVE_SETUP_KEY}" "" "MORVEN"
    WriteRegStr HKLM "${ACTIVE_SETUP_KEY}" "Version" "${VERSION_COMMAS}"
    WriteRegStr HKLM "${ACTIVE_SETUP_KEY}" "StubPath" '"$INSTDIR\uninstall.exe" /SENDTO'
  ${EndIf}
SectionEnd

Section "デスクトップのショートカット" SecDesktop
  !insertmacro SHORTCUT "$DESKTOP\MORVEN.lnk" "$INSTDIR\morven.exe"
SectionEnd

Section "-Finish"
  ; Declined this time: what an earlier install made goes.
  ${IfNot} ${SectionIsSelected} ${SecVerb}
    Call DeleteVerb
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecSendTo}
    SetShellVarContext current
    Delete "$SENDTO\MORVEN.lnk"
    ${If} $AllUsers = 1
      SetShellVarContext all
      DeleteRegKey HKLM "${ACTIVE_SETUP_KEY}"
    ${EndIf}
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecDesktop}
    Delete "$DESKTOP\MORVEN.lnk"
  ${EndIf}
  ; The size the components page showed, in KiB as Windows shows it.
  SectionGetSize ${SecProgram} $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

!macro DELETE_VERB un
Function ${un}DeleteVerb
  DeleteRegKey SHCTX "${VERB_KEY}"
  ; The keys above the verb go only when nothing else is in them.
  DeleteRegKey /ifnosubkeys /ifnovalues SHCTX "${DXF_SHELL_KEY}"
  DeleteRegKey /ifnosubkeys /ifnovalues SHCTX "Software\Classes\SystemFileAssociations\.dxf"
FunctionEnd
!macroend
!insertmacro DELETE_VERB ""
!insertmacro DELETE_VERB "un."

; For every user: the shell folders, the registry (the 64-bit view on 64-bit Windows, where the
; 64-bit program runs) and the folder; the administrator's rights are asked for first.
!macro USE_ALL_USERS un
Function ${un}UseAllUsers
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    !if "${un}" == "un."
      ; Windows' list of programs starts the uninstaller without elevating it: once more, elevated.
      ${IfNot} ${Silent}
        ClearErrors
        ExecShell "runas" "$EXEPATH" "_?=$INSTDIR"
        ${IfNot} ${Errors}
          Quit
        ${EndIf}
      ${EndIf}
    !endif
    ${IfNot} ${Silent}
      MessageBox MB_OK|MB_ICONEXCLAMATION "すべてのユーザーのためにインストール、アンインストールするには、管理者の権限が要ります。$\r$\n「管理者として実行」で起動してください。"
    ${EndIf}
    SetErrorLevel ${EXIT_NEEDS_ADMIN}
    Quit
  ${EndIf}
  StrCpy $AllUsers 1
  SetShellVarContext all
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd
!macroend
!insertmacro USE_ALL_USERS ""
!insertmacro USE_ALL_USERS "un."

Function UsePerUser
  StrCpy $AllUsers 0
  SetShellVarContext current
  SetRegView default
FunctionEnd

; The folder of the mode chosen, unless /D= named one.
Function SetFolder
  ${If} $FolderGiven = 1
    Return
  ${ElseIf} $AllUsers = 1
    ${If} ${RunningX64}
      StrCpy $INSTDIR "$PROGRAMFILES64\MORVEN"
    ${Else}
      StrCpy $INSTDIR "$PROGRAMFILES\MORVEN"
    ${EndIf}
  ${Else}
    StrCpy $INSTDIR "$LOCALAPPDATA\Programs\MORVEN"
  ${EndIf}
FunctionEnd

; The program section holds both programs but installs one: the space it needs is that one's.
Function .onInit
  ${If} ${RunningX64}
    SectionSetSize ${SecProgram} ${WIN64KB}
  ${Else}
    SectionSetSize ${SecProgram} ${WIN32KB}
  ${EndIf}
  StrCpy $FolderGiven 0
  ${If} $INSTDIR != "$LOCALAPPDATA\Programs\MORVEN"
    StrCpy $FolderGiven 1
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "${ALLUSERS_SWITCH}" $R1
  ${IfNot} ${Errors}
    Call UseAllUsers
  ${Else}
    ; Over an install for every user and no other, the same again.
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
    SetRegView 64
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
    SetRegView default
    ${If} $0 == ""
    ${AndIf} $1 != ""
    ${AndIfNot} ${Silent}
      UserInfo::GetAccountType
      Pop $2
      ${If} $2 == "Admin"
        Call UseAllUsers
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Call SetFolder
  !insertmacro DECLINE "/NOVERB" ${SecVerb}
  !insertmacro DECLINE "/NOSENDTO" ${SecSendTo}
  !insertmacro DECLINE "/NODESKTOP" ${SecDesktop}
  Call SetUpgradeText
FunctionEnd

Function SetUpgradeText
  StrCpy $UpgradeText ""
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$INSTDIR\morven.exe"
    StrCpy $UpgradeText "インストール済みの MORVEN $0 を置き換えます。設定 (MORVEN.INI) はそのまま使えます。$\r$\n$\r$\n"
  ${EndIf}
FunctionEnd

; Who the install is for: this user (the default, no rights needed) or every user, which only an
; administrator may choose.
Var ForThisUser
Var ForAllUsers
Var FolderLabel
Function InstallForPage
  !insertmacro MUI_HEADER_TEXT "インストールの種類" "MORVEN を使うユーザーを選んでください。"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 0 100% 12u "このユーザーだけ (&C)  管理者の権限は要りません"
  Pop $ForThisUser
  ${NSD_CreateRadioButton} 0 18u 100% 12u "このコンピューターのすべてのユーザー (&A)  管理者の権限が要ります"
  Pop $ForAllUsers
  ${NSD_CreateLabel} 0 40u 100% 12u "インストール先:"
  Pop $0
  ${NSD_CreateLabel} 10u 54u -10u 24u "$INSTDIR"
  Pop $FolderLabel
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    EnableWindow $ForAllUsers 0
    ${NSD_CreateLabel} 0 84u 100% 24u "すべてのユーザーのためにインストールするには、このセットアップを「管理者として実行」で起動してください。"
    Pop $0
  ${EndIf}
  ${If} $AllUsers = 1
    ${NSD_Check} $ForAllUsers
    ${NSD_SetFocus} $ForAllUsers
  ${Else}
    ${NSD_Check} $ForThisUser
    ${NSD_SetFocus} $ForThisUser
  ${EndIf}
  ${NSD_OnClick} $ForThisUser InstallForClick
  ${NSD_OnClick} $ForAllUsers InstallForClick
  nsDialogs::Show
FunctionEnd

Function InstallForClick
  Pop $0
  Call InstallForLeave
  ${NSD_SetText} $FolderLabel "$INSTDIR"
FunctionEnd

Function InstallForLeave
  ${NSD_GetState} $ForAllUsers $0
  ${If} $0 = ${BST_CHECKED}
    Call UseAllUsers
  ${Else}
    Call UsePerUser
  ${EndIf}
  Call SetFolder
  Call SetUpgradeText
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

Var RemoveSettings
; Started by Active Setup at a user's sign-in (/SENDTO): that user's Send To entry, nothing else.
; Otherwise the mode of the install: for every user when the entry under HKLM names this folder.
Function un.onInit
  StrCpy $RemoveSettings 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/SENDTO" $R1
  ${IfNot} ${Errors}
    ${If} ${FileExists} "$INSTDIR\morven.exe"
      SetOutPath "$DOCUMENTS"
      CreateShortCut "$SENDTO\MORVEN.lnk" "$INSTDIR\morven.exe"
    ${EndIf}
    Quit
  ${EndIf}
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  SetRegView default
  ${If} $0 == $INSTDIR
    Call un.UseAllUsers
  ${EndIf}
FunctionEnd

; The box on the confirm page that removes the settings in %APPDATA%\MORVEN too: unticked unless
; the user ticks it, so a copy of MORVEN from the zip keeps its settings (/S keeps them).
Var RemoveSettingsBox
Function un.ConfirmShow
  Call un.WidenUninstallButton
  ; Below the folder, as wide as the page, as high as the folder's box.
  System::Call '*(i 0, i 0, i 0, i 0) p .r1'
  System::Call 'user32::GetWindowRect(p $mui.UnConfirmPage.Directory, p r1)'
  System::Call 'user32::MapWindowPoints(p 0, p $mui.UnConfirmPage, p r1, i 2)'
  System::Call '*$1(i .r2, i .r3, i .r4, i .r5)'
  System::Call 'user32::GetClientRect(p $mui.UnConfirmPage, p r1)'
  System::Call '*$1(i, i, i .r6, i)'
  System::Free $1
  IntOp $7 $5 - $3
  IntOp $3 $5 + $7
  IntOp $6 $6 - $2
  System::Call 'user32::CreateWindowExW(i 0, w "BUTTON", w "設定 (%APPDATA%\MORVEN の MORVEN.INI) も削除する(&D)", i 0x50010003, i r2, i r3, i r6, i r7, p $mui.UnConfirmPage, p 1300, p 0, p 0) p .r0'  ; WS_CHILD, WS_VISIBLE, WS_TABSTOP, BS_AUTOCHECKBOX
  StrCpy $RemoveSettingsBox $0
  SendMessage $mui.UnConfirmPage.Directory ${WM_GETFONT} 0 0 $1
  SendMessage $RemoveSettingsBox ${WM_SETFONT} $1 1
FunctionEnd
Function un.ConfirmLeave
  SendMessage $RemoveSettingsBox ${BM_GETCHECK} 0 0 $0
  ${If} $0 = ${BST_CHECKED}
    StrCpy $RemoveSettings 1
  ${EndIf}
  Call un.RestoreUninstallButton
FunctionEnd

Section "Uninstall"
  Call un.WaitForMorvenClosed
  ; What the installer put there and the settings; any other file stays, and with it the folder.
  Delete "$INSTDIR\morven.exe"
  Delete "$INSTDIR\MORVEN.TXT"
  Delete "$INSTDIR\RELNOTES.TXT"
  Delete "$INSTDIR\MORVEN.INI"
  Push "$INSTDIR"
  Call un.DeleteSettingsLeftovers
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\MORVEN\MORVEN.lnk"
  Delete "$SMPROGRAMS\MORVEN\MORVEN マニュアル.lnk"
  RMDir "$SMPROGRAMS\MORVEN"
  Delete "$DESKTOP\MORVEN.lnk"
  Call un.DeleteVerb
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${If} $AllUsers = 1
    DeleteRegKey HKLM "${ACTIVE_SETUP_KEY}"
  ${EndIf}

  ; This user's own: the Send To entry, and the settings where MORVEN keeps them when its own
  ; folder cannot be written, only when the box was ticked.
  SetShellVarContext current
  Delete "$SENDTO\MORVEN.lnk"
  ${If} $RemoveSettings = 1
    Delete "$APPDATA\MORVEN\MORVEN.INI"
    Push "$APPDATA\MORVEN"
    Call un.DeleteSettingsLeftovers
    RMDir "$APPDATA\MORVEN"
  ${EndIf}
SectionEnd
