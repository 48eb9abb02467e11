// The page's work that goes on after the action that started it (an
// answer being added and placed, the layouts, an undo), so that what waits
// for the drawing to settle (window.vorsa.posicionado, the browser tests)
// knows when it has.
import { estado } from './comum.js';
import { quadro } from './fatias.js';

const emCurso = new Set();

// Counts `promessa` as work under way until it settles; answers it.
export function acompanha(promessa) {
  const p = Promise.resolve(promessa).catch(() => undefined).finally(() => emCurso.delete(p));
  emCurso.add(p);
  return promessa;
}

// Resolves when all the work under way, and any that it started meanwhile,
// has ended and the view has stopped moving: what is then on screen stays
// there until the user acts.
export async function posicionado() {
  for (;;) {
    await Promise.all(Array.from(emCurso));
    while (estado.cy.animated()) {
      await quadro();
    }
    if (emCurso.size === 0 && !estado.cy.animated()) {
      return true;
    }
  }
}
