; The Windows installer, made by make-package.sh with Debian's makensis:
;   makensis -DQDX_PACKAGE_NSH=... -DQDX_FILES_NSH=... -DQDX_OUTFILE=...
;            -DQDX_SIZE_KB=N [-DQDX_UPDATE_FILE=qdxvemo4__vNNN.bin]
;            [-DQDX_SIGN_UNINSTALLER=sign.sh] installer.nsi
; Per machine, 64-bit, into Program Files; the update file beside the
; programs; a Start-menu entry; an entry in Apps & features; /S installs
; and uninstalls silently.

!include "${QDX_PACKAGE_NSH}"
!include "${QDX_FILES_NSH}"
!include "MUI2.nsh"

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel admin

!define QDX_UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QDXVemo4Updater"
!define QDX_UNINSTALLER "uninstall.exe"
; The Start-menu entries, in the Start menu of every user.
!define QDX_SHORTCUT "$SMPROGRAMS\${QDX_PRODUCT}.lnk"
!define QDX_PROMPT_SHORTCUT "$SMPROGRAMS\${QDX_PRODUCT} command prompt.lnk"

Name "${QDX_PRODUCT} ${QDX_VERSION}"
OutFile "${QDX_OUTFILE}"
InstallDir "$PROGRAMFILES64\${QDX_PRODUCT}"
; An update goes where the installed one is.
InstallDirRegKey HKLM "${QDX_UNINST_KEY}" "InstallLocation"
BrandingText "${QDX_PRODUCT} ${QDX_VERSION}"

!ifdef QDX_SIGN_UNINSTALLER
  ; The uninstaller is written at install time from a copy made here: sign
  ; that copy before it is packed.
  !uninstfinalize 'sh "${QDX_SIGN_UNINSTALLER}" "%1"' = 0
!endif

!define MUI_ICON "${QDX_ICON}"
!define MUI_UNICON "${QDX_ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The updater's twelve languages (Portuguese both European and Brazilian);
; the pages follow the language of Windows' user interface, English for any
; other.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "Italian"
!insertmacro MUI_LANGUAGE "Dutch"
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "Portuguese"
!insertmacro MUI_LANGUAGE "PortugueseBR"
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "TradChinese"
!insertmacro MUI_LANGUAGE "Korean"
!insertmacro MUI_LANGUAGE "Japanese"
!include "${__FILEDIR__}/installer-messages.nsh"

VIProductVersion "${QDX_VERSION}.0"
VIFileVersion "${QDX_VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${QDX_PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${QDX_COMPANY}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${QDX_PRODUCT} ${QDX_VERSION} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${QDX_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${QDX_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${QDX_COMPANY}, GPL-3.0-or-later"

Function .onInit
  SetShellVarContext all
  SetRegView 64
  Call RefuseQuotedFolder
  Call RefuseWithoutAdmin
FunctionEnd

; RequestExecutionLevel admin only asks: a user who is no administrator (or
; a deployment tool that starts setup without elevation) would otherwise go
; on, and every write into Program Files and the machine's registry fail,
; with /S without a word. It stops, exit status 2, nothing installed.
Function RefuseWithoutAdmin
  UserInfo::GetAccountType
  Pop $R0
  StrCmp $R0 "Admin" done
  MessageBox MB_OK|MB_ICONSTOP "$(QDX_NOT_ADMIN)" /SD IDOK
  SetErrorLevel 2
  Quit
done:
FunctionEnd

; setup takes /D= only unquoted and last. Quoted, as deployment tools and
; shells quote an argument with spaces, it is not taken at all, and the
; install would go into the default folder without a word (exit status 0):
; it stops instead, with exit status 2, nothing installed.
Function RefuseQuotedFolder
  StrLen $R2 $CMDLINE
  StrCpy $R0 0
next:
  IntCmp $R0 $R2 done 0 done
  StrCpy $R1 $CMDLINE 4 $R0
  StrCmp $R1 '"/D=' quoted
  StrCmp $R1 '/D="' quoted
  IntOp $R0 $R0 + 1
  Goto next
quoted:
  MessageBox MB_OK|MB_ICONSTOP "$(QDX_QUOTED_FOLDER)" /SD IDOK
  SetErrorLevel 2
  Quit
done:
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

