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
  target_link_libraries(vorsa_bases_navegador PRIVATE vorsa_sqlite_cnpj vorsa_comum)
  target_include_directories(vorsa_bases_navegador PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/vorsa")
  add_test(NAME navegador.pagina
           COMMAND "${VORSA_NODE}" "${CMAKE_CURRENT_SOURCE_DIR}/browser/roda.mjs" pagina.test.mjs inicio.test.mjs arquivos.test.mjs usuario_local.test.mjs interface.test.mjs leiaute.test.mjs demo.test.mjs)
  set_tests_properties(navegador.pagina PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT 900
    ENVIRONMENT "VORSA_BIN=$<TARGET_FILE:vorsa>;VORSA_GERA_BASES=$<TARGET_FILE:vorsa_bases_navegador>;VORSA_SOURCE_DIR=${CMAKE_SOURCE_DIR};VORSA_FOTOS=${CMAKE_BINARY_DIR}/fotos_navegador")
endif()
