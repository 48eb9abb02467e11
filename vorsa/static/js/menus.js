// Menus, the toolbar, the context menu of an item, the dialogs' buttons and
// the keyboard: every user action of the page goes through the table
// `acoes`, named by the data-acao attribute of its button.
import { P, $, estado, texto } from './comum.js';
import { mensagemFechada, mostraMensagem } from './mensagens.js';
import { desfazer, alternaRotulos, exigeSelecao, idsSelecionados } from './grafo.js';
import { paraLeiaute, reorganiza } from './leiaute.js';
import { expandir, expandirLinks, inserir } from './consultas.js';
import { abreCaminhos, buscaCaminhos, defineGrupo } from './caminhos.js';
import { abrePaginaConsulta, mostraDados } from './painel.js';
import {
  abreArquivoNoComputador, abreJsonLocal, abrirPedindoNome, apagaDoServidor, enviaArquivo, enviaParaAcao,
  guardaNaBaseLocal, salvaNoServidor,
} from './arquivos.js';
import { baixaJson, exporta } from './exporta.js';
import { abreMapa } from './mapa.js';
import { buscaWeb } from './busca_web.js';
import { editaNo, ligaSelecionados, limpaGrafo, localiza, removeSelecionados } from './edicao.js';

export function fechaMenus() {
  document.querySelectorAll('.menu-suspenso.aberto').forEach((m) => m.classList.remove('aberto'));
  $('menuContexto').hidden = true;
}

function mostraMenuContexto(x, y) {
  const m = $('menuContexto');
  m.hidden = false;
  const larg = m.offsetWidth;
  const alt = m.offsetHeight;
  m.style.left = Math.min(x, window.innerWidth - larg - 8) + 'px';
  m.style.top = Math.min(y, window.innerHeight - alt - 8) + 'px';
}

function abreDialogo(id) {
  const d = $(id);
  d.returnValue = '';
  d.showModal();
}

export function abreInserir(valor) {
  const d = $('dlgInserir');
  if (valor !== undefined) {
    $('tInserir').value = valor;
  }
  d.returnValue = '';
  d.showModal();
  $('tInserir').focus();
}

const acoes = {
  salvar: () => salvaNoServidor(false),
  reescrever: () => salvaNoServidor(true),
  abrir: abrirPedindoNome,
  apagar: apagaDoServidor,
  enviarArquivo: () => $('arquivoEnviar').click(),
  abrirJsonLocal: () => $('arquivoJsonLocal').click(),
  baixarJson: baixaJson,
  xlsx: () => exporta('xlsx'),
  anx: () => exporta('anx'),
  mapa: abreMapa,
  baseLocal: guardaNaBaseLocal,
  acao: enviaParaAcao,
  links: async () => {
    if (!(await exigeSelecao())) {
      return;
    }
    abreDialogo('dlgLinks');
  },
  buscaWeb: () => abreDialogo('dlgBusca'),
  editarNo: editaNo,
  ligar: ligaSelecionados,
  remover: removeSelecionados,
  vizinhos: () => estado.cy.nodes(':selected').closedNeighborhood().select(),
  todos: () => estado.cy.elements().select(),
  leiaute: reorganiza,
  ajustar: () => estado.cy.fit(estado.cy.elements(), 50),
  rotulos: alternaRotulos,
  desfazer,
  limpar: limpaGrafo,
  consulta: () => {
    const pj = idsSelecionados().find((id) => id.startsWith('PJ_'));
    abrePaginaConsulta(pj ? pj.slice(3) : '');
  },
  ajuda: () => $('dlgAjuda').showModal(),
  caminhos: abreCaminhos,
  expandir1: () => expandir(1),
  expandir2: () => expandir(2),
  dados: () => mostraDados(),
  consultaNo: () => {
    const pj = idsSelecionados().find((id) => id.startsWith('PJ_'));
    if (pj) {
      abrePaginaConsulta(pj.slice(3));
    } else {
      mostraMensagem('A página de consulta é de empresas (CNPJ).');
    }
  },
  caminhoGrupo1: () => defineGrupo(1),
  caminhoGrupo2: () => defineGrupo(2),
  palavrasChave: () => {
    const id = idsSelecionados().find((x) => x.startsWith('LI_') || x.startsWith('AR_'));
    if (id) {
      buscaWeb('', 1, 10, id);
    } else {
      mostraMensagem('Selecione um item de link (LI_) ou de arquivo (AR_).');
    }
  },
  abrirArquivo: () => {
    const id = idsSelecionados().find((x) => x.startsWith('AR_'));
    if (id) {
      abreArquivoNoComputador(id);
    } else {
      mostraMensagem('Selecione um item de arquivo (AR_).');
    }
  },
};

function algumDialogoAberto() {
  return Array.from(document.querySelectorAll('dialog')).some((d) => d.open);
}

function teclas(ev) {
  const alvo = ev.target;
  if (algumDialogoAberto() || (alvo && (alvo.tagName === 'INPUT' || alvo.tagName === 'TEXTAREA' || alvo.tagName === 'SELECT'))) {
    return;
  }
  const k = ev.key;
  const ctrl = ev.ctrlKey || ev.metaKey;
  let tratado = true;
  if (ctrl && (k === 'a' || k === 'A')) {
    estado.cy.elements().select();
  } else if (ctrl && (k === 'z' || k === 'Z')) {
    desfazer();
  } else if (ctrl || ev.altKey) {
    tratado = false;
  } else if (k === 'Escape') {
    paraLeiaute();
    fechaMenus();
    $('painel').hidden = true;
  } else if (k === 'Delete' || k === 'Backspace') {
    removeSelecionados();
  } else if (/^[1-9]$/.test(k)) {
    expandir(Number(k));
  } else {
    const mapa = {
      i: () => abreInserir(), e: () => expandir(Number($('sCamadasExpandir').value) || 1), d: () => mostraDados(),
      c: acoes.caminhos, n: editaNo, l: ligaSelecionados, v: acoes.vizinhos, s: () => salvaNoServidor(false),
      o: abrirPedindoNome, r: reorganiza, f: acoes.ajustar, t: alternaRotulos, '?': acoes.ajuda, h: acoes.ajuda,
    };
    const f = mapa[k.toLowerCase()];
    if (f) {
      f();
    } else {
      tratado = false;
    }
  }
  if (tratado) {
    ev.preventDefault();
  }
}

