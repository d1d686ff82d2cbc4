# The code-page tables: a header-only library without Qt, its data generated
# from glibc iconv by gen_codepages and committed. Included from the top-level
# CMakeLists.txt so it stays independent of the engine's own directory.
add_library(codepages INTERFACE)
target_sources(codepages INTERFACE
  ${CMAKE_CURRENT_LIST_DIR}/codepages.h ${CMAKE_CURRENT_LIST_DIR}/codepage_data.h)
target_include_directories(codepages INTERFACE ${CMAKE_CURRENT_LIST_DIR})

# Built with everything so it keeps compiling; run only on demand, by
#   cmake --build BUILD_DIR --target regenerate_codepages
# which rewrites the committed codepage_data.h from this machine's iconv.
add_executable(gen_codepages ${CMAKE_CURRENT_LIST_DIR}/tools/gen_codepages.cpp)
set_target_properties(gen_codepages PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
quillmark_strict_warnings(gen_codepages)
add_custom_target(regenerate_codepages
  COMMAND gen_codepages ${CMAKE_CURRENT_LIST_DIR}/codepage_data.h
  COMMENT "Writing codec/codepage_data.h from glibc iconv"
  VERBATIM)
