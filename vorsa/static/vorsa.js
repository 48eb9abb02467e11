// Client script of the main page: draws the relationship graph with
// cytoscape and talks to the server routes under the base path. The server
// hands its parameters in window.parametros. Loaded as an ES module; the
// modules of js/ hold its parts.
import { P, BASE, $, enquadra, estado, texto } from './js/comum.js';
import { mostraMensagem } from './js/mensagens.js';
import { criaGrafo, documentoGrafo, eGrafo, incorporaDocumento, selecionaNoid } from './js/grafo.js';
import { inserir, insereLista } from './js/consultas.js';
import { mostraDados } from './js/painel.js';
import { abreDoServidor } from './js/arquivos.js';
import { abreInserir, ligaInterface } from './js/menus.js';
import { leiautesRetidos, paraLeiaute, retemLeiaute, soltaLeiaute } from './js/leiaute.js';
import { posicionado } from './js/obras.js';
import { adicoesRetidas, retemAdicao, soltaAdicao } from './js/fila_adicao.js';
import './js/dados_publicos.js';

async function inicia() {
  criaGrafo();
  ligaInterface();
  document.body.classList.toggle('usuario-local', !!P.usuarioLocal);
  document.body.classList.toggle('demo', !!P.demo);
  document.body.classList.toggle('com-chaves', !!P.bbusca_chaves);
  document.body.classList.toggle('movel', !!P.mobile);
  // Menu items only for the local user, for keyword search, with a local
  // database, not in the demonstration, or with a keyboard (not on a
  // phone).
  const oferece = {
    'so-local': !!P.usuarioLocal, 'so-chaves': !!P.bbusca_chaves, 'so-base-local': !!P.bBaseLocal, 'so-nao-demo': !P.demo,
    'so-teclado': !P.mobile,
  };
  document.querySelectorAll('.so-local, .so-chaves, .so-base-local, .so-nao-demo, .so-teclado').forEach((e) => {
    e.hidden = Object.entries(oferece).some(([classe, sim]) => !sim && e.classList.contains(classe));
  });
  $('linkAjuda').href = BASE + 'pag/ajuda';
  $('referencia').textContent = texto(P.referenciaBDCurto);
  $('referencia').title = texto(P.referenciaBD);
  let algo = false;
  const avisoLido = P.mensagem ? mostraMensagem(P.mensagem, 'Aviso') : Promise.resolve();
  if (P.json && typeof P.json === 'object') {
    algo = true;
    if (eGrafo(P.json)) {
      await incorporaDocumento(P.json, { seleciona: false }).posicionado;
      enquadra(estado.cy.nodes(), 50);
    } else {
      mostraMensagem('O gráfico recebido não é um gráfico desta aplicação (um objeto JSON com a lista de itens "no").', 'Erro');
    }
  }
  if (P.idArquivoServidor) {
    algo = true;
    await abreDoServidor(P.idArquivoServidor, false);
  }
  if (P.cpfcnpj) {
    algo = true;
    await inserir(P.cpfcnpj, Number(P.camada) || 0);
  }
  if (P.lista) {
    algo = true;
    await insereLista(P.lista);
  }
  if (!algo && P.bMenuInserirInicial) {
    avisoLido.then(() => abreInserir(P.inserirDefault || ''));
  }
  document.body.dataset.pronto = '1';
}

// Called by the map page that this page opened.
window.menu_dados = function (bMostra, id) {
  selecionaNoid(id, false);
  if (bMostra) {
    mostraDados(texto(id));
  }
};
window.selecionaNoid = selecionaNoid;
window.vorsa = {
  documento: () => documentoGrafo(),
  incorpora: (doc) => {
    const r = incorporaDocumento(doc);
    return { novos: r.novos.length, ligacoes: r.novasArestas.length };
  },
  grafo: () => estado.cy,
  // Resolves when the layouts under way have ended; stops them.
  posicionado,
  paraLeiaute,
  // For the browser tests: the layout worker's answers held back until
  // released, so that a test acts while a layout is still at work.
  retemLeiaute,
  soltaLeiaute,
  leiautesRetidos,
  // The same for the queue of answers being added (and of undos): its work
  // done a slice at a time waits after its first slice until released.
  retemAdicao,
  soltaAdicao,
  adicoesRetidas,
};

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', inicia);
} else {
  inicia();
}
