# Plays one job file through vqprint and compares what it produced with the expected files
# beside it:
#   NAME.dump    the output stream as `vqprint dump` lists it
#   NAME.trace   the trace
#   NAME.exit    the expected exit status (0 when absent)
#   NAME.stderr  the expected message (for jobs that must fail)
# The job runs from its own folder, so messages name it by its file name. JOB "demo" (in a
# folder) plays the embedded demo job instead of a job file.
get_filename_component(dir ${JOB} DIRECTORY)
get_filename_component(name ${JOB} NAME_WE)
get_filename_component(file ${JOB} NAME)
file(MAKE_DIRECTORY ${WORKDIR})
set(out ${WORKDIR}/${name}.prn)
set(trace ${WORKDIR}/${name}.trace)
file(REMOVE ${out} ${trace})

if(file STREQUAL "demo")
  set(command ${VQPRINT} demo -o ${out} --trace ${trace})
else()
  set(command ${VQPRINT} run ${file} -o ${out} --trace ${trace})
endif()
execute_process(COMMAND ${command}
                WORKING_DIRECTORY ${dir}
                RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)

set(expected_status 0)
if(EXISTS ${dir}/${name}.exit)
  file(STRINGS ${dir}/${name}.exit expected_status LIMIT_COUNT 1)
endif()
if(NOT status STREQUAL expected_status)
  message(FATAL_ERROR "${file}: exit status ${status}, expected ${expected_status}\n${stderr}")
endif()

if(EXISTS ${dir}/${name}.stderr)
  file(READ ${dir}/${name}.stderr expected)
  if(NOT stderr STREQUAL expected)
    message(FATAL_ERROR "${file}: message differs\n--- expected\n${expected}--- got\n${stderr}")
  endif()
endif()

if(NOT status EQUAL 0)
  if(EXISTS ${out})
    message(FATAL_ERROR "${file}: a failed run left an output file")
  endif()
  return()
endif()

if(EXISTS ${dir}/${name}.dump)
  execute_process(COMMAND ${VQPRINT} dump ${out} RESULT_VARIABLE dump_status
                  OUTPUT_VARIABLE dump ERROR_VARIABLE dump_error)
  file(READ ${dir}/${name}.dump expected)
  if(NOT dump STREQUAL expected)
    file(WRITE ${WORKDIR}/${name}.dump.actual "${dump}")
    message(FATAL_ERROR "${file}: the output's dump differs from ${name}.dump "
                        "(actual: ${WORKDIR}/${name}.dump.actual)\n${dump}")
  endif()
endif()

if(EXISTS ${dir}/${name}.trace)
  file(READ ${dir}/${name}.trace expected)
  file(READ ${trace} actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${file}: the trace differs from ${name}.trace\n${actual}")
  endif()
endif()
