; The Windows installer of the Tavolin plug-in. It puts the plug-in, the
; viewer, the watchdog, the sample world and a readme into one folder under
; Program Files, registers the plug-in with NPAPI browsers, tells the plug-in
; its install folder and adds an uninstaller that takes all of it away again.
; On 64-bit Windows it adds the 64-bit plug-in for 64-bit browsers, in the
; subfolder x64 (it starts the same viewer), and writes the install folder
; and that plug-in's registration into the 64-bit view of the registry too;
; each plug-in reads and is registered in the view of its own kind.
;
;   makensis -DBIN_DIR=<folder of NPTAVOLIN.dll> -DBIN64_DIR=<folder of the
;            64-bit NPTAVOLIN.dll> -DREFERENCE_DIR=<folder of TAVOLIN.EXE and
;            Wardlin.exe> -DSAMPLES_DIR=<samples folder> -DOUT_DIR=<folder>
;            [-DVERSION=a.b.c.d] tavolin.nsi
;
; writes OUT_DIR/tavolin-setup-<version>.exe. The version is read from the
; DLL's version resource unless VERSION is given.

Unicode true

!include LogicLib.nsh
!include WordFunc.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include MUI2.nsh
!include x64.nsh

!ifndef BIN_DIR | BIN64_DIR | REFERENCE_DIR | SAMPLES_DIR | OUT_DIR
  !error "Give BIN_DIR, BIN64_DIR, REFERENCE_DIR, SAMPLES_DIR and OUT_DIR with -D"
!endif
!ifndef VERSION
  !getdllversion "${BIN_DIR}/NPTAVOLIN.dll" DLL_VERSION_
  !define VERSION "${DLL_VERSION_1}.${DLL_VERSION_2}.${DLL_VERSION_3}.${DLL_VERSION_4}"
!endif

!define PRODUCT_NAME "Tavolin for Netscape"
!define PLUGIN_DESCRIPTION "Tavolin plugin for Netscape"
!define VENDOR "Brindlemar"
!define MIME_TYPE "application/vnd.brindlemar.tavolin"
!define MIME_DESCRIPTION "Virtual World"
!define MIME_SUFFIXES "kvw"

; Registry keys under HKEY_LOCAL_MACHINE. The plug-in reads its install
; folder from PREFERENCES_KEY, value "Path".
!define VENDOR_KEY "Software\Brindlemar"
!define PRODUCT_KEY "${VENDOR_KEY}\Brindlemar TAVOLIN"
!define PREFERENCES_KEY "${PRODUCT_KEY}\Preferences"
; NPAPI browsers on Windows find plug-ins outside their own plugins folder
; through one key per plug-in under this one, named "@vendor/product,version=".
!define PLUGINS_KEY "Software\MozillaPlugins"
!define PLUGIN_ID_PREFIX "@brindlemar.com/Tavolin,version="
!define PLUGIN_KEY "${PLUGINS_KEY}\${PLUGIN_ID_PREFIX}${VERSION}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Brindlemar Tavolin"
; Which of the files a user may also keep (the readme, the samples) the
; installer wrote: one value per file, its data the folder it was written
; into, or "kept" when the folder already held the user's own.
!define FILES_KEY "${PRODUCT_KEY}\Installed files"

; Exit codes besides NSIS's own (0 done, 1 cancelled, 2 aborted).
!define EXIT_NEEDS_ADMIN 740   ; ERROR_ELEVATION_REQUIRED
!define EXIT_NEWER_INSTALLED 1638 ; ERROR_PRODUCT_VERSION

; Process access rights for ending the programs of the install folder.
!define SYNCHRONIZE 0x00100000
!define PROCESS_TERMINATE 0x0001
!define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
!define TH32CS_SNAPPROCESS 2
!define CLOSE_WAIT_MS 5000

Name "${PRODUCT_NAME} ${VERSION}"
OutFile "${OUT_DIR}/tavolin-setup-${VERSION}.exe"
InstallDir "$PROGRAMFILES\Tavolin"
; An installed copy is replaced where it is, unless the user picks another folder.
InstallDirRegKey HKLM "${PREFERENCES_KEY}" "Path"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
; A file that cannot be replaced (a browser holds the plug-in) stops the
; installation instead of leaving a mixture of versions.
AllowSkipFiles off
ShowInstDetails show
ShowUninstDetails show
BrandingText "${VENDOR}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey "CompanyName" "${VENDOR}"
VIAddVersionKey "FileDescription" "${PRODUCT_NAME} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${VENDOR}"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var previousFolder ; where the registered copy lives, empty when none

; ---- Shared by the installer and the uninstaller (un = "" or "un.") ----------

