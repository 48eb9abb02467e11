# The DDL of the four database files, kept once in this folder.
#
#   include(<this folder>/esquemas.cmake)
#   vorsa_embute_esquemas(<target> <namespace>)
#
# compiles into <target> a generated source, and puts on its include path a
# generated header "esquemas_sql.hpp", that declare in namespace <namespace>
#
#   extern const std::string_view kCnpjSql;          // cnpj.sql
#   extern const std::string_view kVorsaSql;         // vorsa.sql
#   extern const std::string_view kVorsaSearchSql;   // vorsa_search.sql
#   extern const std::string_view kCnpjLinksEteSql;  // cnpj_links_ete.sql
#
# each the whole text of its file: plain DDL (tables first, then indexes)
# that sqlite3_exec runs as it is on an empty database. The source is written
# again at build time whenever one of the files changes.
function(vorsa_embute_esquemas alvo namespace)
  set(pasta "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  set(saida "${CMAKE_CURRENT_BINARY_DIR}/esquemas_sql/${alvo}")
  set(fontes)
  foreach(nome cnpj vorsa vorsa_search cnpj_links_ete)
    list(APPEND fontes "${pasta}/${nome}.sql")
  endforeach()
  add_custom_command(
    OUTPUT "${saida}/esquemas_sql.cpp" "${saida}/esquemas_sql.hpp"
    COMMAND "${CMAKE_COMMAND}" "-DPASTA=${pasta}" "-DSAIDA=${saida}" "-DNAMESPACE=${namespace}"
            -P "${pasta}/embute_esquemas.cmake"
    DEPENDS ${fontes} "${pasta}/embute_esquemas.cmake"
    COMMENT "Esquemas das bases em ${alvo}"
    VERBATIM)
  target_sources(${alvo} PRIVATE "${saida}/esquemas_sql.cpp" "${saida}/esquemas_sql.hpp")
  target_include_directories(${alvo} PRIVATE "${saida}")
endfunction()
