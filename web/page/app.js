// The impexp page: picks a source, a target and a class, previews and runs the transfer
// through the server's JSON API, and shows progress, summary, rows and reports.
// Labels are written in Simplified Chinese and translated by the labels catalog;
// messages come from the message catalog by key, the server's too (it sends a key and
// arguments beside its English text).
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
const $ = (id) => document.getElementById(id);

// ---- texts ----------------------------------------------------------------------------

let catalog = { labels: {}, messages: {} };
const t = (text) => catalog.labels[text] || text;

function fill(text, values) {
  return text.replace(/\{([a-z_]+)\}/g, (_, k) => (k in values ? values[k] : ''));
}

// The catalog's message `key` with its arguments; a kind of row ("kind", "link_kind") is
// named in the language, and an argument that is itself a message ({key, args}) shown.
function msg(key, args) {
  const values = Object.assign({}, args);
  for (const [name, value] of Object.entries(values)) {
    if (value && typeof value === 'object') values[name] = msg(value.key, value.args);
    else if (/(^|_)kind$/.test(name) && catalog.messages['kind.' + value])
      values[name] = catalog.messages['kind.' + value];
  }
  return fill(catalog.messages[key] || key, values);
}

// A message the server sent: its key and arguments, or its English text when the
// catalog does not hold it.
const serverText = (message, english) => (message ? msg(message.key, message.args) : english);

const kindName = (kind) => catalog.messages['kind.' + kind] || kind;
const outcomeName = (outcome) => catalog.messages['outcome.' + outcome] || outcome;
// A column by its meaning: a property's own name, else the built-in column's label.
const columnName = (d) => d.property || catalog.messages['column.' + d.column] || d.column;

async function setLanguage(lang) {
  catalog = await api('GET', '/api/catalog?lang=' + lang);
  document.documentElement.lang = { CHS: 'zh-CN', EN: 'en', CHT: 'zh-TW' }[lang];
  for (const el of document.querySelectorAll('[data-t]')) {
    if (!el.dataset.t) el.dataset.t = el.textContent.trim();
    el.textContent = t(el.dataset.t);
  }
  for (const el of document.querySelectorAll('[data-t-placeholder]'))
    el.placeholder = t(el.dataset.tPlaceholder);
  for (const el of document.querySelectorAll('[data-t-label]')) el.label = t(el.dataset.tLabel);
  try { localStorage.setItem('impexp.lang', lang); } catch (e) { /* private mode */ }
  rerender();
}

// ---- server ---------------------------------------------------------------------------

class ApiError extends Error {}

// A message of the page itself, refused before asking the server.
const refusal = (key, args) => new ApiError(msg(key, args));

async function api(method, path, body, raw) {
  const headers = { 'X-Impexp-Token': token };
  let payload;
  if (raw !== undefined) {
    payload = raw;
    headers['Content-Type'] = 'application/octet-stream';
  } else if (body !== undefined) {
    payload = JSON.stringify(body);
    headers['Content-Type'] = 'application/json';
  }
  let res;
  try {
    res = await fetch(path, { method, headers, body: payload });
  } catch (e) {
    throw refusal('page.unreachable');
  }
  const data = await res.json().catch(() => ({ error: res.statusText }));
  if (!res.ok) throw new ApiError(serverText(data.message, data.error || res.statusText));
  return data;
}

// Messages show beside the buttons they answer: each action names its message box.
let messageBox = 'message';

function showMessage(text, kind, box) {
  const el = $(box || messageBox);
  el.textContent = text;
  el.className = 'message ' + (kind || 'error');
  el.hidden = !text;
}

async function guarded(action, box) {
  for (const el of document.querySelectorAll('.message')) el.hidden = true;
  messageBox = box || 'message';
  const where = messageBox;
  try {
    await action();
  } catch (e) {
    showMessage(e.message, 'error', where);
  }
}

// ---- state ----------------------------------------------------------------------------

const state = {
  places: { files: [], connections: [] },
  classes: [],
  job: null,        // the last status of the job on show
  verify: null,
  rowsShown: 0,
};

function placeOf(value) {
  if (!value) return null;
  const at = value.indexOf(':');
  return { kind: value.slice(0, at), name: value.slice(at + 1) };
}

function option(value, label) {
  const o = document.createElement('option');
  o.value = value;
  o.textContent = label;
  return o;
}

