// Editing the drawing: an item's text, note, colour and icon, links drawn by
// hand, removal, clearing, "Reorganizar", and finding items by their text.
import { P, IMG, $, contagem, enquadra, estado, texto } from './comum.js';
import { abreEEspera, mostraMensagem, pedeTexto, status } from './mensagens.js';
import { rotuloEmLinha, semAcentos } from './rotulos.js';
import { classesDoNo, dadosDoNo, esvazia, incorporaDocumento, ordemSelecao } from './grafo.js';
import { guardaParaDesfazer } from './desfazer.js';
import { esqueceGrupos } from './caminhos.js';
import { aposQuadro, emFatias } from './fatias.js';
import { ITENS_SEM_LIGACOES, calculaEstilos, pesoDoItem, semLigacoes } from './medidas.js';
import { reorganizaTudo } from './leiaute.js';
import { atualizaContagem } from './resumo.js';

export function editaNo() {
  const n = estado.cy.nodes(':selected');
  if (n.length !== 1) {
    mostraMensagem('Selecione um único item para editar.');
    return;
  }
  const no = n.data('no');
  $('tNoDescricao').value = texto(no.descricao);
  $('tNoNota').value = texto(no.nota);
  $('tNoCor').value = texto(no.cor);
  const grade = $('listaIcones');
  grade.replaceChildren();
  let escolhido = texto(no.imagem);
  (P.listaImagens || []).forEach((nome) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.title = nome;
    b.className = nome === escolhido ? 'icone escolhido' : 'icone';
    const img = document.createElement('img');
    img.src = IMG + encodeURIComponent(nome);
    img.alt = nome;
    b.append(img);
    b.addEventListener('click', () => {
      escolhido = nome;
      grade.querySelectorAll('.icone').forEach((x) => x.classList.toggle('escolhido', x === b));
    });
    grade.append(b);
  });
  abreEEspera($('dlgNo')).then((valor) => {
    if (valor !== 'ok') {
      return;
    }
    guardaParaDesfazer().guardaDados(n);
    const novo = Object.assign({}, no, {
      descricao: $('tNoDescricao').value, nota: $('tNoNota').value, cor: $('tNoCor').value.trim(), imagem: escolhido,
    });
    const dados = dadosDoNo(novo);
    delete dados.id;
    n.data(dados);
    n.classes(classesDoNo(novo));
  });
}

export async function ligaSelecionados() {
  const sel = Array.from(ordemSelecao).filter((id) => estado.cy.getElementById(id).selected());
  if (sel.length !== 2) {
    await mostraMensagem('Selecione exatamente dois itens: a ligação vai do primeiro para o segundo.');
    return;
  }
  const nome = (id) => rotuloEmLinha(estado.cy.getElementById(id).data('no'));
  const rotulo = await pedeTexto('Ligar itens', 'Rótulo da ligação de ' + nome(sel[0]) + ' para ' + nome(sel[1]) + '.', '');
  if (rotulo === null) {
    return;
  }
  incorporaDocumento({ no: [], ligacao: [{ origem: sel[0], destino: sel[1], label: rotulo, cor: 'silver', camada: 0, tipoDescricao: '' }] });
}

// "2 itens removidos", "1 ligação removida", or both: the links that went
// with their items are not counted.
function removidos(sel) {
  const nos = sel.nodes().length;
  const ligacoes = sel.edges().filter((e) => !sel.has(e.source()) && !sel.has(e.target())).length;
  const partes = [];
  if (nos > 0) {
    partes.push(contagem(nos, 'item removido', 'itens removidos'));
  }
  if (ligacoes > 0) {
    partes.push(contagem(ligacoes, 'ligação removida', 'ligações removidas'));
  }
  return partes.join(', ');
}

export function removeSelecionados() {
  const sel = estado.cy.elements(':selected');
  if (sel.length === 0) {
    status('Nada selecionado.');
    return;
  }
  const dito = removidos(sel);
  guardaParaDesfazer().guardaRemocao(sel);
  sel.remove();
  atualizaContagem();
  status(dito + '.');
}

// "Limpar gráfico": the drawing ends empty, the answers still being added
// and the layouts stopped.
export function limpaGrafo() {
  esvazia(guardaParaDesfazer());
  esqueceGrupos();
  atualizaContagem();
  $('painel').hidden = true;
  status('Gráfico limpo (Ctrl+Z desfaz).');
}

// "Reorganizar": every item anew, a step of its own for undo; the view then
// fits the drawing.
export function reorganiza() {
  const cy = estado.cy;
  if (cy.nodes().length === 0) {
    return Promise.resolve(true);
  }
  const passo = guardaParaDesfazer();
  return passo.obra(reorganizaTudo(passo).then((ok) => {
    if (ok) {
      enquadra(cy.nodes(), 50);
    }
    return ok;
  }));
}

// The quick search's index: the text of every drawn item (label and id,
// without accents, in capitals), made again only after the items changed.
let indice = null;
let indiceLigado = false;

function indiceDaBusca() {
  if (!indiceLigado) {
    indiceLigado = true;
    estado.cy.on('add remove data', 'node', () => {
      indice = null;
    });
  }
  if (!indice) {
    indice = estado.cy.nodes().map((n) => [semAcentos(n.data('rotulo') + ' ' + n.id()), n]);
  }
  return indice;
}

// Selects the items whose text holds `t` (nothing for an empty text).
// Only the items whose selection changes are touched, a slice per frame
// when they are many; a newer search stops an older one. Resolves to the
// items found, for the view to show them; null for an empty text or a
// search that a newer one replaced.
let buscaAtual = 0;
export async function localiza(t) {
  const cy = estado.cy;
  buscaAtual += 1;
  const esta = buscaAtual;
  const alvo = semAcentos(t).trim();
  const achados = alvo ? indiceDaBusca().filter(([s]) => s.includes(alvo)).map(([, n]) => n) : [];
  const novos = cy.collection(achados);
  const eAchado = new Set(achados);
  const mudancas = cy.elements(':selected').difference(novos).toArray()
    .concat(novos.filter((n) => !n.selected()).toArray());
  const muda = () => emFatias(mudancas, (parte) => {
    if (esta === buscaAtual) {
      cy.batch(() => parte.forEach((e) => (eAchado.has(e) ? e.select() : e.unselect())));
      calculaEstilos();
    }
  }, aposQuadro, pesoDoItem);
  await (mudancas.length > ITENS_SEM_LIGACOES ? semLigacoes(muda) : muda());
  if (!alvo || esta !== buscaAtual) {
    return null;
  }
  status(contagem(novos.length, 'item localizado', 'itens localizados') + '.');
  return novos;
}
