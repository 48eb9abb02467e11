// The bar at the foot of the drawing, which tells how the page's long work
// goes: reading a graph file, making a large answer's items, the layout
// (which "Parar" stops), showing the items, an undo.
import { $ } from './comum.js';

// `fracao` is how far the work got (0 to 1). The bar shows when the work
// lasts (short work ends before it would show), or at once with
// `opcoes.imediato`; once shown, the next piece of work follows in it
// without the bar going away in between. `opcoes.parar` shows "Parar".
let mostraProgresso = null;
let escondeProgresso = null;
export function andamento(texto, fracao, opcoes = {}) {
  clearTimeout(escondeProgresso);
  escondeProgresso = null;
  $('leiauteTexto').textContent = texto;
  $('leiauteProgresso').value = fracao || 0;
  $('bPararLeiaute').hidden = !opcoes.parar;
  if (!$('leiaute').hidden) {
    return;
  }
  if (opcoes.imediato) {
    clearTimeout(mostraProgresso);
    mostraProgresso = null;
    $('leiaute').hidden = false;
  } else if (mostraProgresso === null) {
    mostraProgresso = setTimeout(() => {
      mostraProgresso = null;
      $('leiaute').hidden = false;
    }, 250);
  }
}

// How far the work under way got, the text staying as it is.
export function fracaoDoAndamento(fracao) {
  $('leiauteProgresso').value = fracao;
}

// The work the bar told of has ended: the bar goes unless more follows
// at once.
export function fimDoAndamento() {
  clearTimeout(escondeProgresso);
  if ($('leiaute').hidden) {
    clearTimeout(mostraProgresso);
    mostraProgresso = null;
    return;
  }
  escondeProgresso = setTimeout(() => {
    clearTimeout(mostraProgresso);
    mostraProgresso = null;
    escondeProgresso = null;
    $('leiaute').hidden = true;
  }, 300);
}