function group(label, options) {
  const g = document.createElement('optgroup');
  g.label = t(label);
  // Its label, not its text: the text of an option group is its options.
  g.dataset.tLabel = label;
  options.forEach((o) => g.appendChild(o));
  return g;
}

function fillPlaces() {
  const keep = { source: $('source').value, target: $('target').value };
  const files = state.places.files;
  const dbs = files.filter((f) => f.kind === 'database');
  const transfers = files.filter((f) => f.kind === 'transfer');
  for (const id of ['source', 'target']) {
    const select = $(id);
    select.replaceChildren(option('', msg('page.choose')));
    select.appendChild(group('数据库文件', dbs.map((f) => option('file:' + f.name, f.name))));
    if (state.places.connections.length)
      select.appendChild(group('连接', state.places.connections.map((n) => option('connection:' + n, n))));
    if (id === 'source' && transfers.length)
      select.appendChild(group('传送文件', transfers.map((f) => option('transfer:' + f.name, f.name))));
    if ([...select.options].some((o) => o.value === keep[id])) select.value = keep[id];
  }
}

async function loadPlaces() {
  state.places = await api('GET', '/api/places');
  fillPlaces();
}

async function loadClasses() {
  state.classes = [];
  state.shared = null;
  renderClasses();
  const source = placeOf($('source').value);
  if (!source) return;
  const params = new URLSearchParams(source);
  const census = await api('GET', '/api/classes?' + params);
  state.classes = census.classes;
  state.shared = census.shared || null;
  renderClasses();
}

function chosenClass() {
  const checked = document.querySelector('input[name="class"]:checked');
  return checked ? Number(checked.value) : null;
}

function renderClasses() {
  const keep = chosenClass();
  const body = $('classes').tBodies[0];
  body.replaceChildren();
  for (const c of state.classes) {
    const tr = body.insertRow();
    const radio = document.createElement('input');
    radio.type = 'radio';
    radio.name = 'class';
    radio.value = c.class;
    radio.id = 'class-' + c.class;
    // The one class there is needs no choosing.
    radio.checked = keep === c.class || state.classes.length === 1;
    tr.insertCell().appendChild(radio);
    const label = document.createElement('label');
    label.htmlFor = radio.id;
    label.textContent = c.class;
    tr.insertCell().appendChild(label);
    for (const k of ['departments', 'employees', 'formulas', 'zero_setting_rules', 'tax_tables',
      'tax_items', 'tax_initialisations'])
      tr.insertCell().textContent = formatNumber(c[k]);
  }
  const s = state.shared;
  $('shared').textContent = s
    ? msg('page.shared', s)
    : '';
  const fromFile = (placeOf($('source').value) || {}).kind === 'transfer';
  $('sections').disabled = fromFile;
  $('export').disabled = fromFile || jobRunning();
}

const jobRunning = () => !!state.job && (state.job.phase === 'reading' || state.job.phase === 'sending');

function jobRequest(mode) {
  const source = placeOf($('source').value);
  const target = placeOf($('target').value);
  if (!source) throw refusal('page.choose_source');
  if (mode !== 'export' && !target) throw refusal('page.choose_target');
  const cls = chosenClass();
  if (!cls) throw refusal('page.choose_class');
  const targetClass = $('target-class').value ? Number($('target-class').value) : null;
  const sections = [...document.querySelectorAll('input[name="section"]:checked')].map((i) => i.value);
  const withParents = $('with-parents').checked;
  return { mode, source, target, class: cls, target_class: targetClass, sections, with_parents: withParents };
}

// ---- jobs -----------------------------------------------------------------------------

let pollTimer = null;

// Forgets the result on show, so that a refused request never leaves another job's
// result under its message.
function clearResult() {
  clearTimeout(pollTimer);
  state.job = null;
  state.verify = null;
  state.rowsMatching = undefined;
  $('result').hidden = true;
  $('progress-panel').hidden = true;
  $('rows').tBodies[0].replaceChildren();
}

async function startJob(mode) {
  clearResult();
  const status = await api('POST', '/api/jobs', jobRequest(mode));
  $('progress-text').textContent = '';
  try { localStorage.setItem('impexp.job', status.id); } catch (e) { /* private mode */ }
  showJob(status);
  pollJob(status.id);
}