// Taps, double taps and the context menu on the drawing.
function ligaGrafo() {
  const cy = estado.cy;
  cy.on('tap', (ev) => {
    if (ev.target === cy) {
      fechaMenus();
      if (!ev.originalEvent || !ev.originalEvent.shiftKey) {
        cy.elements().unselect();
      }
    }
  });
  cy.on('tap', 'node', (ev) => {
    fechaMenus();
    const oe = ev.originalEvent;
    if (!oe || !(oe.shiftKey || oe.ctrlKey || oe.metaKey)) {
      cy.elements().not(ev.target).unselect();
    }
  });
  cy.on('dbltap', 'node', (ev) => mostraDados(ev.target.id()));
  cy.on('cxttap taphold', 'node', (ev) => {
    if (!ev.target.selected()) {
      cy.elements().unselect();
      ev.target.select();
    }
    const oe = ev.originalEvent;
    const r = $('grafo').getBoundingClientRect();
    const x = oe && oe.clientX !== undefined ? oe.clientX : r.left + ev.renderedPosition.x;
    const y = oe && oe.clientY !== undefined ? oe.clientY : r.top + ev.renderedPosition.y;
    mostraMenuContexto(x, y);
  });
  cy.on('mouseover', 'node', (ev) => {
    const no = ev.target.data('no');
    $('grafo').title = texto(no.id) + (no.descricao ? ' - ' + no.descricao : '');
  });
  cy.on('mouseout', 'node', () => { $('grafo').title = ''; });
}

export function ligaInterface() {
  ligaGrafo();
  $('bInserir').addEventListener('click', () => abreInserir());
  $('bExpandir').addEventListener('click', () => expandir(Number($('sCamadasExpandir').value) || 1));
  $('bDados').addEventListener('click', () => mostraDados());
  $('bCaminhos').addEventListener('click', acoes.caminhos);
  $('bFecharPainel').addEventListener('click', () => { $('painel').hidden = true; });
  $('bPararLeiaute').addEventListener('click', paraLeiaute);

  document.querySelectorAll('.menu-suspenso > button').forEach((b) => {
    b.addEventListener('click', (ev) => {
      ev.stopPropagation();
      const menu = b.parentElement;
      const aberto = menu.classList.contains('aberto');
      fechaMenus();
      menu.classList.toggle('aberto', !aberto);
    });
  });
  document.querySelectorAll('[data-acao]').forEach((b) => {
    b.addEventListener('click', (ev) => {
      ev.stopPropagation();
      fechaMenus();
      const f = acoes[b.dataset.acao];
      if (f) {
        f();
      }
    });
  });
  document.addEventListener('click', fechaMenus);
  document.addEventListener('keydown', teclas);

  $('dlgMensagem').addEventListener('close', mensagemFechada);
  $('dlgInserir').addEventListener('close', () => {
    if ($('dlgInserir').returnValue === 'ok') {
      inserir($('tInserir').value, Number($('sCamadasInserir').value));
    }
  });
  $('tInserir').addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter' && !ev.shiftKey) {
      ev.preventDefault();
      $('dlgInserir').close('ok');
    }
  });
  $('bGrupo1').addEventListener('click', () => defineGrupo(1));
  $('bGrupo2').addEventListener('click', () => defineGrupo(2));
  $('dlgCaminhos').addEventListener('close', () => {
    if ($('dlgCaminhos').returnValue === 'ok') {
      buscaCaminhos($('sCriterio').value, Number($('sCamadasCaminhos').value));
    }
  });
  $('dlgLinks').addEventListener('close', () => {
    if ($('dlgLinks').returnValue === 'ok') {
      const n = (id) => Math.max(0, Math.floor(Number($(id).value) || 0));
      expandirLinks(Math.max(1, n('nLinksCamadas')), n('nLinksItens'), n('nLinksMin'), n('nLinksMax'));
    }
  });
  $('dlgBusca').addEventListener('close', () => {
    if ($('dlgBusca').returnValue === 'ok' && $('tBusca').value.trim()) {
      buscaWeb($('tBusca').value.trim(), Number($('nBuscaPagina').value) || 1, P.bbusca_chaves ? Number($('nBuscaChaves').value) || 0 : 0);
    }
  });
  $('arquivoEnviar').addEventListener('change', (ev) => {
    const f = ev.target.files && ev.target.files[0];
    ev.target.value = '';
    if (f) {
      enviaArquivo(f);
    }
  });
  $('arquivoJsonLocal').addEventListener('change', (ev) => {
    const f = ev.target.files && ev.target.files[0];
    ev.target.value = '';
    if (f) {
      abreJsonLocal(f);
    }
  });
  let espera = null;
  $('tBuscaRapida').addEventListener('input', (ev) => {
    clearTimeout(espera);
    espera = setTimeout(() => localiza(ev.target.value), 200);
  });
}
