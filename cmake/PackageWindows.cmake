# The Windows build's packages, both made on Linux and named by the project's
# version:
# - the installer, Kestrino-<version>-setup.exe in the build's top directory,
#   by NSIS's makensis from packaging/windows/Kestrino.nsi (target
#   installer, part of the default build when makensis is there);
# - the zip, Kestrino-<version>-win64.zip, by CPack (target package, or
#   cpack -G ZIP in the build directory): Kestrino.scr, kestrino-render.exe,
#   a README for Windows users and the licence, in one folder.
set(KestrinoWindowsPackaging ${PROJECT_SOURCE_DIR}/packaging/windows)

# The text files for Windows users, with CR LF line ends, which every
# Windows editor shows as lines.
set(KestrinoLicenseTxt ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt)
set(KestrinoReadmeTxt ${PROJECT_BINARY_DIR}/packaging/README.txt)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${KestrinoLicenseTxt} @ONLY NEWLINE_STYLE CRLF)
configure_file(${KestrinoWindowsPackaging}/README.txt.in ${KestrinoReadmeTxt} @ONLY
  NEWLINE_STYLE CRLF)

# The zip holds one component of its own: the programs lie side by side at
# its top, not in the bin folder of the rest of the install rules.
install(TARGETS kestrino-scr kestrino-render RUNTIME DESTINATION . COMPONENT windows_zip)
install(FILES ${KestrinoReadmeTxt} ${KestrinoLicenseTxt} DESTINATION . COMPONENT windows_zip)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The Kestrino developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kestrino screen saver")
set(CPACK_GENERATOR ZIP)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};windows_zip;/")
include(CPack)

# The installer.
set(KESTRINO_INSTALLER_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-setup.exe)
set(KESTRINO_INSTALLER ${PROJECT_BINARY_DIR}/${KESTRINO_INSTALLER_NAME})
find_program(KESTRINO_MAKENSIS makensis DOC "NSIS's compiler, for the Windows installer")
if(KESTRINO_MAKENSIS)
  add_custom_command(OUTPUT ${KESTRINO_INSTALLER}
    COMMAND ${KESTRINO_MAKENSIS} -V2 -WX -NOCD
      -DKESTRINO_VERSION=${PROJECT_VERSION}
      -DKESTRINO_VERSION_QUAD=${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0
      -DKESTRINO_SCR=$<TARGET_FILE:kestrino-scr>
      -DKESTRINO_LICENSE=${KestrinoLicenseTxt}
      -DKESTRINO_SETUP=${KESTRINO_INSTALLER_NAME}
      ${KestrinoWindowsPackaging}/Kestrino.nsi
    DEPENDS kestrino-scr ${KestrinoWindowsPackaging}/Kestrino.nsi ${KestrinoLicenseTxt}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    COMMENT "Making the installer ${KESTRINO_INSTALLER_NAME}"
    VERBATIM)
  add_custom_target(installer ALL DEPENDS ${KESTRINO_INSTALLER})
else()
  add_custom_target(installer
    COMMAND ${CMAKE_COMMAND} -E echo "makensis is missing: install Debian's nsis package"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
