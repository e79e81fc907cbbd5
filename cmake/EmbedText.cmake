# Writes a C++ source that returns the bytes of one text file, so that a file
# kept in the repository (not a copy of it) is what the program carries.
#   cmake -DINPUT=<file> -DOUTPUT=<cpp> -DNAMESPACE=<ns> -DFUNCTION=<name>
#         [-DHEADER=<header that declares it>] -P EmbedText.cmake
# The generated function is `std::string_view <NAMESPACE>::<FUNCTION>()`.
foreach(arg INPUT OUTPUT NAMESPACE FUNCTION)
  if(NOT DEFINED ${arg})
    message(FATAL_ERROR "EmbedText: ${arg} is required")
  endif()
endforeach()

file(READ "${INPUT}" content)
set(delimiter "tobrek_embed")
string(FIND "${content}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "EmbedText: ${INPUT} contains the raw string delimiter")
endif()

set(tmp "${OUTPUT}.tmp")
file(WRITE "${tmp}" "// Generated from ${INPUT}; edit that file, not this one.\n")
if(DEFINED HEADER)
  file(APPEND "${tmp}" "#include \"${HEADER}\"\n\n")
endif()
file(APPEND "${tmp}" "#include <string_view>\n\n")
# A long literal is fine for the compilers we use; ISO only promises 65536.
file(APPEND "${tmp}" "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n\n")
file(APPEND "${tmp}" "namespace ${NAMESPACE} {\n\n")
file(APPEND "${tmp}" "std::string_view ${FUNCTION}() {\n  static constexpr char text[] = R\"${delimiter}(")
file(APPEND "${tmp}" "${content}")
file(APPEND "${tmp}" ")${delimiter}\";\n  return {text, sizeof text - 1};\n}\n\n} // namespace ${NAMESPACE}\n")
file(RENAME "${tmp}" "${OUTPUT}")
