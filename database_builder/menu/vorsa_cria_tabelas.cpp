#include "menu/vorsa_cria_tabelas.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "baixa/dados_cnpj_baixa.hpp"
#include "cnpj_db/dados_cnpj_para_sqlite.hpp"
#include "configura/configura.hpp"
#include "links_ete/vorsa_cria_tabela_cnpj_links_ete.hpp"
#include "menu/markdown.hpp"
#include "menu/partes_juntas.hpp"
#include "saida/programas.hpp"
#include "saida/saida.hpp"
#include "vorsa_db/vorsa_cria_tabela_vorsa_db.hpp"

namespace vorsa_cria_tabelas {

namespace {

using markdown::escapaMarkdown;

const std::string kTracos(30, '-');

std::string faixa(const std::string& linha) {
  return kTracos + "\n" + kTracos + "\n" + linha + "\n" + kTracos + "\n" + kTracos;
}

// The page's title and the notes above the menu.
void apresenta(formulario_web::Formulario& f) {
  f.limpa("Bases quelmor");
  f.markdown(faixa(" Programa para criar as bases para uso na quelmor (v26.6 - Jun/2026)"));
  f.markdown(
      "Este programa baixa arquivos de dados abertos da Receita Federal com informações "
      "cadastrais das empresas brasileiras e converte para uso na quelmor aplicativo.\n"
      "IMPORTANTE: APAGUE o conteúdo das pastas 'dados-publicos' e 'dados-publicos-zip', senão "
      "poderá haver inconsistências (juntar dados de meses distintos).");
  f.markdown(
      "O arquivo cnpj.db será a base de empresas de acordo com os dados abertos da Receita "
      "Federal, no formato sqlite.");
  f.markdown("Tenha ao menos 100GB de espaço no disco rígido.");
  // The addresses that part 01 uses; without a public deployment there is
  // no site to ask.
  dados_cnpj_baixa::Ambiente enderecos = dados_cnpj_baixa::ambientePadrao();
  std::string servidor = escapaMarkdown(enderecos.servidorArquivos);
  f.markdown(enderecos.siteVorsa.empty()
                 ? "O script irá baixar arquivos de " + servidor
                 : "O script irá fazer consulta ao site " + escapaMarkdown(enderecos.siteVorsa) +
                       " e baixar arquivos de " + servidor);
  f.markdown(
      "Selecione as partes a executar. Cada parte leva 1 a 3 horas. Selecione todas se for o "
      "caso. Ao final aparecerá mensagem 'Fim. Criou as bases...'. Se essa mensagem não "
      "aparecer, sinal que a execução deu erro.");
}

// The menu; the ticked parts, or nullopt when the run ends here (after the
// page says why).
std::optional<std::vector<const Parte*>> escolhe(formulario_web::Formulario& f,
                                                 const std::vector<Parte>& partes) {
  std::vector<formulario_web::OpcaoMenu> opcoes;
  for (const Parte& p : partes) {
    opcoes.push_back({p.rotulo, p.chave});
  }
  formulario_web::Escolha escolha =
      f.menu("Gerar bases de dados da quelmor", "Selecione as partes:", opcoes);
  if (!escolha.executar) {
    f.markdown("Saindo do programa...");
    return std::nullopt;
  }
  if (escolha.chaves.empty()) {
    f.markdown("Não foi selecionado nenhuma parte. Saindo do programa...");
    return std::nullopt;
  }
  std::vector<const Parte*> marcadas;
  std::string lista = "Opções escolhidas:";
  for (const Parte& p : partes) {
    if (std::find(escolha.chaves.begin(), escolha.chaves.end(), p.chave) != escolha.chaves.end()) {
      marcadas.push_back(&p);
      lista += "\n- " + escapaMarkdown(p.rotulo);
    }
  }
  f.markdown(lista);
  f.markdown(
      "Para acompanhar a execução, verifique o console do programa. Parte da execução dependerá "
      "de perguntas de confirmação em formato de texto");
  return marcadas;
}

// Runs the ticked parts in menu order, a part that may run beside the one
// before it (parts 03 and 04 read only cnpj.db and write files of their
// own) beside it; gives their keys joined by ", ". Throws what a part throws.
std::string executaMarcadas(formulario_web::Formulario& f,
                            const std::vector<const Parte*>& marcadas) {
  std::string chaves;
  for (size_t i = 0; i < marcadas.size(); ++i) {
    const Parte& p = *marcadas[i];
    f.markdown(faixa(" Executando parte " + p.rotulo));
    const Parte* aoLado =
        i + 1 < marcadas.size() && marcadas[i + 1] == &p + 1 && marcadas[i + 1]->descarta
            ? marcadas[i + 1]
            : nullptr;
    if (aoLado) {
      partes_juntas::executa(
          p.executa,
          {aoLado->executa, [&] { f.markdown(faixa(" Executando parte " + aoLado->rotulo)); },
           aoLado->descarta});
      chaves += (chaves.empty() ? "" : ", ") + p.chave + ", " + aoLado->chave;
      ++i;
      continue;
    }
    p.executa();
    chaves += (chaves.empty() ? "" : ", ") + p.chave;
  }
  return chaves;
}

// The messages of a run that ended well, and the data folder shown.
void conclui(formulario_web::Formulario& f, const std::string& chaves) {
  const std::string& pasta = configura::configuracao().pasta_cnpj;
  f.markdown("Fim. Criou as bases " + chaves + ".\nPara utilizar na quelmor, copie os arquivos " +
             "cnpj.db, vorsa.db, vorsa_search.db, cnpj_links_ete.db da pasta " +
             escapaMarkdown(pasta) + " para a pasta vorsa/bases do Aplicativo quelmor.");
  programas::abreNaPasta(pasta + "\\cnpj.db");
  f.markdown(faixa(" Fim!!!!!!"));
}

}  // namespace

std::vector<Parte> partesPadrao() {
  return {
      {"01-Baixar arquivos do site da RFB", "baixar", [] { dados_cnpj_baixa::executa(); }, {}},
      {"02-Criar Base cnpj.db", "cnpj", [] { dados_cnpj_para_sqlite::executa(); }, {}},
      {"03-Criar Base vorsa.db e vorsa_search.db",
       "vorsa",
       [] { vorsa_cria_tabela_vorsa_db::executa(); },
       {}},
      {"04-Criar Base cnpj_links_ete.db", "links",
       [] { vorsa_cria_tabela_cnpj_links_ete::executa(); },
       [] { vorsa_cria_tabela_cnpj_links_ete::descarta(); }},
  };
}

int roda(formulario_web::Formulario& f, const std::vector<Parte>& partes) {
  apresenta(f);
  std::optional<std::vector<const Parte*>> marcadas = escolhe(f, partes);
  if (!marcadas) {
    return 0;
  }
  std::string chaves;
  try {
    chaves = executaMarcadas(f, *marcadas);
  } catch (const saida::Parada& parada) {
    return parada.status;
  } catch (const std::exception& e) {
    f.markdown("Aconteceu um ERRO: " + escapaMarkdown(e.what()));
    f.markdown("Verifique o console para obter mais detalhes da execução.");
    return 1;
  }
  conclui(f, chaves);
  return 0;
}

int principal() {
  configura::Configuracao cfg;
  try {
    cfg = configura::le(configura::kArquivoIni);
  } catch (const configura::ErroConfiguracao& e) {
    saida::mostra(e.what());
    return 1;
  }
  configura::define(cfg);

  formulario_web::Formulario f;
  saida::mostra("Formulário: " + f.endereco());
  programas::abreNavegador(f.endereco());
  if (cfg.bwebapp) {
    saida::defineDestino(&f);
  }
  int status = 0;
  try {
    status = roda(f, partesPadrao());
  } catch (...) {
    saida::defineDestino(nullptr);
    f.termina(1);
    throw;
  }
  saida::defineDestino(nullptr);
  f.termina(status);
  return status;
}

}  // namespace vorsa_cria_tabelas
