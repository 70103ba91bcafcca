# Makes the Windows zip with CPack and unpacks it, for TestPackageWine.cpp:
#   cmake -DCPACK=... -DCONFIG=CPackConfig.cmake -DOUT=DIR -P UnpackZip.cmake
# The zip goes to DIR/cpack, its contents to DIR/unpacked, both made afresh.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CPACK} -G ZIP --config ${CONFIG} -B ${OUT}/cpack
  OUTPUT_FILE ${OUT}.log ERROR_FILE ${OUT}.log RESULT_VARIABLE Result)
if(NOT Result EQUAL 0)
  file(READ ${OUT}.log Log)
  message(FATAL_ERROR "cpack failed (${Result}):\n${Log}")
endif()
file(GLOB Zips ${OUT}/cpack/*.zip)
foreach(Zip IN LISTS Zips)
  file(ARCHIVE_EXTRACT INPUT ${Zip} DESTINATION ${OUT}/unpacked)
endforeach()
