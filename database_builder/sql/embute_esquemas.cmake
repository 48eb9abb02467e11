# Run by vorsa_embute_esquemas (esquemas.cmake) at build time: writes
# esquemas_sql.hpp and esquemas_sql.cpp into SAIDA, with the text of each
# .sql file of PASTA as a constant of namespace NAMESPACE.
set(arquivos cnpj vorsa vorsa_search cnpj_links_ete)
set(constantes kCnpjSql kVorsaSql kVorsaSearchSql kCnpjLinksEteSql)
set(delimitador "esquema_sql")

set(cabecalho "// Generated from database_builder/sql/*.sql: do not edit.\n#pragma once\n")
string(APPEND cabecalho "#include <string_view>\nnamespace ${NAMESPACE} {\n")
set(fonte "// Generated from database_builder/sql/*.sql: do not edit.\n")
string(APPEND fonte "#include \"esquemas_sql.hpp\"\nnamespace ${NAMESPACE} {\n")
foreach(arquivo constante IN ZIP_LISTS arquivos constantes)
  file(READ "${PASTA}/${arquivo}.sql" texto)
  string(FIND "${texto}" ")${delimitador}\"" fim)
  if(NOT fim EQUAL -1)
    message(FATAL_ERROR "${PASTA}/${arquivo}.sql: o texto contém )${delimitador}\"")
  endif()
  string(APPEND cabecalho "// ${arquivo}.sql\nextern const std::string_view ${constante};\n")
  string(APPEND fonte
         "const std::string_view ${constante} = R\"${delimitador}(${texto})${delimitador}\";\n")
endforeach()
string(APPEND cabecalho "}  // namespace ${NAMESPACE}\n")
string(APPEND fonte "}  // namespace ${NAMESPACE}\n")

file(WRITE "${SAIDA}/esquemas_sql.hpp" "${cabecalho}")
file(WRITE "${SAIDA}/esquemas_sql.cpp" "${fonte}")
