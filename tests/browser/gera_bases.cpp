// Writes the small fixture databases of the browser tests into a folder:
// two companies (one with a branch) joined by a common partner, and a
// second partner of the first company, which also has a phone, an e-mail
// and secondary activities.
//   vorsa_bases_navegador <folder>
#include <filesystem>
#include <iostream>

#include "apoio/bases_teste.hpp"

// Fills one bases_teste::Bases value in memory and hands it to bases_teste::escreve with the
// folder named on the command line. The rows refer to one another by text, such as the city code
// 6291 or the CNPJ 11222333000181, so a key changed in one table must be changed by hand wherever
// it recurs. A wrong number of arguments prints the usage and returns 2 before anything is built.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "uso: vorsa_bases_navegador <pasta>" << std::endl;
    return 2;
  }
  bases_teste::Bases b;
  b.municipio = {{"7107", std::string("SAO PAULO")}, {"6291", std::string("CAMPINAS")}};
  b.natureza_juridica = {{"2062", std::string("Sociedade Empresária Limitada")}};
  b.qualificacao_socio = {{"49", std::string("Sócio-Administrador")}, {"22", std::string("Sócio")}};
  b.cnae = {{"6201501", std::string("Desenvolvimento de programas de computador sob encomenda")},
            {"4721102", std::string("Padaria e confeitaria")},
            {"5611201", std::string("Restaurantes e similares")}};
  b.motivo = {{"00", std::string("SEM MOTIVO")}};

  bases_teste::Empresa acme =
      bases_teste::empresa("11222333000181", "ACME COMERCIO DE ALIMENTOS LTDA");
  acme.capital_social = 150000.0;
  b.empresas = {acme, bases_teste::empresa("44555666000170", "BETA SERVICOS LTDA")};
  // The first two CNPJs share the root 11222333, with order numbers 0001 and 0002. Designated
  // fields must keep the order of the struct's declaration, or this does not compile.
  b.estabelecimentos = {
      {.cnpj = "11222333000181",
       .nome_fantasia = "ACME",
       .cnae_fiscal_secundaria = "4721102,5611201",
       .ddd1 = "11",
       .telefone1 = "32145678",
       .correio_eletronico = "contato@acme.com.br"},
      {.cnpj = "11222333000262",
       .matriz_filial = "2",
       .logradouro = "DAS PALMEIRAS",
       .municipio = "6291"},
      {.cnpj = "44555666000170", .logradouro = "DOS PINHEIROS", .numero = "200"},
  };
  // The same name and masked document in the first two rows make the common partner.
  b.socios = {bases_teste::socio("11222333000181", "JOAO DA SILVA", "***123456**"),
              bases_teste::socio("44555666000170", "JOAO DA SILVA", "***123456**"),
              bases_teste::socio("11222333000181", "MARIA SOUZA", "***654321**", "22")};

  // A person's id is "PF_", the masked document, "-" and the name, so it must repeat the partner
  // rows exactly.
  b.ligacoes = {
      {"PF_***123456**-JOAO DA SILVA", "PJ_11222333000181", std::string("Sócio-Administrador"),
       "socios"},
      {"PF_***123456**-JOAO DA SILVA", "PJ_44555666000170", std::string("Sócio-Administrador"),
       "socios"},
      {"PF_***654321**-MARIA SOUZA", "PJ_11222333000181", std::string("Sócio"), "socios"},
      {"PJ_11222333000262", "PJ_11222333000181", std::string("filial"), "filiais"},
  };
  b.referencia = "15/06/2024";
  bases_teste::escreve(b, argv[1]);
  return 0;
}
