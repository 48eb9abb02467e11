# Browser tests: the main page in chromium (playwright-core) against the real
# server on 127.0.0.1 with small fixture databases. Skipped (exit 77) when
# chromium or the npm packages are missing. Registered once the page routes
# (vorsa/web/pagina.cpp) are part of the server.
find_program(VORSA_NODE node)
set(_bases_teste "${CMAKE_CURRENT_SOURCE_DIR}/vorsa/apoio/bases_teste.cpp")
if(VORSA_NODE AND TARGET vorsa AND EXISTS "${_bases_teste}"
   AND EXISTS "${CMAKE_SOURCE_DIR}/vorsa/web/pagina.cpp")
  add_executable(vorsa_bases_navegador "${CMAKE_CURRENT_SOURCE_DIR}/browser/gera_bases.cpp"
                                       "${_bases_teste}")
  target_link_libraries(vorsa_bases_navegador PRIVATE vorsa_sqlite_cnpj comum esquemas_sql)
  target_include_directories(vorsa_bases_navegador PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/vorsa")
  # One test per file, so that they run side by side and each has its own
  # time limit.
  foreach(arquivo pagina inicio arquivos usuario_local interface leiaute carregamento busca mapa dados_publicos demo)
    add_test(NAME navegador.${arquivo}
             COMMAND "${VORSA_NODE}" "${CMAKE_CURRENT_SOURCE_DIR}/browser/roda.mjs" ${arquivo}.test.mjs)
    set_tests_properties(navegador.${arquivo} PROPERTIES
      SKIP_RETURN_CODE 77
      TIMEOUT 600
      ENVIRONMENT "VORSA_BIN=$<TARGET_FILE:vorsa>;VORSA_GERA_BASES=$<TARGET_FILE:vorsa_bases_navegador>;VORSA_SOURCE_DIR=${CMAKE_SOURCE_DIR};VORSA_FOTOS=${CMAKE_BINARY_DIR}/fotos_navegador")
  endforeach()
endif()
