# Writes OUTPUT: a source defining FUNCTION() (bankingShippedFixtures() by default), the documents
# FOLDER/*.json by name, so that the program carries the shipped fixture banks with it.
if(NOT FUNCTION)
  set(FUNCTION bankingShippedFixtures)
endif()
file(GLOB files ${FOLDER}/*.json)
list(SORT files)
set(body "")
foreach(file IN LISTS files)
  get_filename_component(name ${file} NAME)
  file(READ ${file} text)
  string(APPEND body "        {\"${name}\", R\"orvcjson(${text})orvcjson\"},\n")
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Made by server/banking/EmbedFixtures.cmake from ${FOLDER}.\n"
"#include <string>\n#include <utility>\n#include <vector>\n\n"
"namespace orvc {\n\n"
"const std::vector<std::pair<std::string, std::string>>& ${FUNCTION}() {\n"
"    static const std::vector<std::pair<std::string, std::string>> fixtures{\n${body}    };\n"
"    return fixtures;\n}\n\n}  // namespace orvc\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
