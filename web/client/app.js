// The browser face of gestor: draws what the engine sends over /ws (the
// screen's rows, its windows with their fields and buttons, the focus and
// the key bar) and sends back keys, clicks and the text typed into fields.
'use strict';

(() => {
  const screen = document.getElementById('screen');
  const grid = document.getElementById('grid');
  const layer = document.getElementById('windows');
  const keybar = document.getElementById('keybar');
  const status = document.getElementById('status');

  const RECONNECT_MS = 1000;
  const RECONNECT_FOR_MS = 120000;   // the gateway's grace period
  const TYPING_MS = 600;             // a field typed into keeps its own value this long

  let socket = null;
  let engineFocus = 0;
  let finished = false;              // taken over or ended: no reconnect
  let lostAt = 0;
  const windows = new Map();         // id -> section element
  const controls = new Map();        // id -> element
  const typedAt = new Map();         // id -> time of the last local edit

  // Keys that act as in the terminal, by the browser's key name.
  const NAMED = {
    Tab: 'Tab', Enter: 'Enter', Escape: 'Esc', ArrowUp: 'Up', ArrowDown: 'Down',
    PageUp: 'PgUp', PageDown: 'PgDn',
  };
  // Keys an input keeps for itself; elsewhere they go to the engine.
  const EDITING = {
    ArrowLeft: 'Left', ArrowRight: 'Right', Home: 'Home', End: 'End',
    Backspace: 'Backspace', Delete: 'Delete',
  };
  // F-keys the browser may keep (F5 reloads, F11 fills the screen...) also
  // come with Alt and a digit: Alt+1 is F1, Alt+0 F10, Alt+- F11.
  const ALT_F = { '1': 'F1', '2': 'F2', '3': 'F3', '4': 'F4', '5': 'F5', '6': 'F6',
    '7': 'F7', '8': 'F8', '9': 'F9', '0': 'F10', '-': 'F11' };

  function send(event) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(event));
  }

  function say(text) { status.textContent = text; status.hidden = !text; }

  function place(el, box, origin) {
    el.style.left = `calc(${box[0] - origin[0]} * var(--cw))`;
    el.style.top = `calc(${box[1] - origin[1]} * var(--ch))`;
    el.style.width = `calc(${box[2] - box[0]} * var(--cw))`;
    el.style.height = `calc(${box[3] - box[1]} * var(--ch))`;
  }

  function reset(cols, rows) {
    screen.style.setProperty('--cols', cols);
    screen.style.setProperty('--rows', rows);
    grid.replaceChildren();
    for (let y = 0; y < rows; y++) {
      const row = document.createElement('div');
      row.className = 'row';
      grid.appendChild(row);
    }
    layer.replaceChildren();
    windows.clear();
    controls.clear();
    engineFocus = 0;
  }

  // A row: runs of cells of one look, each a span coloured as the terminal.
  function drawRow(y, text, looks) {
    const row = grid.children[y];
    if (!row) return;
    const chars = Array.from(text);
    const spans = [];
    for (let x = 0; x < chars.length;) {
      let end = x + 1;
      while (end < chars.length && looks[end] === looks[x]) end++;
      const span = document.createElement('span');
      span.className = 'l' + looks[x];
      span.textContent = chars.slice(x, end).join('');
      spans.push(span);
      x = end;
    }
    row.replaceChildren(...spans);
  }

  function controlElement(c) {
    let el = controls.get(c.id);
    const tag = c.kind === 'edit' ? 'INPUT'
      : c.kind === 'static' ? (c.for ? 'LABEL' : 'SPAN')
      : c.kind === 'scroll' ? 'DIV' : 'BUTTON';
    if (el && el.tagName !== tag) {
      el.remove();
      el = null;
    }
    if (!el) {
      el = document.createElement(tag.toLowerCase());
      el.id = 'c' + c.id;
      el.dataset.id = c.id;
      if (tag === 'BUTTON') {
        el.type = 'button';
        el.addEventListener('click', () => send({ t: 'click', id: c.id }));
      }
      if (tag === 'INPUT') {
        el.autocomplete = 'off';
        el.spellcheck = false;
        el.addEventListener('input', () => {
          typedAt.set(c.id, Date.now());
          send({ t: 'text', id: c.id, value: el.value });
        });
        el.addEventListener('focus', () => {
          if (Number(el.dataset.id) !== engineFocus) send({ t: 'focus', id: Number(el.dataset.id) });
        });
      }
      if (tag === 'DIV') el.setAttribute('aria-hidden', 'true');
      controls.set(c.id, el);
    }
    el.className = 'ctl ' + c.kind;
    if (tag === 'INPUT') {
      el.type = c.pw ? 'password' : 'text';
      el.maxLength = c.max;
      el.readOnly = !!c.ro;
      el.disabled = !!c.off;
      if (c.label) el.setAttribute('aria-label', c.label); else el.removeAttribute('aria-label');
      const typing = document.activeElement === el && Date.now() - (typedAt.get(c.id) || 0) < TYPING_MS;
      // A password field shows its own value: the engine only sends '*'s.
      const shown = c.pw ? (c.text === '' ? '' : el.value) : c.text;
      if (!typing && el.value !== shown) el.value = shown;
    } else if (tag === 'LABEL') {
      el.htmlFor = 'c' + c.for;
      el.textContent = c.text;
    } else if (tag === 'BUTTON') {
      el.textContent = c.text.trim();
      el.disabled = !!c.off;
      if (c.kind === 'check') {
        el.setAttribute('role', 'checkbox');
        el.setAttribute('aria-checked', c.on ? 'true' : 'false');
      }
    } else if (tag === 'SPAN') {
      el.textContent = c.text;
    }
    return el;
  }

  function drawWindow(w) {
    let section = windows.get(w.id);
    if (!section) {
      section = document.createElement('section');
      section.className = 'win';
      section.dataset.id = w.id;
      section.setAttribute('role', 'dialog');
      windows.set(w.id, section);
      layer.appendChild(section);
    }
    section.classList.toggle('front', w.front);
    if (w.caption) section.setAttribute('aria-label', w.caption.trim());
    else section.removeAttribute('aria-label');
    place(section, w.box, [0, 0]);
    const keep = new Set();
    const children = [];
    for (const c of w.controls) {
      const el = controlElement(c);
      place(el, c.box, w.box);
      keep.add(c.id);
      children.push(el);
    }
    for (const el of Array.from(section.children)) {
      if (!keep.has(Number(el.dataset.id))) {
        controls.delete(Number(el.dataset.id));
        el.remove();
      }
    }
    // Appended in order without moving an element that holds the focus.
    let at = 0;
    for (const el of children) {
      if (section.children[at] !== el) section.insertBefore(el, section.children[at] || null);
      at++;
    }
  }

  function dropWindow(id) {
    const section = windows.get(id);
    if (!section) return;
    for (const el of section.children) controls.delete(Number(el.dataset.id));
    section.remove();
    windows.delete(id);
  }

  function follow(id) {
    engineFocus = id;
    for (const el of controls.values()) el.classList.remove('engine-focus');
    const el = controls.get(id);
    if (!el) return;
    el.classList.add('engine-focus');
    if (document.activeElement !== el) el.focus({ preventScroll: false });
    if (el.tagName === 'INPUT' && el.type === 'text') {
      el.setSelectionRange(el.value.length, el.value.length);
    }
  }

  function drawKeys(keys) {
    keybar.replaceChildren(...keys.map((k) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.dataset.key = k.key;
      b.textContent = k.text;
      const alt = Object.keys(ALT_F).find((d) => ALT_F[d] === k.key);
      if (alt) {
        b.title = `${k.key} / Alt+${alt}`;
        b.setAttribute('aria-keyshortcuts', `${k.key} Alt+${alt}`);
      }
      b.addEventListener('click', () => send({ t: 'key', key: k.key }));
      return b;
    }));
  }

  function receive(m) {
    switch (m.t) {
      case 'reset': reset(m.cols, m.rows); break;
      case 'rows': for (const [y, text, looks] of m.rows) drawRow(y, text, looks); break;
      case 'win': drawWindow(m); break;
      case 'gone': dropWindow(m.id); break;
      case 'order':
        m.ids.forEach((id, z) => { const s = windows.get(id); if (s) s.style.zIndex = z + 1; });
        break;
      case 'focus': follow(m.id); break;
      case 'keys': drawKeys(m.keys); break;
      case 'taken':
        finished = true;
        say('Esta sesi\u00f3n se ha abierto en otra pesta\u00f1a o ventana.');
        break;
      case 'ended':
        finished = true;
        say(m.why === 'left' ? 'Ha salido de la aplicaci\u00f3n. Recargue la p\u00e1gina para volver a entrar.'
          : 'La sesi\u00f3n ha terminado.');
        break;
      default: break;
    }
  }

  function keyName(e) {
    if (e.isComposing) return null;
    const inField = e.target instanceof HTMLInputElement;
    if (e.ctrlKey && !e.altKey && e.key === 'End') return 'Ctrl+End';
    if (e.altKey && !e.ctrlKey && ALT_F[e.key]) return ALT_F[e.key];
    if (e.ctrlKey || e.altKey || e.metaKey) return null;   // copy, paste and the browser's own
    if (/^F([1-9]|1[01])$/.test(e.key)) return e.key;
    if (e.key === 'Tab') return e.shiftKey ? 'Shift+Tab' : 'Tab';
    if (NAMED[e.key]) return NAMED[e.key];
    if (!inField && EDITING[e.key]) return EDITING[e.key];
    if (!inField && e.key === ' ') return 'Space';
    return null;
  }

  document.addEventListener('keydown', (e) => {
    if (finished) return;
    const name = keyName(e);
    if (name) {
      e.preventDefault();
      send({ t: 'key', key: name });
      return;
    }
    // A character typed outside a field (a menu's letter) goes to the engine.
    const inField = e.target instanceof HTMLInputElement;
    if (!inField && e.key.length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey) {
      e.preventDefault();
      send({ t: 'type', text: e.key });
    }
  }, true);

  // A click on the screen outside every control reaches the cell under it,
  // as a mouse click in the terminal does (links of a help page, a window
  // that paints its own contents).
  screen.addEventListener('click', (e) => {
    if (finished || e.target.closest('button, input, label')) return;
    const box = grid.getBoundingClientRect();
    const cols = Number(screen.style.getPropertyValue('--cols')) || 80;
    const rows = grid.children.length;
    if (!rows) return;
    const col = Math.floor((e.clientX - box.left) / (box.width / cols));
    const row = Math.floor((e.clientY - box.top) / (box.height / rows));
    if (col >= 0 && row >= 0 && col < cols && row < rows) send({ t: 'click', col, row });
  });

  function connect() {
    const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
    socket = new WebSocket(scheme + location.host + '/ws');
    socket.addEventListener('open', () => { lostAt = 0; say(''); });
    socket.addEventListener('message', (e) => {
      let m;
      try { m = JSON.parse(e.data); } catch { return; }
      receive(m);
    });
    socket.addEventListener('close', () => {
      socket = null;
      if (finished) return;
      if (!lostAt) lostAt = Date.now();
      if (Date.now() - lostAt > RECONNECT_FOR_MS) {
        say('Se ha perdido la conexi\u00f3n con el servidor.');
        return;
      }
      say('Reconectando\u2026');
      setTimeout(connect, RECONNECT_MS);
    });
  }

  say('');
  connect();
})();
