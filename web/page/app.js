// The impexp page: picks a source, a target and a class, previews and runs the transfer
// through the server's JSON API, and shows progress, summary, rows and reports.
// Texts are written in Simplified Chinese; the catalogs translate them.
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
const $ = (id) => document.getElementById(id);

// ---- texts ----------------------------------------------------------------------------

let catalog = {};
const t = (text) => catalog[text] || text;

const kindNames = {
  'property': '属性', 'reference type': '引用类型', 'reference code': '引用代码',
  'bank': '银行', 'department': '部门', 'employee': '职员', 'payroll item': '工资项目',
  'formula': '公式', 'zero-setting rule': '清零规则', 'tax rate table': '税率表',
  'tax bracket': '税率级次', 'tax item': '所得税项目', 'tax item member': '所得税项目成员',
  'tax initialisation': '所得税初始化', 'total': '合计',
};
const outcomeNames = {
  created: '新建', present: '已存在', different: '不同', skipped: '跳过', failed: '失败',
};
const kindName = (kind) => t(kindNames[kind] || kind);
const outcomeName = (outcome) => t(outcomeNames[outcome] || outcome);

function fill(text, values) {
  return text.replace(/\{(\w+)\}/g, (_, k) => (k in values ? values[k] : ''));
}

async function setLanguage(lang) {
  catalog = lang === 'CHS' ? {} : await api('GET', '/api/catalog?lang=' + lang);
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
  const res = await fetch(path, { method, headers, body: payload });
  const data = await res.json().catch(() => ({ error: res.statusText }));
  if (!res.ok) throw new ApiError(data.error || res.statusText);
  return data;
}

function showMessage(text, kind) {
  const el = $('message');
  el.textContent = text;
  el.className = 'message ' + (kind || 'error');
  el.hidden = !text;
}

