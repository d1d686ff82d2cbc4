# Runs GENERATOR into FRESH and fails unless FRESH equals COMMITTED.
execute_process(COMMAND ${GENERATOR} ${FRESH} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gen_codepages failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${FRESH} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is not what gen_codepages writes now (see ${FRESH}); "
                      "rebuild the target regenerate_codepages and review the difference")
endif()