function pollJob(id) {
  clearTimeout(pollTimer);
  const tick = async () => {
    try {
      const status = await api('GET', '/api/jobs/' + id);
      showJob(status);
      if (status.phase === 'done' || status.phase === 'failed') return;
    } catch (e) {
      showMessage(e.message);
    }
    pollTimer = setTimeout(tick, 250);
  };
  pollTimer = setTimeout(tick, 150);
}

function formatNumber(n) {
  return Number(n).toLocaleString(document.documentElement.lang);
}

function renderProgress(s) {
  const running = s.phase === 'reading' || s.phase === 'sending';
  $('progress-panel').hidden = !running;
  $('preview').disabled = running;
  $('run').disabled = running;
  $('export').disabled = running || (placeOf($('source').value) || {}).kind === 'transfer';
  if (!running) return;
  $('progress-title').textContent = msg(s.mode === 'preview' ? 'page.previewing' : 'page.running');
  const bar = $('progress-bar');
  if (s.phase === 'reading') {
    bar.removeAttribute('value');
    $('progress-text').textContent = msg('page.reading');
  } else {
    bar.value = s.total ? s.done / s.total : 0;
    let text = msg('page.progress', { done: formatNumber(s.done), total: formatNumber(s.total) });
    if (s.rate !== null)
      text += msg('page.rate', {
        rate: formatNumber(Math.round(s.rate)), left: Math.ceil(s.seconds_left),
      });
    $('progress-text').textContent = text;
  }
  $('cancel').disabled = s.cancel_requested;
}

function renderSummary(s) {
  const done = s.phase === 'done' || s.phase === 'failed';
  $('result').hidden = !done;
  if (!done) return;
  $('result-title').textContent = msg(s.mode === 'preview' ? 'page.preview_result' : 'page.run_result');
  const body = $('summary').tBodies[0];
  body.replaceChildren();
  if (s.phase === 'failed') {
    $('result-note').textContent = msg('page.failed', { error: serverText(s.error_message, s.error) });
    $('result-note').className = 'note error';
    $('summary').hidden = true;
    $('result-details').hidden = true;
    $('groups-panel').hidden = true;
    return;
  }
  $('summary').hidden = false;
  $('result-details').hidden = false;
  const sum = s.summary;
  const notes = [msg('page.result_line', {
    source: s.source, target: s.target, class: s.class, target_class: s.target_class,
    rows: formatNumber(sum.total.rows), seconds: sum.seconds.toFixed(2),
  })];
  if (sum.dry_run) notes.push(msg('page.dry_run'));
  if (sum.interrupted) notes.push(msg('page.cancelled', { rows: formatNumber(sum.total.rows) }));
  // Chinese sentences end in a full stop of their own width; English ones need a blank.
  $('result-note').textContent = notes.join(document.documentElement.lang.startsWith('zh') ? '' : ' ');
  $('result-note').className = 'note' + (sum.interrupted ? ' warn' : '');
  const line = (kind, c) => {
    const tr = body.insertRow();
    tr.dataset.kind = kind;
    tr.insertCell().textContent = kindName(kind);
    for (const k of ['created', 'present', 'different', 'skipped', 'failed', 'warnings']) {
      const td = tr.insertCell();
      td.textContent = formatNumber(c[k]);
      td.dataset.outcome = k;
      if (c[k] && (k === 'failed' || k === 'different' || k === 'skipped')) td.className = k;
    }
  };
  sum.kinds.forEach((k) => line(k.kind, k));
  line('total', sum.total);
  body.lastChild.className = 'total';
  renderGroups(sum.groups || []);
  const base = '/api/jobs/' + s.id + '/report.';
  $('download-csv').href = base + 'csv?token=' + token;
  $('download-json').href = base + 'json?token=' + token;
  $('verify').disabled = s.mode === 'preview' || s.source_place.kind === 'transfer';
}

// One line per cause of the rows skipped or failed and of the warnings, with what to do
// next.
function renderGroups(groups) {
  const list = $('groups');
  list.replaceChildren();
  $('groups-panel').hidden = !groups.length;
  for (const g of groups) {
    const li = document.createElement('li');
    li.className = 'group-' + g.outcome;
    li.dataset.outcome = g.outcome;
    li.dataset.kind = g.kind;
    const what = document.createElement('span');
    what.className = 'what';
    what.textContent = serverText(g.what_message, g.what);
    li.appendChild(what);
    if (g.next_step) {
      const next = document.createElement('span');
      next.className = 'next-step';
      next.textContent = serverText(g.next_step_message, g.next_step);
      li.appendChild(next);
    }
    list.appendChild(li);
  }
}

