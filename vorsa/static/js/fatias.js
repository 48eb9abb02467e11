// Work of the page's thread done in slices of a few milliseconds, so that
// the page answers input in between and each frame stays short: a slice
// runs beside the next task, or just after the next frame is drawn.
import { pausa } from './comum.js';

// When the page last drew a frame, as seen by a frame callback. Slices
// that follow one another through timers can keep the browser from drawing
// for about a tenth of a second, and a pointer move waits for the next
// frame to reach the page.
let ultimoQuadro = 0;
const vigiaQuadro = () => requestAnimationFrame(() => {
  ultimoQuadro = performance.now();
});
// Slices through timers wait for a frame when none was drawn for this long.
const SEM_QUADRO_MS = 40;

// Resolves as the next frame is drawn.
export const quadro = () => new Promise((resolve) => requestAnimationFrame(() => {
  ultimoQuadro = performance.now();
  resolve();
}));

// Just after the next frame is drawn, in a task of its own: a slice that
// waits for it runs beside no frame (a frame after hundreds of items were
// selected or shown takes most of a tenth of a second by itself).
export const aposQuadro = () => quadro().then(pausa);

// The next task, or the end of the next frame when none was drawn for a
// while: what emFatias waits for between its slices unless told otherwise.
export function proximaVez() {
  if (performance.now() - ultimoQuadro > SEM_QUADRO_MS) {
    return aposQuadro();
  }
  vigiaQuadro();
  return pausa();
}

// Milliseconds of work of one slice: with the drawing of a frame it stays
// well under the 50 ms that make a task long. A slice grows with long frames
// up to FATIA_MAX_MS, so that with the frame it runs beside it stays under
// a tenth of a second.
const FATIA_MS = 12;
const FATIA_MAX_MS = 25;

// Calls `fn` on the items of `lista` (an array), some at a time, until a
// slice's time is spent; then waits for `espera` (a function answering a
// promise: the end of the next frame, say; by default the next task, or the
// next frame when none was drawn for a while) before the next slice. When
// the frames themselves take long (a large drawing), a slice may take up to
// a quarter of a frame (at most FATIA_MAX_MS): the frames stay about as
// long, and there are fewer of them.
// How many items a call takes follows what the calls cost: it starts at a
// few, doubles while a call stays under a sixteenth of the slice's time and
// halves when one takes over a quarter of it (the same item costs ten
// times more on a page just loaded, whose code is not yet compiled, or on
// a busy machine, than later on a quiet one).
// `peso`, when given, tells what an item costs in plain items (an item
// with hundreds of links costs as much as hundreds of items): each call
// then takes items until their weight reaches its count.
const PASSO_INICIAL = 2;
const PASSO_MAX = 64;
export async function emFatias(lista, fn, espera = proximaVez, peso = null) {
  let i = 0;
  let quadroMs = 0;
  let passo = PASSO_INICIAL;
  while (i < lista.length) {
    const tempo = Math.min(FATIA_MAX_MS, Math.max(FATIA_MS, quadroMs / 4));
    const fim = performance.now() + tempo;
    let chamadas = 0;
    while (i < lista.length && performance.now() < fim) {
      let j = i + passo;
      if (peso) {
        // An item that alone outweighs the largest call (a hub of hundreds
        // of links) takes a call and a slice of its own: after other
        // items in the same task it made one of over 100 ms.
        if (chamadas > 0 && peso(lista[i]) >= PASSO_MAX) {
          break;
        }
        let soma = 0;
        for (j = i; j < lista.length && soma < passo; j += 1) {
          if (j > i && peso(lista[j]) >= PASSO_MAX) {
            break;
          }
          soma += peso(lista[j]);
        }
      }
      chamadas += 1;
      const inicio = performance.now();
      fn(lista.slice(i, j));
      const gasto = performance.now() - inicio;
      if (gasto * 4 > tempo) {
        passo = Math.max(1, passo / 2);
      } else if (gasto * 16 < tempo) {
        passo = Math.min(PASSO_MAX, passo * 2);
      }
      i = j;
    }
    if (i < lista.length) {
      const antes = performance.now();
      await espera();
      quadroMs = performance.now() - antes;
    }
  }
}