; $R0, a folder, becomes its parent ("" above a drive's root).
!macro QDX_PARENT_FOLDER UN
Function ${UN}ParentFolder
  StrLen $R9 $R0
back:
  IntOp $R9 $R9 - 1
  IntCmp $R9 0 root root
  StrCpy $R8 $R0 1 $R9
  StrCmp $R8 "\" 0 back
  StrCpy $R0 $R0 $R9
  Return
root:
  StrCpy $R0 ""
FunctionEnd
!macroend
!insertmacro QDX_PARENT_FOLDER ""
!insertmacro QDX_PARENT_FOLDER "un."

; The folders above $INSTDIR that do not exist yet (/D= may name a new
; path) are made with it: the highest of them is remembered, so that the
; uninstaller takes them away again, once empty. Nothing is remembered when
; they all exist (an update over an earlier install keeps its record).
Var QdxMadeFolder
Function RememberMadeFolders
  StrCpy $QdxMadeFolder ""
  StrCpy $R0 $INSTDIR
up:
  Call ParentFolder
  StrCmp $R0 "" done
  IfFileExists "$R0\*.*" done
  StrCpy $QdxMadeFolder $R0
  Goto up
done:
FunctionEnd

; Up from $INSTDIR's parent to the highest folder the install made, each
; only if empty; nothing unless that folder is above $INSTDIR.
Function un.RemoveMadeFolders
  StrCmp $QdxMadeFolder "" done
  StrLen $R1 $QdxMadeFolder
  StrCpy $R2 $INSTDIR $R1
  StrCmp $R2 $QdxMadeFolder 0 done
  StrCpy $R2 $INSTDIR 1 $R1
  StrCmp $R2 "\" 0 done
  StrCpy $R0 $INSTDIR
up:
  Call un.ParentFolder
  StrCmp $R0 "" done
  RMDir $R0
  StrCmp $R0 $QdxMadeFolder done up
done:
FunctionEnd

; An update file that an earlier installation put here under another name
; would be the one the updater picks if its number were higher: it goes, and
; its signature with it.
Function RemoveEarlierUpdateFile
  ReadRegStr $0 HKLM "${QDX_UNINST_KEY}" "UpdateFile"
  ReadRegStr $1 HKLM "${QDX_UNINST_KEY}" "InstallLocation"
  StrCmp $0 "" done
  StrCmp $1 $INSTDIR 0 done
  Delete "$INSTDIR\$0"
  Delete "$INSTDIR\$0.minisig"
done:
FunctionEnd

; A program of ours that runs keeps its file open, and Windows lets no one
; replace or delete it: an install over it would leave the old program in
; place (with /S, without a word), an uninstall would leave it behind. The
; user closes it first; /S gives up with exit status 2, nothing changed.
!macro QDX_REFUSE_WHILE_RUNNING UN
; $R0: a file name in $INSTDIR; $R1 becomes it when the file is in use, else "".
Function ${UN}FileInUse
  StrCpy $R1 ""
  IfFileExists "$INSTDIR\$R0" 0 done
  ClearErrors
  FileOpen $R2 "$INSTDIR\$R0" a
  IfErrors in_use
  FileClose $R2
  Goto done
in_use:
  StrCpy $R1 $R0
done:
FunctionEnd

Function ${UN}RefuseWhileRunning
check:
  StrCpy $R0 "QDXVemo4UpdateProgram.exe"
  Call ${UN}FileInUse
  StrCmp $R1 "" 0 running
  StrCpy $R0 "qdxvemo4-update.exe"
  Call ${UN}FileInUse
  StrCmp $R1 "" 0 running
  StrCpy $R0 "qdxvemo4-updfile.exe"
  Call ${UN}FileInUse
  StrCmp $R1 "" 0 running
  Return
running:
  DetailPrint "$(QDX_RUNNING_DETAIL)"
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(QDX_RUNNING)" /SD IDCANCEL IDRETRY check
  SetErrorLevel 2
  Quit
FunctionEnd
!macroend
!insertmacro QDX_REFUSE_WHILE_RUNNING ""
!insertmacro QDX_REFUSE_WHILE_RUNNING "un."

; The installed version first goes with its own uninstaller, silently and
; on its own folder, which deletes that version's files by its own list:
; files an older version had and this one has not would otherwise stay, and
; an install into another folder would leave the older copy behind. _?=
; runs the uninstaller where it lies and waits for it (without, it copies
; itself away and returns at once), and leaves it and its folder to us. It
; refuses, as this one does, while a program of that copy runs; its exit
; status does not tell that from its other failures, so setup asks first,
; in that copy's folder, as it does in its own: the user closes the program
; and retries, or setup stops, exit status 2, nothing changed.
Function RemoveInstalledVersion
  ReadRegStr $R0 HKLM "${QDX_UNINST_KEY}" "InstallLocation"
  StrCmp $R0 "" done
  IfFileExists "$R0\${QDX_UNINSTALLER}" 0 done
  Push $INSTDIR
  StrCpy $INSTDIR $R0
  Call RefuseWhileRunning
  StrCpy $R0 $INSTDIR
  Pop $INSTDIR
  ReadRegStr $R3 HKLM "${QDX_UNINST_KEY}" "MadeFolder"
  ClearErrors
  ExecWait '"$R0\${QDX_UNINSTALLER}" /S _?=$R0' $R1
  IfErrors failed
  StrCmp $R1 "0" 0 failed
  Delete "$R0\${QDX_UNINSTALLER}"
  RMDir "$R0"
  ; The folders its install made above its own, which its uninstaller could
  ; not take while it lay in them; each only if empty.
  StrCmp $R3 "" done
up:
  Call ParentFolder
  StrCmp $R0 "" done
  RMDir $R0
  StrCmp $R0 $R3 done up
failed:
  MessageBox MB_OK|MB_ICONSTOP "$(QDX_OLD_NOT_REMOVED)" /SD IDOK
  SetErrorLevel 2
  Quit
done:
FunctionEnd

Section
  Call RefuseWhileRunning
  Call RemoveEarlierUpdateFile
  Call RemoveInstalledVersion
  Call RememberMadeFolders
  !insertmacro QDX_INSTALL_FILES
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${QDX_UNINSTALLER}"
  ; Shortcuts start in $OUTDIR: the prompt's, there, finds the command by
  ; its bare name.
  CreateShortcut "${QDX_SHORTCUT}" "$INSTDIR\QDXVemo4UpdateProgram.exe"
  CreateShortcut "${QDX_PROMPT_SHORTCUT}" "$SYSDIR\cmd.exe" "/k qdxvemo4-update.exe --help" \
    "$INSTDIR\qdxvemo4-update.exe"
  WriteRegStr HKLM "${QDX_UNINST_KEY}" "DisplayName" "${QDX_PRODUCT}"
  WriteRegStr HKLM "${QDX_UNINST_KEY}" "DisplayVersion" "${QDX_VERSION}"
  WriteRegStr HKLM "${QDX_UNINST_KEY}" "Publisher" "${QDX_COMPANY}"
  WriteRegStr HKLM "${QDX_UNINST_KEY}" "DisplayIcon" "$INSTDIR\QDXVemo4UpdateProgram.exe,0"
  WriteRegStr HKLM "${QDX_UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${QDX_UNINST_KEY}" "UninstallString" '"$INSTDIR\${QDX_UNINSTALLER}"'
  WriteRegStr HKLM "${QDX_UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${QDX_UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${QDX_UNINST_KEY}" "EstimatedSize" ${QDX_SIZE_KB}
  WriteRegDWORD HKLM "${QDX_UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${QDX_UNINST_KEY}" "NoRepair" 1
  StrCmp $QdxMadeFolder "" +2
    WriteRegStr HKLM "${QDX_UNINST_KEY}" "MadeFolder" $QdxMadeFolder
  !ifdef QDX_UPDATE_FILE
    WriteRegStr HKLM "${QDX_UNINST_KEY}" "UpdateFile" "${QDX_UPDATE_FILE}"
  !else
    DeleteRegValue HKLM "${QDX_UNINST_KEY}" "UpdateFile"
  !endif
SectionEnd

; Our files by name, then the folders only if that left them empty: a file
; of the user's in the folder stays, and so does the folder.
Section "Uninstall"
  Call un.RefuseWhileRunning
  ReadRegStr $QdxMadeFolder HKLM "${QDX_UNINST_KEY}" "MadeFolder"
  Delete "${QDX_SHORTCUT}"
  Delete "${QDX_PROMPT_SHORTCUT}"
  DeleteRegKey HKLM "${QDX_UNINST_KEY}"
  !insertmacro QDX_REMOVE_FILES
  Delete "$INSTDIR\${QDX_UNINSTALLER}"
  RMDir "$INSTDIR"
  Call un.RemoveMadeFolders
SectionEnd