function renderVerify() {
  const box = $('verify-result');
  const v = state.verify;
  box.hidden = !v;
  if (!v) return;
  box.replaceChildren();
  const p = document.createElement('p');
  p.className = v.agrees ? 'note ok' : 'note warn';
  p.textContent = msg('page.verify_line', {
    rows: formatNumber(v.rows_compared), diffs: v.differences.length,
    missing: v.missing.length, unmatched: v.unmatched.length,
  });
  box.appendChild(p);
  // Differences first, then the rows the target lacks; at most 50 lines in all.
  const list = document.createElement('ul');
  for (const d of v.differences.concat(v.missing).slice(0, 50)) {
    const li = document.createElement('li');
    li.textContent = kindName(d.kind) + ' ' + d.key + '：' + serverText(d.what_message, d.what);
    list.appendChild(li);
  }
  box.appendChild(list);
}

function showJob(status) {
  const ended = status.phase === 'done' && (!state.job || state.job.phase !== 'done' || state.job.id !== status.id);
  state.job = status;
  renderProgress(status);
  renderSummary(status);
  renderVerify();
  if (ended) {
    fillKindFilter();
    state.rowsShown = 0;
    loadRows(false).catch((e) => showMessage(e.message));
  }
}

function fillKindFilter() {
  const select = $('filter-kind');
  const keep = select.value;
  while (select.options.length > 1) select.remove(1);
  for (const k of state.job.summary.kinds) select.appendChild(option(k.kind, kindName(k.kind)));
  select.value = [...select.options].some((o) => o.value === keep) ? keep : '';
}

function detailOf(row) {
  const parts = [];
  for (const d of row.differences)
    parts.push(msg('page.difference', { column: columnName(d), source: d.source, target: d.target }));
  if (row.reason) parts.push(serverText(row.reason_message, row.reason));
  row.warnings.forEach((w, i) => parts.push(msg('page.warning', {
    warning: serverText((row.warning_messages || [])[i], w),
  })));
  return parts;
}

let rowsRequest = 0;

async function loadRows(more) {
  const job = state.job;
  if (!job || job.phase !== 'done') return;
  const request = ++rowsRequest;
  const params = new URLSearchParams({
    kind: $('filter-kind').value, outcome: $('filter-outcome').value, q: $('filter-q').value,
    offset: more ? state.rowsShown : 0, limit: 200,
  });
  const data = await api('GET', '/api/jobs/' + job.id + '/rows?' + params);
  if (request !== rowsRequest) return;  // a newer filter has been asked for
  const body = $('rows').tBodies[0];
  if (!more) body.replaceChildren();
  for (const row of data.rows) {
    const tr = body.insertRow();
    tr.className = 'outcome-' + row.outcome;
    tr.insertCell().textContent = kindName(row.kind);
    tr.insertCell().textContent = row.key;
    tr.insertCell().textContent = row.name;
    tr.insertCell().textContent = outcomeName(row.outcome);
    const detail = tr.insertCell();
    for (const part of detailOf(row)) {
      const div = document.createElement('div');
      div.textContent = part;
      detail.appendChild(div);
    }
  }
  state.rowsShown = body.rows.length;
  state.rowsMatching = data.matching;
  renderRowsCount();
}

function renderRowsCount() {
  if (state.rowsMatching === undefined) return;
  $('rows-count').textContent = msg('page.rows_count', {
    shown: formatNumber(state.rowsShown), matching: formatNumber(state.rowsMatching),
  });
  $('more-rows').hidden = state.rowsShown >= state.rowsMatching;
}

// Re-draws what holds translated texts after a language switch.
function rerender() {
  fillPlaces();
  renderClasses();
  if (state.job) {
    renderProgress(state.job);
    renderSummary(state.job);
    renderVerify();
    if (state.job.phase === 'done') {
      fillKindFilter();
      loadRows(false).catch((e) => showMessage(e.message));
    }
  }
}

// ---- wiring ---------------------------------------------------------------------------

let searchTimer = null;