!macro REQUIRE_ADMIN what
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP|MB_OK "${what} ${PRODUCT_NAME} needs administrator rights, because it changes the Program Files folder and HKEY_LOCAL_MACHINE.$\r$\n$\r$\nStart it again as an administrator." /SD IDOK
    SetErrorLevel ${EXIT_NEEDS_ADMIN}
    Quit
  ${EndIf}
!macroend

!macro PROGRAM_FUNCTIONS un
; $R1 = the full path of the program that runs as process $R0, or empty.
Function ${un}imageOfProcess
  Push $R2
  Push $R3
  StrCpy $R1 ""
  System::Call 'kernel32::OpenProcess(i ${PROCESS_QUERY_LIMITED_INFORMATION}, i 0, i R0) p .R2'
  ${If} $R2 <> 0
    System::Call 'kernel32::QueryFullProcessImageNameW(p R2, i 0, w .R1, *i ${NSIS_MAX_STRLEN}) i .R3'
    ${If} $R3 = 0
      StrCpy $R1 ""
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p R2)'
  ${EndIf}
  Pop $R3
  Pop $R2
FunctionEnd

; Sets $R1 to 1 when $R1 is the viewer or the watchdog of $INSTDIR, else 0.
Function ${un}isProgramOfFolder
  ${If} $R1 == "$INSTDIR\TAVOLIN.EXE"
  ${OrIf} $R1 == "$INSTDIR\Wardlin.exe"
    StrCpy $R1 1
  ${Else}
    StrCpy $R1 0
  ${EndIf}
FunctionEnd

; Posts WM_CLOSE to every top-level window of class $R5 whose process is a
; program of $INSTDIR: the viewers' control windows and the watchdog close
; themselves on it.
Function ${un}closeWindowsOfClass
  StrCpy $R2 0
  ${Do}
    FindWindow $R2 "$R5" "" 0 $R2
    ${If} $R2 = 0
      ${ExitDo}
    ${EndIf}
    System::Call 'user32::GetWindowThreadProcessId(p R2, *i .R0)'
    Call ${un}imageOfProcess
    Call ${un}isProgramOfFolder
    ${If} $R1 = 1
      DetailPrint "Closing $R5 window $R2 of process $R0"
      System::Call 'user32::PostMessageW(p R2, i ${WM_CLOSE}, p 0, p 0)'
    ${EndIf}
  ${Loop}
FunctionEnd

; Waits for process $R0 to end and ends it when it does not within
; CLOSE_WAIT_MS.
Function ${un}endProcess
  System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE}|${PROCESS_TERMINATE}, i 0, i R0) p .R3'
  ${If} $R3 <> 0
    System::Call 'kernel32::WaitForSingleObject(p R3, i ${CLOSE_WAIT_MS}) i .R4'
    ${If} $R4 <> 0
      DetailPrint "Ending process $R0"
      System::Call 'kernel32::TerminateProcess(p R3, i 1)'
      System::Call 'kernel32::WaitForSingleObject(p R3, i ${CLOSE_WAIT_MS})'
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p R3)'
  ${EndIf}
FunctionEnd

; Ends the running viewers and the watchdog of $INSTDIR, so that their files
; can be replaced or removed. Programs of other folders are left alone.
Function ${un}endProgramsOfFolder
  StrCpy $R5 "TavolinViewerControl"
  Call ${un}closeWindowsOfClass
  StrCpy $R5 "Wardlin"
  Call ${un}closeWindowsOfClass
  System::Call 'kernel32::CreateToolhelp32Snapshot(i ${TH32CS_SNAPPROCESS}, i 0) p .R6'
  ${If} $R6 = -1
    Return
  ${EndIf}
  ; PROCESSENTRY32W: nine 32-bit fields, then the file name in 260 characters.
  System::Call '*(i 556, i, i, i, i, i, i, i, i, &w260) p .R7'
  System::Call 'kernel32::Process32FirstW(p R6, p R7) i .R8'
  ${DoWhile} $R8 <> 0
    System::Call '*$R7(i, i, i .R0, i, i, i, i, i, i, &w260 .R9)'
    ${If} $R9 == "TAVOLIN.EXE"
    ${OrIf} $R9 == "Wardlin.exe"
      Call ${un}imageOfProcess
      Call ${un}isProgramOfFolder
      ${If} $R1 = 1
        Call ${un}endProcess
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::Process32NextW(p R6, p R7) i .R8'
  ${Loop}
  System::Free $R7
  System::Call 'kernel32::CloseHandle(p R6)'
FunctionEnd
!macroend

