# Stand-ins for the desktop's password libraries, built from
# PasswordLibrary.cpp under the exact names the saver loads, each in a folder
# of its own under the current binary directory's "libraries": right/ and
# wrong/ hold a PASSWORD.CPL whose VerifyScreenSavePwd says yes or no,
# empty-cpl/ one without it, mpr/ an MPR.DLL that records PwdChangePasswordA,
# empty-mpr/ one without it; throws/ a PASSWORD.CPL whose function throws;
# on X11 also crashes/, aborts/ and exits/, whose function crashes, aborts or
# calls exit(0), and dialog/ a PASSWORD.CPL that says no after showing a
# window of its own. A test copies the one it needs into the
# directory that stands for the system directory. The targets are named
# Prefix_right and so on; their list goes into the variable Targets.
function(kestrino_password_libraries Prefix Targets)
  set(Made)
  set(Entries
      "right|PASSWORD.CPL|KESTRINO_TEST_VERIFY_RESULT=1"
      "wrong|PASSWORD.CPL|KESTRINO_TEST_VERIFY_RESULT=0"
      "empty-cpl|PASSWORD.CPL"
      "mpr|MPR.DLL|KESTRINO_TEST_CHANGE_PASSWORD"
      "empty-mpr|MPR.DLL"
      "throws|PASSWORD.CPL|KESTRINO_TEST_VERIFY_FAULT=1")
  if(NOT WIN32)
    # Only the Linux saver calls the library in a process of its own, which
    # a crash, an abort or an exit can end without ending the saver.
    list(APPEND Entries
      "dialog|PASSWORD.CPL|KESTRINO_TEST_VERIFY_RESULT=0|KESTRINO_TEST_DIALOG"
      "crashes|PASSWORD.CPL|KESTRINO_TEST_VERIFY_FAULT=2"
      "aborts|PASSWORD.CPL|KESTRINO_TEST_VERIFY_FAULT=3"
      "exits|PASSWORD.CPL|KESTRINO_TEST_VERIFY_FAULT=4")
  endif()
  foreach(Entry IN LISTS Entries)
    string(REPLACE "|" ";" Entry "${Entry}")
    list(POP_FRONT Entry Folder FileName)
    set(Target ${Prefix}_${Folder})
    add_library(${Target} SHARED ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/PasswordLibrary.cpp)
    get_filename_component(Stem ${FileName} NAME_WE)
    get_filename_component(Suffix ${FileName} EXT)
    # A DLL is a runtime output, a shared object a library output; the DLL's
    # import library is not wanted beside it.
    set_target_properties(${Target} PROPERTIES
      PREFIX "" OUTPUT_NAME ${Stem} SUFFIX ${Suffix}
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/libraries/${Folder}
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/libraries/${Folder}
      ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/import/${Folder})
    target_link_libraries(${Target} PRIVATE kestrino_flags)
    if(Entry)
      target_compile_definitions(${Target} PRIVATE ${Entry})
    endif()
    if(Folder STREQUAL "dialog")
      target_link_libraries(${Target} PRIVATE X11::X11)
    endif()
    list(APPEND Made ${Target})
  endforeach()
  set(${Targets} ${Made} PARENT_SCOPE)
endfunction()
