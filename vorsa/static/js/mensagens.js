// The status bar, the dialogs' answers, the message dialog, the busy sign
// and the one-line text dialog.
import { $, texto } from './comum.js';

// Calls `responde(valor)` each time the dialog `d` closes, with the value
// of the button of its form (method "dialog") that closed it, or of
// `close(valor)`, '' for Esc. A button (or Enter in a field) answers at
// once, in the event of that click or key: the dialog's own close event
// comes in a task of its own, after input that followed at once (a key
// pressed right after "OK") was already taken, and the action would follow
// that input instead of coming before it.
export function aoResponder(d, responde) {
  const form = d.querySelector('form');
  // Closes answered already, whose close events are still to come.
  let fechadosPeloForm = 0;
  form.addEventListener('submit', (ev) => {
    if (form.method !== 'dialog') {
      return;
    }
    ev.preventDefault();
    fechadosPeloForm += 1;
    d.close(ev.submitter ? ev.submitter.value : '');
    responde(d.returnValue);
  });
  d.addEventListener('close', () => {
    if (fechadosPeloForm > 0) {
      fechadosPeloForm -= 1;
      return;
    }
    responde(d.returnValue);
  });
}

// The dialogs opened by abreEEspera, each with the answer it waits for.
const esperando = new Map();

// Opens the dialog `d` (modal); resolves to its answer (aoResponder) once
// it closes.
export function abreEEspera(d) {
  if (!esperando.has(d)) {
    aoResponder(d, (valor) => {
      const resolve = esperando.get(d);
      esperando.set(d, null);
      if (resolve) {
        resolve(valor);
      }
    });
  }
  d.returnValue = '';
  d.showModal();
  return new Promise((resolve) => esperando.set(d, resolve));
}

export function status(msg) {
  $('status').textContent = msg || '';
}

// Messages wait in line: one dialog at a time, in the order they came.
const filaMensagens = [];
function mostraProxima() {
  const d = $('dlgMensagem');
  if (d.open || filaMensagens.length === 0) {
    return;
  }
  const m = filaMensagens[0];
  $('dlgMensagemTitulo').textContent = m.titulo;
  $('dlgMensagemTexto').textContent = m.texto;
  d.showModal();
}

export function mostraMensagem(msg, titulo) {
  return new Promise((resolve) => {
    filaMensagens.push({ texto: texto(msg), titulo: titulo || 'Aviso', resolve });
    mostraProxima();
  });
}

// Called when the message dialog closes: settles its promise and shows the
// next message.
export function mensagemFechada() {
  const m = filaMensagens.shift();
  if (m) {
    m.resolve();
  }
  mostraProxima();
}

let emCurso = 0;
function carregando(ativo, msg) {
  emCurso += ativo ? 1 : -1;
  $('carregandoTexto').textContent = msg || 'Consultando…';
  $('carregando').hidden = emCurso <= 0;
}

// Runs an operation with the busy sign and turns every failure into a
// message that the user can read.
// The status bar is cleared as it starts: what it said belonged to the
// operation before.
export async function executa(msg, operacao) {
  status('');
  carregando(true, msg);
  try {
    return await operacao();
  } catch (e) {
    mostraMensagem(e && e.message ? e.message : texto(e), 'Erro');
    return undefined;
  } finally {
    carregando(false);
    document.body.dataset.operacoes = String(Number(document.body.dataset.operacoes || 0) + 1);
  }
}

// Asks for one line of text; resolves to the trimmed text, or null when the
// user cancels. `sugestoes`, when given, is a list of texts offered as the
// user types.
export function pedeTexto(titulo, dica, valor, sugestoes) {
  const d = $('dlgTexto');
  $('dlgTextoTitulo').textContent = titulo;
  $('dlgTextoDica').textContent = dica || '';
  const entrada = $('tDlgTexto');
  entrada.value = valor || '';
  const lista = $('listaSalvos');
  lista.replaceChildren();
  if (sugestoes) {
    sugestoes.forEach((n) => {
      const o = document.createElement('option');
      o.value = n;
      lista.append(o);
    });
    entrada.setAttribute('list', 'listaSalvos');
  } else {
    entrada.removeAttribute('list');
  }
  const resposta = abreEEspera(d);
  entrada.select();
  return resposta.then((valor) => (valor === 'ok' ? entrada.value.trim() : null));
}