!insertmacro PROGRAM_FUNCTIONS ""
!insertmacro PROGRAM_FUNCTIONS "un."

; Sets $1 to 1 when the file name (relative to folder) there is one the
; installer wrote: recorded so, or, without a record, a file of a copy
; that an older version installed in that folder. Otherwise it is the
; user's and $1 is 0.
!macro IS_OURS name folder
  ReadRegStr $1 HKLM "${FILES_KEY}" "${name}"
  ${If} $1 == "${folder}"
    StrCpy $1 1
  ${ElseIf} $1 == ""
  ${AndIf} $previousFolder == "${folder}"
    StrCpy $1 1
  ${Else}
    StrCpy $1 0
  ${EndIf}
!macroend

; Installs a file that a user may keep in the folder as well: written when
; the folder has none of that name or the one there is ours, and kept, with
; the record saying so, when it is the user's.
!macro USER_FILE source name
  StrCpy $1 1
  ${If} ${FileExists} "$INSTDIR\${name}"
    !insertmacro IS_OURS "${name}" "$INSTDIR"
  ${EndIf}
  ${If} $1 = 1
    File "/oname=${name}" "${source}"
    WriteRegStr HKLM "${FILES_KEY}" "${name}" "$INSTDIR"
  ${Else}
    DetailPrint "Keeping the folder's own ${name}"
    WriteRegStr HKLM "${FILES_KEY}" "${name}" "kept"
  ${EndIf}
!macroend

!macro REMOVE_USER_FILE name
  !insertmacro IS_OURS "${name}" "$INSTDIR"
  ${If} $1 = 1
    Delete "$INSTDIR\${name}"
  ${EndIf}
  DeleteRegValue HKLM "${FILES_KEY}" "${name}"
!macroend

; Removes the copy in $INSTDIR: the files the installer wrote, one by one;
; whatever else the folder holds is the user's and stays, and so does the
; folder then. Nothing of the folder is run.
!macro REMOVE_COPY
  Delete "$INSTDIR\NPTAVOLIN.dll"
  Delete "$INSTDIR\x64\NPTAVOLIN.dll"
  RMDir "$INSTDIR\x64"
  Delete "$INSTDIR\TAVOLIN.EXE"
  Delete "$INSTDIR\Wardlin.exe"
  !insertmacro REMOVE_USER_FILE "readme.txt"
  !insertmacro REMOVE_USER_FILE "Samples\city.kvw"
  !insertmacro REMOVE_USER_FILE "Samples\palette.txt"
  !insertmacro REMOVE_USER_FILE "Samples\heights.dat"
  RMDir "$INSTDIR\Samples"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
!macroend

; ---- Installer ------------------------------------------------------------------

Function .onInit
  !insertmacro REQUIRE_ADMIN "Installing"
  ReadRegStr $previousFolder HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
    ${VersionCompare} $0 "${VERSION}" $1
    ${If} $1 = 1
      MessageBox MB_ICONSTOP|MB_OK "${PRODUCT_NAME} $0 is installed in $previousFolder, which is newer than this version ${VERSION}.$\r$\n$\r$\nUninstall it first to go back to ${VERSION}." /SD IDOK
      SetErrorLevel ${EXIT_NEWER_INSTALLED}
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; Removes the registrations of other versions of this plug-in, so that
; browsers find exactly one after an upgrade.
Function removeOtherRegistrations
  StrLen $2 "${PLUGIN_ID_PREFIX}"
  StrCpy $0 0
  ${Do}
    EnumRegKey $1 HKLM "${PLUGINS_KEY}" $0
    ${If} $1 == ""
      ${ExitDo}
    ${EndIf}
    StrCpy $3 $1 $2
    ${If} $3 == "${PLUGIN_ID_PREFIX}"
    ${AndIf} $1 != "${PLUGIN_ID_PREFIX}${VERSION}"
      DetailPrint "Removing the registration $1"
      DeleteRegKey HKLM "${PLUGINS_KEY}\$1"
    ${Else}
      IntOp $0 $0 + 1
    ${EndIf}
  ${Loop}
FunctionEnd

; Tells the plug-in in the current registry view its install folder and
; registers it there, as the only version, for NPAPI browsers.
!macro REGISTER_PLUGIN dll
  WriteRegStr HKLM "${PREFERENCES_KEY}" "Path" "$INSTDIR"
  Call removeOtherRegistrations
  WriteRegStr HKLM "${PLUGIN_KEY}" "Path" "${dll}"
  WriteRegStr HKLM "${PLUGIN_KEY}" "ProductName" "${PRODUCT_NAME}"
  WriteRegStr HKLM "${PLUGIN_KEY}" "Vendor" "${VENDOR}"
  WriteRegStr HKLM "${PLUGIN_KEY}" "Version" "${VERSION}"
  WriteRegStr HKLM "${PLUGIN_KEY}" "Description" "${PLUGIN_DESCRIPTION}"
  WriteRegStr HKLM "${PLUGIN_KEY}\MimeTypes\${MIME_TYPE}" "Description" "${MIME_DESCRIPTION}"
  WriteRegStr HKLM "${PLUGIN_KEY}\MimeTypes\${MIME_TYPE}" "Suffixes" "${MIME_SUFFIXES}"
