// Writes the small fixture databases of the browser tests into a folder:
// two companies (one with a branch) joined by a common partner, and a
// second partner of the first company.
//   vorsa_bases_navegador <folder>
#include <filesystem>
#include <iostream>

#include "bases_teste.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "uso: vorsa_bases_navegador <pasta>" << std::endl;
    return 2;
  }
  bases_teste::Bases b;
  b.municipio = {{"7107", std::string("SAO PAULO")}, {"6291", std::string("CAMPINAS")}};
  b.natureza_juridica = {{"2062", std::string("Sociedade Empresária Limitada")}};
  b.qualificacao_socio = {{"49", std::string("Sócio-Administrador")}, {"22", std::string("Sócio")}};
  b.cnae = {{"6201501", std::string("Desenvolvimento de programas de computador sob encomenda")}};
  b.motivo = {{"00", std::string("SEM MOTIVO")}};

  bases_teste::Empresa empresaAcme;
  empresaAcme.cnpj_basico = "11222333";
  empresaAcme.razao_social = "ACME COMERCIO DE ALIMENTOS LTDA";
  empresaAcme.capital_social = 150000.0;
  bases_teste::Empresa empresaBeta;
  empresaBeta.cnpj_basico = "44555666";
  empresaBeta.razao_social = "BETA SERVICOS LTDA";
  b.empresas = {empresaAcme, empresaBeta};
  bases_teste::Estabelecimento acme;
  acme.cnpj = "11222333000181";
  acme.nome_fantasia = "ACME";
  bases_teste::Estabelecimento filial;
  filial.cnpj = "11222333000262";
  filial.matriz_filial = "2";
  filial.municipio = "6291";
  filial.logradouro = "DAS PALMEIRAS";
  bases_teste::Estabelecimento beta;
  beta.cnpj = "44555666000170";
  beta.logradouro = "DOS PINHEIROS";
  beta.numero = "200";
  b.estabelecimentos = {acme, filial, beta};

  bases_teste::Socio joaoAcme;
  joaoAcme.cnpj = "11222333000181";
  joaoAcme.cnpj_basico = "11222333";
  joaoAcme.nome_socio = "JOAO DA SILVA";
  joaoAcme.cnpj_cpf_socio = "***123456**";
  bases_teste::Socio joaoBeta = joaoAcme;
  joaoBeta.cnpj = "44555666000170";
  joaoBeta.cnpj_basico = "44555666";
  bases_teste::Socio maria = joaoAcme;
  maria.nome_socio = "MARIA SOUZA";
  maria.cnpj_cpf_socio = "***654321**";
  maria.qualificacao_socio = "22";
  b.socios = {joaoAcme, joaoBeta, maria};

  b.ligacoes = {
      {"PF_***123456**-JOAO DA SILVA", "PJ_11222333000181", std::string("Sócio-Administrador"), "socios"},
      {"PF_***123456**-JOAO DA SILVA", "PJ_44555666000170", std::string("Sócio-Administrador"), "socios"},
      {"PF_***654321**-MARIA SOUZA", "PJ_11222333000181", std::string("Sócio"), "socios"},
      {"PJ_11222333000262", "PJ_11222333000181", std::string("filial"), "filiais"},
  };
  b.referencia = "15/06/2024";
  bases_teste::escreve(b, argv[1]);
  return 0;
}
