// The explorer page's style sheet and script. The script reads the data
// elements the page carries (brem-meta, brem-source, brem-stage-KEY,
// brem-graphs-N; all but the first two compressed) only when a pane first
// needs them, and builds each pane when it is shown. With #selftest in the
// address it shows every pane and every function in turn and writes what it
// saw into the element #selftest as JSON (also the value of the promise
// window.bremSelfTest), for a headless browser to read.

extern const char EXPLORE_style[];
// In C++ a const object at namespace scope is private to its source file unless an earlier
// declaration says extern. These declarations give the two arrays external linkage, so code in
// another source file can use them; without them the definitions below would still compile, but a
// use from elsewhere would fail to link.
extern const char EXPLORE_script[];

// Some values here are tied to the script. A source row is 17px high, and the script reserves 17px
// a row for chunks not yet laid out, so a full chunk of 200 lines counts as 3400px; changing one
// without the other makes the scroll bar jump. The script sets has-diag on the body when it shows
// the message bar, which takes main from 40px to 72px less than full height. The min-height: 0
// rules let a column shrink below its content, so its body scrolls instead of the page. The bad
// rule follows hl, so an error line stays red when highlighted.
const char EXPLORE_style[] = R"CSS(
* { box-sizing: border-box; }
html, body { margin: 0; height: 100%; font: 13px/1.35 system-ui, sans-serif; color: #1d2430; background: #f4f5f7; }
header { display: flex; gap: 12px; align-items: center; padding: 6px 10px; background: #243447; color: #fff; flex-wrap: wrap; }
header h1 { font-size: 15px; margin: 0; font-weight: 600; }
header select { max-width: 22em; }
#diag { background: #fde8e8; color: #8a1111; padding: 6px 10px; border-bottom: 1px solid #e3b3b3; cursor: pointer; }
#diag[hidden] { display: none; }
main { display: grid; grid-template-columns: minmax(0, 1fr) minmax(0, 1.2fr) minmax(0, 1.2fr); gap: 6px; padding: 6px; height: calc(100% - 40px); }
body.has-diag main { height: calc(100% - 72px); }
section.col { display: flex; flex-direction: column; min-height: 0; background: #fff; border: 1px solid #d5d9e0; border-radius: 4px; }
section.col > h2 { font-size: 12px; margin: 0; padding: 4px 8px; background: #e9ecf1; border-bottom: 1px solid #d5d9e0; }
.tabs { display: flex; flex-wrap: wrap; gap: 2px; padding: 4px; border-bottom: 1px solid #d5d9e0; background: #eef0f4; }
.tabs button { font: inherit; font-size: 12px; padding: 2px 7px; border: 1px solid #c4cad3; background: #fff; border-radius: 3px; cursor: pointer; }
.tabs button.on { background: #243447; color: #fff; border-color: #243447; }
.tabs button:disabled { color: #999; cursor: default; text-decoration: line-through; }
.body { flex: 1; overflow: auto; min-height: 0; position: relative; }
pre, .code { font: 12px/17px ui-monospace, "DejaVu Sans Mono", monospace; margin: 0; }
pre.text { padding: 6px 8px; white-space: pre; }
.note { padding: 8px; color: #555; font-style: italic; }
.note button { font-style: normal; }
#source .chunk { content-visibility: auto; }
#source .ln { display: flex; white-space: pre; height: 17px; }
#source .ln .no { flex: none; width: 4.5em; padding-right: 8px; text-align: right; color: #8a93a3; user-select: none; background: #f6f7f9; }
#source .ln .tx { padding-left: 6px; }
#source .ln.hl { background: #fff3b0; }
#source .ln.bad { background: #fde0e0; }
.diagline { white-space: pre; color: #a00; padding-left: calc(4.5em + 14px); font: 12px/1.4 ui-monospace, monospace; background: #fde0e0; }
.kw { color: #7a1fa2; font-weight: 600; } .bi { color: #0b5cad; } .num { color: #a6550b; } .com { color: #6a7a6a; font-style: italic; } .ty { color: #1a7f5a; font-weight: 600; }
.line.lab { color: #0b5cad; font-weight: 600; }
.line.flash { background: #fff3b0; }
.tree { font: 12px/1.5 ui-monospace, monospace; padding: 4px 6px; }
.tree .n { padding-left: 14px; }
.tree .h { cursor: pointer; white-space: nowrap; }
.tree .h:hover { background: #eef3ff; }
.tree .t { color: #7a1fa2; }
.tree .v { color: #a6550b; }
.tree .p { color: #0b5cad; text-decoration: underline; margin-left: 6px; }
.tree .tog { display: inline-block; width: 12px; color: #888; }
.graph { padding: 6px; }
.graph svg { max-width: none; }
.graph svg text { font-family: monospace; }
.graph svg text:not([font-size]) { font-size: 10px; }
.graph svg .node { cursor: pointer; }
.graph svg .node.picked polygon { stroke: #d4a000; stroke-width: 3; }
.legend { font-size: 11px; color: #555; padding: 2px 8px; }
.legend b { display: inline-block; width: 10px; height: 10px; vertical-align: middle; margin: 0 3px 0 8px; border: 1px solid #999; }
)CSS";

// The order of the steps matters: the frame makes the picker, the source pane gives its rows the
// ids L1, L2 and on that showLine looks up, and the stage and graph panes open last. Unpacked
// elements are cached as promises, so two requests for one element share one reading. showStage
// and showGraph take a turn number before they wait and drop their result if a newer call has
// raised it. GRAPH_GROUP must agree with how the page's drawings are grouped: function 20 is read
// from brem-graphs-1, under index 20, not 4. Backslashes reach the browser as written, since this
// is a raw string.
const char EXPLORE_script[] = R"JS(
'use strict';
(function () {
  const errors = [];
  // Milliseconds since the page began, at each step of opening it.
  const times = window.bremTimes = { start: performance.now() };
  window.addEventListener('error', (e) => { errors.push(String(e.message || e)); });
  const $ = (id) => document.getElementById(id);
  const el = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  };
  const esc = (s) => s.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c]));
  const cache = {};
  // The value of a compressed data element (base64 of gzip of JSON).
  const unpack = async (id) => {
    const e = $(id);
    if (!e) return null;
    const bin = atob(e.textContent);
    const bytes = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return JSON.parse(await new Response(stream).text());
  };
  // The data element id, unpacked once (a promise).
  const data = (id) => cache[id] || (cache[id] = unpack(id));
  const meta = JSON.parse($('brem-meta').textContent);
  // Text longer than this is shown cut, with a button to show it all.
  const SHOW_LIMIT = 1 << 20;
  // The drawings of this many functions share one data element.
  const GRAPH_GROUP = 16;

  // --- The frame ---
  document.title = 'brem explorer: ' + meta.file;
  const header = el('header');
  header.appendChild(el('h1', '', 'brem explorer'));
  header.appendChild(el('span', '', meta.file));
  const picker = el('select'); picker.id = 'picker';
  picker.appendChild(new Option('all functions', ''));
  meta.functions.forEach((f, i) => picker.appendChild(new Option(f, String(i))));
  const pickLabel = el('label', '', 'function: ');
  pickLabel.appendChild(picker);
  header.appendChild(pickLabel);
  if (meta.failed) header.appendChild(el('span', '', 'stopped in ' + meta.failed));
  document.body.appendChild(header);
  const diag = el('div'); diag.id = 'diag'; diag.hidden = true;
  document.body.appendChild(diag);
  const mainEl = el('main');
  const column = (id, title) => {
    const s = el('section', 'col'); s.id = id;
    s.appendChild(el('h2', '', title));
    mainEl.appendChild(s);
    return s;
  };
  const srcCol = column('source-col', 'Source');
  const stageCol = column('stage-col', 'Stages');
  const graphCol = column('graph-col', 'Graphs');
  document.body.appendChild(mainEl);

  // --- The source, coloured, with line numbers ---
  const KEYWORDS = new Set(['public', 'class', 'extends', 'if', 'else', 'while', 'break', 'continue', 'return', 'new', 'this', 'length', 'true', 'false', 'main']);
  const TYPES = new Set(['int', 'float']);
  const BUILTINS = new Set(['putnum', 'putch', 'putarray', 'getnum', 'getch', 'getarray', 'starttime', 'stoptime']);
  const source = JSON.parse($('brem-source').textContent);
  const srcBody = el('div', 'body code'); srcBody.id = 'source';
  srcCol.appendChild(srcBody);
  (function buildSource() {
    const lines = [''];
    const push = (cls, text) => {
      const parts = text.split('\n');
      parts.forEach((p, k) => {
        if (k > 0) lines.push('');
        if (p) lines[lines.length - 1] += cls ? '<span class="' + cls + '">' + esc(p) + '</span>' : esc(p);
      });
    };
    const re = /(\/\/[^\n]*|\/\*[\s\S]*?(?:\*\/|$))|(\d+(?:\.\d*)?(?:[eE][+-]?\d+)?|\.\d+(?:[eE][+-]?\d+)?)|([A-Za-z_]\w*)|([^A-Za-z_\d\/]+|\/)/g;
    let m;
    // A line end is \n, or \r\n (whose \r is not shown); a lone \r and a
    // NUL byte are shown as their control pictures, one column each.
    const shown = source.replace(/\r\n/g, '\n').replace(/\r/g, '\u240d').replace(/\0/g, '\u2400');
    while ((m = re.exec(shown)) !== null) {
      if (m[1]) push('com', m[1]);
      else if (m[2]) push('num', m[2]);
      else if (m[3]) push(KEYWORDS.has(m[3]) ? 'kw' : TYPES.has(m[3]) ? 'ty' : BUILTINS.has(m[3]) ? 'bi' : '', m[3]);
      else push('', m[4]);
    }
    if (lines.length > 1 && lines[lines.length - 1] === '' && shown.endsWith('\n')) lines.pop();
    // An error at the end of the input stands on the empty line after the last.
    if (meta.diagnostic && meta.diagnostic.line === lines.length + 1) lines.push('');
    // Runs of lines the browser lays out only when they come into view.
    const CHUNK = 200;
    let html = '';
    for (let c = 0; c < lines.length; c += CHUNK) {
      const n = Math.min(CHUNK, lines.length - c);
      html += '<div class="chunk" style="contain-intrinsic-size: auto ' + (n * 17) + 'px">';
      for (let i = c; i < c + n; i++)
        html += '<div class="ln" id="L' + (i + 1) + '"><span class="no">' + (i + 1) + '</span><span class="tx">' + lines[i] + '</span></div>';
      html += '</div>';
    }
    srcBody.innerHTML = html;
  })();
  let marked = null;
  // Highlights a source line and scrolls to it.
  const showLine = (line) => {
    const row = $('L' + line);
    if (!row) return;
    if (marked) marked.classList.remove('hl');
    row.classList.add('hl');
    marked = row;
    row.scrollIntoView({ block: 'center' });
  };
  if (meta.diagnostic) {
    const d = meta.diagnostic;
    diag.textContent = meta.file + ':' + d.line + ':' + d.col + ': error: ' + d.message;
    diag.hidden = false;
    document.body.classList.add('has-diag');
    diag.addEventListener('click', () => showLine(d.line));
    const row = $('L' + d.line);
    if (row) {
      row.classList.add('bad');
      // The caret keeps the line's tabs, so that it stands under the column.
      const text = row.querySelector('.tx').textContent;
      let pad = '';
      for (let i = 0; i + 1 < d.col; i++) pad += text[i] === '\t' ? '\t' : ' ';
      const under = el('div', 'diagline', pad + '^ ' + d.message);
      under.id = 'diagnostic';
      row.after(under);
      row.scrollIntoView({ block: 'center' });
    }
  } else if (meta.failed) {
    diag.textContent = meta.failed + ' failed: ' + meta.messages;
    diag.hidden = false;
    document.body.classList.add('has-diag');
  }

  times.source = performance.now();
  // --- The stage panes ---
  const stageTabs = el('div', 'tabs');
  const stageBody = el('div', 'body'); stageBody.id = 'stage';
  stageCol.appendChild(stageTabs);
  stageCol.appendChild(stageBody);
  const stageButtons = {};
  let stageKey = null;
  const fnIndex = () => (picker.value === '' ? -1 : Number(picker.value));
  const fnName = () => (picker.value === '' ? '' : meta.functions[fnIndex()]);

  // The text of a stage for the chosen function (all of it for none).
  const stageText = async (key) => {
    const pieces = (await data('brem-stage-' + key)) || [];
    const fi = fnIndex();
    return pieces.filter((p) => fi < 0 || p[0] === fi).map((p) => p[1]).join('');
  };
  // A text pane: lines, with block labels marked for the instruction panes.
  const textPane = (text, full) => {
    const box = el('div');
    if (!full && text.length > SHOW_LIMIT) {
      const note = el('div', 'note', 'Showing the first ' + SHOW_LIMIT + ' of ' + text.length + ' characters; choose a function, or ');
      const all = el('button', '', 'show all');
      all.addEventListener('click', () => { box.replaceWith(textPane(text, true)); });
      note.appendChild(all);
      box.appendChild(note);
      text = text.slice(0, SHOW_LIMIT);
    }
    const pre = el('pre', 'text');
    if (fnIndex() >= 0 && text.length < SHOW_LIMIT) {
      let html = '';
      // One element per line, its line end kept, so the text reads back whole.
      for (const line of text.match(/[^\n]*\n|[^\n]+$/g) || []) {
        const m = /^([A-Za-z_][\w.$]*):\s*$/.exec(line);
        html += m ? '<div class="line lab" data-label="' + esc(m[1]) + '">' + esc(line) + '</div>' : '<div class="line">' + esc(line) + '</div>';
      }
      pre.innerHTML = html;
    } else {
      pre.textContent = text;
    }
    box.appendChild(pre);
    return box;
  };

  // The syntax tree: the XML of B.2.ast as a tree whose nodes open on a click.
  let astDoc = null;
  const astRoot = async () => {
    if (!astDoc) astDoc = new DOMParser().parseFromString(await data('brem-stage-ast'), 'application/xml');
    const top = astDoc.documentElement;
    const fn = fnName();
    if (!fn) return top;
    if (fn === 'main') return top.getElementsByTagName('main')[0] || top;
    const [cls, method] = fn.split('$');
    for (const c of top.getElementsByTagName('classDecl')) {
      const name = c.getElementsByTagName('className')[0];
      if (!name || name.textContent.trim() !== cls) continue;
      for (const m of c.getElementsByTagName('methodDecl')) {
        const n = Array.from(m.children).find((k) => k.tagName === 'name');
        if (n && n.textContent.trim() === method) return m;
      }
    }
    return top;
  };
  const posOf = (node) => {
    const p = Array.from(node.children).find((k) => k.tagName === 'pos');
    if (!p) return null;
    const get = (t) => { const e = p.getElementsByTagName(t)[0]; return e ? Number(e.textContent) : 0; };
    return { line: get('line'), col: get('col') };
  };
  const treeNode = (node, open) => {
    const box = el('div', 'n');
    const head = el('div', 'h');
    const kids = Array.from(node.children).filter((k) => k.tagName !== 'pos');
    const tog = el('span', 'tog', kids.length ? (open ? '\u25be' : '\u25b8') : '');
    head.appendChild(tog);
    head.appendChild(el('span', 't', node.tagName));
    if (!kids.length && node.textContent.trim()) head.appendChild(el('span', 'v', ' ' + node.textContent.trim()));
    const pos = posOf(node);
    if (pos) {
      const link = el('span', 'p', pos.line + ':' + pos.col);
      link.dataset.line = pos.line;
      head.appendChild(link);
    }
    box.appendChild(head);
    let built = null;
    const build = () => { built = el('div'); kids.forEach((k) => built.appendChild(treeNode(k, false))); box.appendChild(built); };
    if (open && kids.length) build();
    head.addEventListener('click', () => {
      if (pos) showLine(pos.line);
      if (!kids.length) return;
      if (!built) { build(); tog.textContent = '\u25be'; return; }
      built.hidden = !built.hidden;
      tog.textContent = built.hidden ? '\u25b8' : '\u25be';
    });
    return box;
  };
  const astPane = async () => {
    const box = el('div', 'tree');
    const root = await astRoot();
    if (root.getElementsByTagName('parsererror').length) { box.textContent = 'The tree could not be read.'; return box; }
    box.appendChild(treeNode(root, true));
    return box;
  };

  // Shows a stage pane, built for the chosen function; a later choice made
  // while it is being read wins.
  let stageTurn = 0;
  const showStage = async (key) => {
    const turn = ++stageTurn;
    stageKey = key;
    for (const k in stageButtons) stageButtons[k].classList.toggle('on', k === key);
    stageBody.innerHTML = '';
    stageBody.appendChild(el('div', 'note', 'reading\u2026'));
    const pane = el('div'); pane.id = 'pane-' + key; pane.dataset.fn = fnName();
    pane.appendChild(key === 'ast' ? await astPane() : textPane(await stageText(key), false));
    if (turn !== stageTurn) return;
    stageBody.innerHTML = '';
    stageBody.appendChild(pane);
    stageBody.scrollTop = 0;
  };
  for (const s of meta.stages) {
    const b = el('button', '', s.title);
    b.dataset.key = s.key;
    if (!s.ran) { b.disabled = true; b.title = s.program + ' did not run to its end'; }
    b.addEventListener('click', () => showStage(s.key));
    stageButtons[s.key] = b;
    stageTabs.appendChild(b);
  }

  // --- The graphs ---
  const graphTabs = el('div', 'tabs');
  const legend = el('div', 'legend');
  legend.innerHTML = 'click a block to find it in the listing <b style="background:#fff0b3"></b>phis <b style="background:#1f7a1f"></b>true <b style="background:#b22222"></b>false';
  const graphBody = el('div', 'body'); graphBody.id = 'graph';
  graphCol.appendChild(graphTabs);
  graphCol.appendChild(legend);
  graphCol.appendChild(graphBody);
  const GRAPHS = [['before', 'CFG before SSA', 'ins'], ['after', 'CFG in SSA form', 'ssa'], ['ig', 'interference', null]];
  let graphKey = 'after';
  const graphButtons = {};
  // Scrolls the listing of stage key to the block with the given label.
  const findBlock = async (key, label) => {
    await showStage(key);
    const line = stageBody.querySelector('[data-label="' + CSS.escape(label) + '"]');
    if (!line) return null;
    line.classList.add('flash');
    line.scrollIntoView({ block: 'start' });
    return line;
  };
  let graphTurn = 0;
  const showGraph = async (key) => {
    const turn = ++graphTurn;
    graphKey = key;
    for (const k in graphButtons) graphButtons[k].classList.toggle('on', k === key);
    graphBody.innerHTML = '';
    const fi = fnIndex();
    if (fi < 0) { graphBody.appendChild(el('div', 'note', 'Choose a function to see its graphs.')); return; }
    const group = await data('brem-graphs-' + Math.floor(fi / GRAPH_GROUP));
    const g = group && group[fi];
    if (turn !== graphTurn) return;
    const item = g && g[key];
    if (!item || !item.svg) { graphBody.appendChild(el('div', 'note', item ? item.note : 'No graphs: ssagen did not convert this function.')); return; }
    const box = el('div', 'graph'); box.id = 'graph-' + key;
    box.innerHTML = item.svg;
    const target = GRAPHS.find((x) => x[0] === key)[2];
    if (target) {
      box.addEventListener('click', (e) => {
        const node = e.target.closest('g.node');
        if (!node) return;
        box.querySelectorAll('g.node.picked').forEach((n) => n.classList.remove('picked'));
        node.classList.add('picked');
        const title = node.querySelector('title');
        if (title) box.found = findBlock(target, title.textContent);
      });
    }
    graphBody.appendChild(box);
  };
  for (const [key, title] of GRAPHS) {
    const b = el('button', '', title);
    b.addEventListener('click', () => showGraph(key));
    graphButtons[key] = b;
    graphTabs.appendChild(b);
  }

  picker.addEventListener('change', () => { if (stageKey) showStage(stageKey); showGraph(graphKey); });
  // An address ending in #fn=NAME opens with that function chosen.
  const wanted = /^#fn=(.*)$/.exec(location.hash);
  if (wanted && meta.functions.indexOf(decodeURIComponent(wanted[1])) >= 0)
    picker.value = String(meta.functions.indexOf(decodeURIComponent(wanted[1])));
  const firstRan = meta.stages.find((s) => s.ran);
  const opened = [showGraph(graphKey)];
  if (firstRan) opened.push(showStage(meta.stages.some((s) => s.key === 'ssa' && s.ran) ? 'ssa' : firstRan.key));
  else stageBody.appendChild(el('div', 'note', 'No stage ran to its end.'));
  // Resolves once the first panes are shown.
  window.bremReady = Promise.all(opened).then(() => Math.round(performance.now()));

  // Chooses a function ('' for all) as the picker does; resolves once both
  // panes show it.
  const pick = async (v) => { picker.value = v; await Promise.all([stageKey ? showStage(stageKey) : null, showGraph(graphKey)]); };
  // For scripts that drive the page (tests, timings).
  window.bremShow = { pick: pick, stage: showStage, graph: showGraph };

  // --- The self-check, for headless browsers: what each pane shows ---
  const selfTest = async () => {
    await window.bremReady;
    const seen = { stages: {}, functions: [], errors: errors };
    const paneText = () => { const p = stageBody.querySelector('pre'); return p ? p.textContent : null; };
    try {
      await pick('');
      for (const s of meta.stages) {
        if (!s.ran) { seen.stages[s.key] = null; continue; }
        if (s.key === 'ast') {
          await showStage('ast');
          const heads = stageBody.querySelectorAll('.h');
          const link = stageBody.querySelector('.p');
          if (link) link.parentNode.click();
          seen.stages.ast = { nodes: heads.length, top: heads.length ? heads[0].textContent : '', clickedLine: marked ? marked.id : null };
          continue;
        }
        await showStage(s.key);
        const text = await stageText(s.key);
        seen.stages[s.key] = text === paneText() ? text : { shown: paneText() };
      }
      for (let i = 0; i < meta.functions.length; i++) {
        await pick(String(i));
        const one = { name: meta.functions[i], svgs: {}, ssa: null, ins: null, ast: null, clicked: null };
        for (const key of ['ssa', 'ins']) {
          if (stageButtons[key].disabled) continue;
          await showStage(key);
          one[key] = paneText();
        }
        if (!stageButtons.ast.disabled) {
          await showStage('ast');
          const top = stageBody.querySelector('.h');
          one.ast = top ? top.textContent : null;
        }
        one.overlaps = {};
        for (const [key] of GRAPHS) {
          await showGraph(key);
          one.svgs[key] = graphBody.querySelectorAll('svg').length;
          // Pairs of nodes whose boxes overlap (none in a proper layout).
          const boxes = Array.from(graphBody.querySelectorAll('g.node'), (n) => n.getBBox()).slice(0, 300);
          let overlaps = 0;
          for (let a = 0; a < boxes.length; a++)
            for (let b = a + 1; b < boxes.length; b++) {
              const p = boxes[a], q = boxes[b];
              if (p.x + 1 < q.x + q.width && q.x + 1 < p.x + p.width && p.y + 1 < q.y + q.height && q.y + 1 < p.y + p.height) overlaps++;
            }
          one.overlaps[key] = overlaps;
        }
        await showGraph('after');
        const node = graphBody.querySelector('g.node');
        if (node) {
          node.dispatchEvent(new MouseEvent('click', { bubbles: true }));
          await graphBody.querySelector('.graph').found;
          const lit = stageBody.querySelector('.line.flash');
          one.clicked = { block: node.querySelector('title').textContent, stage: stageKey, line: lit ? lit.textContent : null };
        }
        seen.functions.push(one);
      }
      await pick('');
    } catch (e) {
      errors.push('selftest: ' + e);
    }
    seen.source = Array.from(srcBody.querySelectorAll('.ln .tx'), (t) => t.textContent).join('\n');
    seen.diagnostic = $('diagnostic') ? $('diagnostic').textContent : null;
    seen.badLine = document.querySelector('#source .ln.bad') ? document.querySelector('#source .ln.bad').id : null;
    const out = el('pre'); out.id = 'selftest'; out.hidden = true;
    out.textContent = JSON.stringify(seen);
    document.body.appendChild(out);
    return out.textContent;
  };
  if (location.hash === '#selftest') window.bremSelfTest = selfTest();
  window.bremReady.then((ms) => {
    const ready = el('div'); ready.id = 'ready'; ready.hidden = true;
    ready.dataset.ms = String(ms);
    document.body.appendChild(ready);
  });
})();
)JS";