!macroend

Section "Tavolin" sectionMain
  SectionIn RO

  ; A copy registered in another folder is removed first, by this
  ; installer: the uninstaller there is not run, since anybody who could
  ; write that folder could have replaced it, and this runs elevated.
  ${If} $previousFolder != ""
  ${AndIf} $previousFolder != $INSTDIR
    DetailPrint "Removing the copy in $previousFolder"
    StrCpy $2 $INSTDIR
    StrCpy $INSTDIR $previousFolder
    Call endProgramsOfFolder
    !insertmacro REMOVE_COPY
    StrCpy $INSTDIR $2
  ${EndIf}

  Call endProgramsOfFolder

  SetOutPath "$INSTDIR"
  File "${BIN_DIR}/NPTAVOLIN.dll"
  File "${REFERENCE_DIR}/TAVOLIN.EXE"
  File "${REFERENCE_DIR}/Wardlin.exe"
  !insertmacro USER_FILE "readme.txt" "readme.txt"
  ${If} ${RunningX64}
    SetOutPath "$INSTDIR\x64"
    File "${BIN64_DIR}/NPTAVOLIN.dll"
  ${EndIf}
  CreateDirectory "$INSTDIR\Samples"
  SetOutPath "$INSTDIR"
  !insertmacro USER_FILE "${SAMPLES_DIR}/city.kvw" "Samples\city.kvw"
  !insertmacro USER_FILE "${SAMPLES_DIR}/palette.txt" "Samples\palette.txt"
  !insertmacro USER_FILE "${SAMPLES_DIR}/heights.dat" "Samples\heights.dat"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The plug-ins' install folder, as each reads it, and their registrations
  ; for NPAPI browsers: the 32-bit plug-in in the 32-bit view (the
  ; installer's own), the 64-bit one in the 64-bit view.
  !insertmacro REGISTER_PLUGIN "$INSTDIR\NPTAVOLIN.dll"
  ${If} ${RunningX64}
    SetRegView 64
    !insertmacro REGISTER_PLUGIN "$INSTDIR\x64\NPTAVOLIN.dll"
    SetRegView 32
  ${EndIf}

  ; The entry in the system's list of installed programs.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${VENDOR}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\TAVOLIN.EXE"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; ---- Uninstaller -------------------------------------------------------------------

Function un.onInit
  !insertmacro REQUIRE_ADMIN "Uninstalling"
  ReadRegStr $previousFolder HKLM "${UNINSTALL_KEY}" "InstallLocation"
FunctionEnd

; Takes out of the current registry view the plug-in's registration and
; install folder where they still name this folder; parent keys go only when
; nothing else is left in them.
!macro UNREGISTER_PLUGIN dll
  ReadRegStr $0 HKLM "${PLUGIN_KEY}" "Path"
  ${If} $0 == "${dll}"
    DeleteRegKey HKLM "${PLUGIN_KEY}"
  ${EndIf}
  DeleteRegKey /ifempty HKLM "${PLUGINS_KEY}"

  ReadRegStr $0 HKLM "${PREFERENCES_KEY}" "Path"
  ${If} $0 == "$INSTDIR"
    DeleteRegValue HKLM "${PREFERENCES_KEY}" "Path"
  ${EndIf}
  DeleteRegKey /ifempty HKLM "${PREFERENCES_KEY}"
  DeleteRegKey /ifempty HKLM "${PRODUCT_KEY}"
  DeleteRegKey /ifempty HKLM "${VENDOR_KEY}"
!macroend

Section "Uninstall"
  Call un.endProgramsOfFolder

  !insertmacro REMOVE_COPY
  DeleteRegKey HKLM "${FILES_KEY}"

  ; The keys and values the installer wrote, in both views.
  !insertmacro UNREGISTER_PLUGIN "$INSTDIR\NPTAVOLIN.dll"
  ${If} ${RunningX64}
    SetRegView 64
    !insertmacro UNREGISTER_PLUGIN "$INSTDIR\x64\NPTAVOLIN.dll"
    SetRegView 32
  ${EndIf}

  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
