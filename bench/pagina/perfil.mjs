// CPU profile of the page's long tasks, for bench/pagina/leiaute.mjs
// --perfil: V8's sampling profiler runs through a phase; afterwards the
// samples that fall inside each of the phase's longest tasks are summed by
// function (self time) and printed, so that what fills a long task can be
// read off without a trace viewer.
//
// The profile's clock and the page's performance.now() are matched by a
// marker: a function of a known name that the page runs for a few
// milliseconds at a time it records.

// Runs in the page: a busy loop named so that its samples are found, made
// anew from its source for each phase (a function called in earlier phases
// may be optimised into its caller and leave no frame of its own).
function marcaPerfil(vez) {
  // eslint-disable-next-line no-new-func
  window.__marcaPerfil = new Function(`// ${vez}
    return function __marcaPerfil() {
      const t0 = performance.now();
      let x = 0;
      while (performance.now() - t0 < 10) {
        x += Math.sqrt(x + 1);
      }
      return x > 0 ? t0 : t0;
    };`)();
}

let vezes = 0;
export async function iniciaPerfil(contexto, pagina) {
  vezes += 1;
  await pagina.evaluate(marcaPerfil, vezes);
  const cdp = await contexto.newCDPSession(pagina);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 250 });
  await cdp.send('Profiler.start');
  const marca = await pagina.evaluate(() => window.__marcaPerfil());
  return { cdp, marca };
}

// Stops the profile and prints, for the `quantas` longest tasks of
// `tarefas` ([start, duration] in the page's milliseconds), the functions
// that took most of them.
export async function terminaPerfil({ cdp, marca }, tarefas, quantas = 3, funcoes = 14) {
  const { profile } = await cdp.send('Profiler.stop');
  await cdp.detach();
  const nos = new Map(profile.nodes.map((n) => [n.id, n]));
  const pais = new Map();
  profile.nodes.forEach((n) => (n.children || []).forEach((c) => pais.set(c, n.id)));
  const nome = (n) => {
    const f = n.callFrame;
    const arquivo = f.url ? f.url.replace(/^.*\//, '') : '';
    return (f.functionName || '(anônima)') + (arquivo ? ` ${arquivo}:${f.lineNumber + 1}` : '');
  };
  // Sample times in microseconds of the profile's clock.
  const tempos = [];
  let t = profile.startTime;
  profile.timeDeltas.forEach((d) => {
    t += d;
    tempos.push(t);
  });
  const pilhaTem = (id, alvo) => {
    for (let k = id; k !== undefined; k = pais.get(k)) {
      if (nos.get(k).callFrame.functionName === alvo) {
        return true;
      }
    }
    return false;
  };
  const primeira = profile.samples.findIndex((id) => pilhaTem(id, '__marcaPerfil'));
  if (primeira < 0) {
    console.log('  (perfil: marcador não encontrado)');
    return;
  }
  const deslocamento = tempos[primeira] / 1000 - marca;
  const maiores = tarefas.slice().sort((a, b) => b[1] - a[1]).slice(0, quantas);
  for (const [inicio, duracao] of maiores) {
    const a = (inicio + deslocamento) * 1000;
    const b = (inicio + duracao + deslocamento) * 1000;
    const proprio = new Map();
    const inclusivo = new Map();
    let total = 0;
    profile.samples.forEach((id, i) => {
      if (tempos[i] < a || tempos[i] > b) {
        return;
      }
      const dt = i + 1 < tempos.length ? tempos[i + 1] - tempos[i] : 0;
      const n = nos.get(id);
      const k = nome(n);
      proprio.set(k, (proprio.get(k) || 0) + dt);
      const vistos = new Set();
      for (let p = id; p !== undefined; p = pais.get(p)) {
        const q = nome(nos.get(p));
        if (!vistos.has(q)) {
          vistos.add(q);
          inclusivo.set(q, (inclusivo.get(q) || 0) + dt);
        }
      }
      total += dt;
    });
    console.log(`  tarefa de ${Math.round(duracao)} ms em ${Math.round(inicio)} ms (${Math.round(total / 1000)} ms de amostras):`);
    Array.from(proprio).sort((x, y) => y[1] - x[1]).slice(0, funcoes)
      .forEach(([k, us]) => console.log(`    ${(us / 1000).toFixed(1).padStart(7)} ms  ${k}`));
    console.log('   com o que chamam:');
    Array.from(inclusivo).filter(([k]) => !k.startsWith('(')).sort((x, y) => y[1] - x[1]).slice(0, funcoes)
      .forEach(([k, us]) => console.log(`    ${(us / 1000).toFixed(1).padStart(7)} ms  ${k}`));
  }
}