function wire() {
  $('lang').addEventListener('change', () => guarded(() => setLanguage($('lang').value)));
  $('source').addEventListener('change', () => guarded(loadClasses, 'message-places'));
  $('new-db').addEventListener('click', () => guarded(async () => {
    const name = $('new-db-name').value.trim();
    if (!name) throw refusal('page.enter_database_name');
    const made = await api('POST', '/api/databases', { name });
    await loadPlaces();
    $('target').value = 'file:' + made.name;
    showMessage(msg('page.database_created', made), 'ok');
  }, 'message-places'));
  $('upload').addEventListener('click', () => guarded(async () => {
    const file = $('upload-file').files[0];
    if (!file) throw refusal('page.choose_upload');
    const made = await api('POST', '/api/upload?name=' + encodeURIComponent(file.name), undefined,
      await file.arrayBuffer());
    await loadPlaces();
    $('source').value = 'transfer:' + made.name;
    await loadClasses();
    showMessage(msg('page.uploaded', made), 'ok');
  }, 'message-places'));
  $('preview').addEventListener('click', () => guarded(() => startJob('preview'), 'message-jobs'));
  $('run').addEventListener('click', () => guarded(() => startJob('run'), 'message-jobs'));
  $('cancel').addEventListener('click', () => guarded(async () => {
    if (state.job) showJob(await api('POST', '/api/jobs/' + state.job.id + '/cancel'));
  }, 'message-jobs'));
  $('export').addEventListener('click', () => guarded(async () => {
    const request = jobRequest('export');
    request.name = $('export-name').value.trim();
    if (!request.name) throw refusal('page.enter_transfer_name');
    // No preview or run starts while the export reads the source.
    for (const id of ['export', 'preview', 'run']) $(id).disabled = true;
    showMessage(msg('page.exporting'), 'ok');
    try {
      const made = await api('POST', '/api/export', request);
      await loadPlaces();
      showMessage(msg('page.exported', made), 'ok');
    } finally {
      for (const id of ['preview', 'run']) $(id).disabled = jobRunning();
      renderClasses();
    }
  }, 'message-jobs'));
  $('verify').addEventListener('click', () => guarded(async () => {
    const job = state.job;
    $('verify').disabled = true;
    try {
      const request = {
        source: job.source_place, target: job.target_place, class: job.class,
        target_class: job.target_class, sections: job.sections,
      };
      state.verify = await api('POST', '/api/verify', request);
      renderVerify();
    } finally {
      $('verify').disabled = false;
    }
  }, 'message-result'));
  for (const id of ['filter-kind', 'filter-outcome'])
    $(id).addEventListener('change', () => guarded(() => loadRows(false), 'message-result'));
  $('filter-q').addEventListener('input', () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(() => guarded(() => loadRows(false), 'message-result'), 200);
  });
  $('more-rows').addEventListener('click', () => guarded(() => loadRows(true), 'message-result'));
}

// A page opened while a job runs (here or in another browser) watches it; else it shows
// the result of the job it last started (read back from the server's stored report),
// or the latest one the server still keeps.
async function watchRunningJob() {
  const { jobs } = await api('GET', '/api/jobs');
  const running = jobs.filter((j) => j.phase === 'reading' || j.phase === 'sending').pop();
  if (running) {
    showJob(running);
    pollJob(running.id);
    return;
  }
  let last = null;
  try { last = localStorage.getItem('impexp.job'); } catch (e) { /* private mode */ }
  const shown = jobs.find((j) => j.id === last) || jobs[jobs.length - 1];
  if (!shown) return;
  await restoreChoices(shown);
  showJob(shown);
}

// The source, target and class of `job`, chosen again as they were when it started.
async function restoreChoices(job) {
  const choose = (id, place) => {
    const value = place.kind + ':' + place.name;
    if ([...$(id).options].some((o) => o.value === value)) $(id).value = value;
    return $(id).value === value;
  };
  choose('target', job.target_place);
  if (!choose('source', job.source_place)) return;
  await loadClasses();
  const radio = $('class-' + job.class);
  if (radio) radio.checked = true;
  if (job.target_class !== job.class) $('target-class').value = job.target_class;
}

async function main() {
  wire();
  let lang = 'CHS';
  try { lang = localStorage.getItem('impexp.lang') || 'CHS'; } catch (e) { /* private mode */ }
  $('lang').value = lang;
  await guarded(async () => {
    await setLanguage(lang);
    await loadPlaces();
    await watchRunningJob();
  });
  document.body.dataset.ready = 'yes';
}

main();
