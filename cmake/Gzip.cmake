# cmake -D GZIP=gzip -D IN=<file> -D OUT=<file.gz> -P Gzip.cmake
# Compresses IN to OUT as Debian asks for documentation: maximum compression
# and no name or time in the header (-n), so OUT depends on IN alone.
execute_process(
  COMMAND "${GZIP}" -9n -c "${IN}"
  OUTPUT_FILE "${OUT}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "gzip failed on ${IN}: ${result}")
endif()
