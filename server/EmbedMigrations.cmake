# Writes OUTPUT: a source defining <SERVICE>Migrations(), the files FOLDER/NNNN_name.sql in the
# order of their numbers, so that the program carries its schema with it.
file(GLOB files ${FOLDER}/*.sql)
list(SORT files)
set(body "")
foreach(file IN LISTS files)
  get_filename_component(name ${file} NAME_WE)
  if(NOT name MATCHES "^([0-9][0-9][0-9][0-9])_([a-z0-9_]+)$")
    message(FATAL_ERROR "${file}: migrations are named NNNN_name.sql")
  endif()
  math(EXPR version "${CMAKE_MATCH_1}")
  file(READ ${file} text)
  string(APPEND body "        {${version}, \"${CMAKE_MATCH_2}\", R\"orvcsql(${text})orvcsql\"},\n")
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Made by server/EmbedMigrations.cmake from ${FOLDER}.\n"
"#include \"server/store/Migrator.h\"\n\n"
"namespace orvc {\n\n"
"const std::vector<Migration>& ${SERVICE}Migrations() {\n"
"    static const std::vector<Migration> migrations{\n${body}    };\n"
"    return migrations;\n}\n\n}  // namespace orvc\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