async function guarded(action) {
  try {
    showMessage('');
    await action();
  } catch (e) {
    showMessage(e.message);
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
    select.replaceChildren(option('', t('请选择')));
    select.options[0].dataset.t = '请选择';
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
    ? fill(t('各类别共用：银行 {banks}，工资项目 {payroll_items}，属性 {properties}，引用类型 {reference_types}，引用代码 {reference_codes}'), s)
    : '';
  const fromFile = (placeOf($('source').value) || {}).kind === 'transfer';
  $('sections').disabled = fromFile;
  $('export').disabled = fromFile;
}

function jobRequest(mode) {
  const source = placeOf($('source').value);
  const target = placeOf($('target').value);
  if (!source) throw new ApiError(t('请选择来源'));
  if (mode !== 'export' && !target) throw new ApiError(t('请选择目标'));
  const cls = chosenClass();
  if (!cls) throw new ApiError(t('请选择工资类别'));
  const targetClass = $('target-class').value ? Number($('target-class').value) : null;
  const sections = [...document.querySelectorAll('input[name="section"]:checked')].map((i) => i.value);
  const withParents = $('with-parents').checked;
  return { mode, source, target, class: cls, target_class: targetClass, sections, with_parents: withParents };
}

// ---- jobs -----------------------------------------------------------------------------

let pollTimer = null;

async function startJob(mode) {
  const status = await api('POST', '/api/jobs', jobRequest(mode));
  state.verify = null;
  $('progress-text').textContent = '';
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
  if (!running) return;
  $('progress-title').textContent = t(s.mode === 'preview' ? '正在预览' : '正在运行');
  const bar = $('progress-bar');
  if (s.phase === 'reading') {
    bar.removeAttribute('value');
    $('progress-text').textContent = t('正在读取来源……');
  } else {
    bar.value = s.total ? s.done / s.total : 0;
    let text = fill(t('已处理 {done} / {total} 行'), { done: formatNumber(s.done), total: formatNumber(s.total) });
    if (s.rate !== null)
      text += fill(t('，每秒 {rate} 行，约剩 {left} 秒'), {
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
  $('result-title').textContent = t(s.mode === 'preview' ? '预览结果' : '运行结果');
  const body = $('summary').tBodies[0];
  body.replaceChildren();
  if (s.phase === 'failed') {
    $('result-note').textContent = fill(t('失败：{error}'), { error: s.error });
    $('result-note').className = 'note error';
    return;
  }
  const sum = s.summary;
  const notes = [fill(t('{source} → {target}，类别 {class} → {target_class}，{rows} 行，用时 {seconds} 秒'), {
    source: s.source, target: s.target, class: s.class, target_class: s.target_class,
    rows: formatNumber(sum.total.rows), seconds: sum.seconds.toFixed(2),
  })];
  if (sum.dry_run) notes.push(t('预览：目标数据库未作任何改动。'));
  if (sum.interrupted)
    notes.push(fill(t('已取消：完成 {rows} 行；再运行一次即可完成其余部分。'), { rows: formatNumber(sum.total.rows) }));
  $('result-note').textContent = notes.join(' ');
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
  const base = '/api/jobs/' + s.id + '/report.';
  $('download-csv').href = base + 'csv?token=' + token;
  $('download-json').href = base + 'json?token=' + token;
  $('verify').disabled = s.mode === 'preview' || s.source_place.kind === 'transfer';
}

function renderVerify() {
  const box = $('verify-result');
  const v = state.verify;
  box.hidden = !v;
  if (!v) return;
  box.replaceChildren();
  const p = document.createElement('p');
  p.className = v.agrees ? 'note ok' : 'note warn';
  p.textContent = fill(t('核对：比较了 {rows} 行，{diffs} 处不同，{missing} 行目标缺少，{unmatched} 行无对应'), {
    rows: formatNumber(v.rows_compared), diffs: v.differences.length,
    missing: v.missing.length, unmatched: v.unmatched.length,
  });
  box.appendChild(p);
  // Differences first, then the rows the target lacks; at most 50 lines in all.
  const list = document.createElement('ul');
  for (const d of v.differences.concat(v.missing).slice(0, 50)) {
    const li = document.createElement('li');
    li.textContent = kindName(d.kind) + ' ' + d.key + ':' + d.what;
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
    parts.push(fill(t('{column}：来源 {source}，目标 {target}'), d));
  if (row.reason) parts.push(row.reason);
  for (const w of row.warnings) parts.push(fill(t('警告：{warning}'), { warning: w }));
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
  $('rows-count').textContent = fill(t('显示 {shown} / {matching} 行'), {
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
  $('source').addEventListener('change', () => guarded(loadClasses));
  $('new-db').addEventListener('click', () => guarded(async () => {
    const name = $('new-db-name').value.trim();
    if (!name) throw new ApiError(t('请输入新数据库文件名'));
    const made = await api('POST', '/api/databases', { name });
    await loadPlaces();
    $('target').value = 'file:' + made.name;
    showMessage(fill(t('已新建空数据库 {name}'), made), 'ok');
  }));
  $('upload').addEventListener('click', () => guarded(async () => {
    const file = $('upload-file').files[0];
    if (!file) throw new ApiError(t('请选择要上传的传送文件'));
    const made = await api('POST', '/api/upload?name=' + encodeURIComponent(file.name), undefined,
      await file.arrayBuffer());
    await loadPlaces();
    $('source').value = 'transfer:' + made.name;
    await loadClasses();
    showMessage(fill(t('已上传传送文件 {name}'), made), 'ok');
  }));
  $('preview').addEventListener('click', () => guarded(() => startJob('preview')));
  $('run').addEventListener('click', () => guarded(() => startJob('run')));
  $('cancel').addEventListener('click', () => guarded(async () => {
    if (state.job) showJob(await api('POST', '/api/jobs/' + state.job.id + '/cancel'));
  }));
  $('export').addEventListener('click', () => guarded(async () => {
    const request = jobRequest('export');
    request.name = $('export-name').value.trim();
    if (!request.name) throw new ApiError(t('请输入传送文件名'));
    const made = await api('POST', '/api/export', request);
    await loadPlaces();
    showMessage(fill(t('已导出到传送文件 {name}'), made), 'ok');
  }));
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
  }));
  for (const id of ['filter-kind', 'filter-outcome'])
    $(id).addEventListener('change', () => guarded(() => loadRows(false)));
  $('filter-q').addEventListener('input', () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(() => guarded(() => loadRows(false)), 200);
  });
  $('more-rows').addEventListener('click', () => guarded(() => loadRows(true)));
}

// A page opened while a job runs (here or in another browser) watches it.
async function watchRunningJob() {
  const { jobs } = await api('GET', '/api/jobs');
  const running = jobs.filter((j) => j.phase === 'reading' || j.phase === 'sending').pop();
  if (!running) return;
  showJob(running);
  pollJob(running.id);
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
