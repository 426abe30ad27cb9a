# partiva_embed_version(TARGET FILE_NAME): gives the executable TARGET a
# ".partiva.version" section with the version strings of the project settings
# (PARTIVA_* in CMakeLists.txt), FILE_NAME as its OriginalFilename.

# One C string literal line per text, each with its terminating zero.
function(_partiva_version_literal out_var string)
  string(REPLACE "\\" "\\\\" string "${string}")
  string(REPLACE "\"" "\\\"" string "${string}")
  set(${out_var} "${${out_var}}  \"${string}\\0\"\n" PARENT_SCOPE)
endfunction()

function(partiva_embed_version target file_name)
  set(block "StringFileInfo\\${PARTIVA_VERSION_LANGUAGE}${PARTIVA_VERSION_CODE_PAGE}")
  set(text "")
  foreach(pair
      "FixedFileInfo\\FileVersion=${PROJECT_VERSION}"
      "FixedFileInfo\\ProductVersion=${PROJECT_VERSION}"
      "VarFileInfo\\Translation=${PARTIVA_VERSION_LANGUAGE}${PARTIVA_VERSION_CODE_PAGE}"
      "${block}\\CompanyName=${PARTIVA_MAKER}"
      "${block}\\FileDescription=Partiva"
      "${block}\\FileVersion=${PROJECT_VERSION}"
      "${block}\\InternalName=Partiva"
      "${block}\\LegalCopyright=${PARTIVA_COPYRIGHT}"
      "${block}\\LegalTrademarks="
      "${block}\\OriginalFilename=${file_name}"
      "${block}\\ProductName=Partiva"
      "${block}\\ProductVersion=${PARTIVA_PRODUCT_VERSION}")
    string(FIND "${pair}" "=" split)
    string(SUBSTRING "${pair}" 0 ${split} path)
    math(EXPR value_start "${split} + 1")
    string(SUBSTRING "${pair}" ${value_start} -1 value)
    _partiva_version_literal(text "${path}")
    _partiva_version_literal(text "${value}")
  endforeach()
  # The literal's own closing zero is the empty path that ends the list.
  string(STRIP "${text}" PARTIVA_VERSION_SECTION_TEXT)
  set(source ${CMAKE_BINARY_DIR}/version/${target}_version_section.cpp)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version_section.cpp.in ${source} @ONLY)
  target_sources(${target} PRIVATE ${source})
endfunction()
