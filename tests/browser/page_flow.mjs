// The impexp page in Debian's headless chromium: the whole job an administrator does,
// checked against what the command does with the same files.
//
//   node page_flow.mjs IMPEXP WORK_DIR
//
// Makes its files under WORK_DIR, starts `impexp serve` on a free loopback port and
// leaves the screenshots preview.png and summary.png in WORK_DIR.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';
import puppeteer from 'puppeteer-core';

const [impexp, work] = process.argv.slice(2).map((p) => path.resolve(p));
const data = path.join(work, 'data');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

function step(text) {
  console.log(`[page] ${text}`);
}

function cli(...args) {
  return execFileSync(impexp, args, { cwd: work, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// kind -> outcome -> rows, from a report in the command's CSV form.
function countsOfCsv(text) {
  const counts = {};
  const lines = text.trim().split('\n').slice(1);
  for (const line of lines) {
    // kind,source_id,key,target_id,result,...: only the key may be quoted.
    const fields = [];
    let rest = line;
    while (fields.length < 5) {
      if (rest.startsWith('"')) {
        let end = 1;
        for (;;) {
          end = rest.indexOf('"', end);
          if (rest[end + 1] === '"') end += 2;
          else break;
        }
        fields.push(rest.slice(1, end).replaceAll('""', '"'));
        rest = rest.slice(end + 2);
      } else {
        const comma = rest.indexOf(',');
        fields.push(comma < 0 ? rest : rest.slice(0, comma));
        rest = comma < 0 ? '' : rest.slice(comma + 1);
      }
    }
    const [kind, , , , result] = fields;
    counts[kind] ??= {};
    counts[kind][result] = (counts[kind][result] || 0) + 1;
  }
  return counts;
}

// The same from the page's summary table (kind -> outcome -> rows, zeros left out).
async function countsOnPage(page) {
  return page.$$eval('#summary tbody tr', (trs) => {
    const counts = {};
    for (const tr of trs) {
      if (tr.dataset.kind === 'total') continue;
      for (const td of tr.querySelectorAll('td[data-outcome]')) {
        const n = Number(td.textContent.replaceAll(',', ''));
        if (n && td.dataset.outcome !== 'warnings') {
          counts[tr.dataset.kind] ??= {};
          counts[tr.dataset.kind][td.dataset.outcome] = n;
        }
      }
    }
    return counts;
  });
}

async function startServer() {
  const server = spawn(impexp, ['serve', '--data', data, '--port', '0', '--max-body', '1'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const found = out.match(/open (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32})/);
      if (found) resolve(found[1]);
    });
    server.on('exit', (code) => reject(new Error(`impexp serve ended early (${code}): ${out}`)));
    setTimeout(() => reject(new Error('impexp serve printed no address')), 10000);
  });
  return { server, url };
}

// Clicks a button as a user would, once it is shown and enabled. While the page lays out
// a long table (slowly on a loaded machine) a button can briefly have no box to click;
// the click is tried again then, rather than failing the run.
async function clickWhenReady(page, selector) {
  await page.waitForSelector(`${selector}:not([disabled])`, { visible: true });
  for (let attempt = 1; ; ++attempt) {
    try {
      await page.click(selector);
      return;
    } catch (e) {
      if (attempt >= 20 || !String(e.message).includes('not clickable')) throw e;
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
  }
}

async function waitForJobEnd(page, title) {
  await page.waitForFunction(
    (t) => !document.getElementById('result').hidden &&
      document.getElementById('result-title').textContent === t &&
      document.getElementById('progress-panel').hidden,
    { timeout: 120000, polling: 100 }, title).catch(async (e) => {
    const shown = await page.evaluate(() => ({
      message: [...document.querySelectorAll('.message')].map((m) => m.textContent).join(' | '),
      title: document.getElementById('result-title').textContent,
      progress: document.getElementById('progress-text').textContent,
    }));
    throw new Error(`${e.message} waiting for "${title}": the page shows ${JSON.stringify(shown)}`);
  });
}

async function pick(page, selector, value) {
  await page.waitForFunction((s, v) => [...document.querySelector(s).options].some((o) => o.value === v),
    {}, selector, value);
  await page.select(selector, value);
}

// Lays the page out at `width` and checks that nothing is wider than the window (a table
// may be, inside the card that scrolls it), and that no kind, outcome or heading breaks
// into lines; leaves a screenshot `name`-`width`.png.
async function checkLayout(page, width, name) {
  await page.setViewport({ width, height: 900 });
  await page.waitForFunction((w) => window.innerWidth === w, {}, width);
  const problems = await page.evaluate(() => {
    const found = [];
    const limit = document.documentElement.clientWidth;
    if (document.documentElement.scrollWidth > limit)
      found.push(`the page is ${document.documentElement.scrollWidth} px wide`);
    const scrolled = (el) => el.closest('.scroll, .scroll-x');
    for (const el of document.body.querySelectorAll('*')) {
      if (!el.getClientRects().length || (scrolled(el) && !el.matches('.scroll, .scroll-x'))) continue;
      const box = el.getBoundingClientRect();
      if (box.right > limit + 0.5 || box.left < -0.5)
        found.push(`${el.tagName.toLowerCase()}#${el.id}.${el.className} spans ${box.left}..${box.right}`);
    }
    const cells = document.querySelectorAll(
      '#summary td:first-child, #rows td:nth-child(1), #rows td:nth-child(4), table.data th');
    for (const cell of cells) {
      if (!cell.textContent.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(cell);
      const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
      if (lines.size > 1) found.push(`"${cell.textContent}" breaks into ${lines.size} lines`);
    }
    return found;
  });
  await page.screenshot({ path: path.join(work, `${name}-${width}.png`), fullPage: true });
  assert.deepEqual(problems.slice(0, 10), [], `layout at ${width} px (${name})`);
}

// The filename a download's Content-Disposition gives.
async function downloadName(href) {
  const res = await fetch(href);
  const header = res.headers.get('content-disposition') || '';
  await res.arrayBuffer();
  return (header.match(/filename="([^"]*)"/) || [])[1];
}

const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

// Switches the page's language and waits until its title shows it.
const titles = { CHS: 'impexp 工资类别传送', CHT: 'impexp 薪資類別傳送', EN: 'impexp payroll class transfer' };
async function switchLanguage(page, lang) {
  await page.select('#lang', lang);
  await page.waitForFunction((t) => document.querySelector('h1').textContent === t, {}, titles[lang]);
}

// Makes an empty database `name`.db with the page's button; the page chooses it as target.
async function newDatabase(page, name) {
  await page.$eval('#new-db-name', (e) => { e.value = ''; });
  await page.type('#new-db-name', name);
  await clickWhenReady(page, '#new-db');
  await page.waitForFunction((v) => document.getElementById('target').value === v, {}, `file:${name}.db`);
}

// Chooses the source database file `name` and its class 1.
async function chooseSource(page, name) {
  await pick(page, '#source', `file:${name}`);
  await page.waitForSelector('#class-1');
  await clickWhenReady(page, '#class-1');
}

async function main() {
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(data, { recursive: true });

  step('sample databases and the command\'s own reports');
  cli('sample', path.join(data, 'source.db'), '--employees', '200', '-q');
  // Large enough that its run is still going when the test cancels it and when a second run
  // is asked for: 15,000 employees now transfer in about a second, less than a second page
  // takes to open.
  cli('sample', path.join(data, 'large.db'), '--employees', '60000', '-q');
  // Rows the transfer skips, with their causes: departments above the class's, blank keys.
  cli('sample', path.join(data, 'messy.db'), '--messy', '--seed', '1', '-q');
  cli('init', 'cli-dry.db');
  cli('init', 'cli-run.db');
  cli('transfer', '--from', path.join(data, 'source.db'), '--to', 'cli-dry.db', '--class', '1',
    '--dry-run', '-q', '--report', 'cli-dry.csv');
  cli('transfer', '--from', path.join(data, 'source.db'), '--to', 'cli-run.db', '--class', '1', '-q',
    '--report', 'cli-run.csv');
  cli('init', 'cli-run-json.db');
  cli('transfer', '--from', path.join(data, 'source.db'), '--to', 'cli-run-json.db', '--class', '1',
    '-q', '--report', 'cli-run.json');
  cli('export', '--from', path.join(data, 'source.db'), '--class', '2', '-o', 'class2.json');
  cli('init', 'cli-import.db');
  cli('import', 'class2.json', '--to', 'cli-import.db', '-q', '--report', 'cli-import.csv');
  const dryCounts = countsOfCsv(fs.readFileSync(path.join(work, 'cli-dry.csv'), 'utf8'));
  fs.writeFileSync(path.join(work, 'outside.db'), '');
  // A database file without the payroll tables: the page refuses it as a target.
  fs.writeFileSync(path.join(data, 'blank.db'), '');
  // A long file name, as offices name their copies: the lists must stay in their card.
  cli('init', path.join(data, '2024年度工资总部及华东华南华北各分公司合并账套-最终核对版本-请勿修改-备份副本.db'));
  fs.symlinkSync(path.join(work, 'outside.db'), path.join(data, 'leads-out.db'));

  const { server, url } = await startServer();
  const origin = new URL(url).origin;
  const token = new URL(url).searchParams.get('token');
  let browser;
  try {
    step('refusals: no token, a wrong token, no header, names leading out, a large body');
    // A browser at the address without the token gets a page that says how to get in, in
    // its language.
    for (const [language, words] of [['zh-CN,zh;q=0.9', /impexp serve.*\?token=.*地址栏/s],
      ['zh-TW', /位址/], ['en-US,en;q=0.9', /the address that impexp serve prints/]]) {
      const plain = await fetch(origin + '/', { headers: { 'Accept-Language': language } });
      assert.equal(plain.status, 401);
      assert.match(plain.headers.get('content-type'), /^text\/html/);
      const html = await plain.text();
      assert.match(html, words, language);
      assert.doesNotMatch(html, /"error"/);
    }
    assert.equal((await fetch(origin + '/api/places')).status, 401);
    assert.equal((await fetch(origin + '/api/places?token=' + '0'.repeat(32))).status, 401);
    const formPost = await fetch(origin + '/api/databases?token=' + token, {
      method: 'POST', body: 'name=x', headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    });
    assert.equal(formPost.status, 403);
    const headers = { 'X-Impexp-Token': token };
    for (const name of ['../outside.db', '../data/source.db', path.join(work, 'outside.db'), 'leads-out.db']) {
      const res = await fetch(`${origin}/api/classes?kind=file&name=${encodeURIComponent(name)}`, { headers });
      assert.equal(res.status, 403, name);
      assert.match((await res.json()).error, /inside the data folder/);
    }
    const made = await fetch(origin + '/api/databases', {
      method: 'POST', headers, body: JSON.stringify({ name: '../escaped.db' }),
    });
    assert.equal(made.status, 403);
    assert.ok(!fs.existsSync(path.join(work, 'escaped.db')));
    const large = await fetch(origin + '/api/upload?name=large.json', {
      method: 'POST', headers: { ...headers, 'Content-Type': 'application/octet-stream' },
      body: Buffer.alloc(2 << 20, 32),
    });
    assert.equal(large.status, 413);
    assert.match((await large.json()).error, /limit of 1 MB/);

    browser = await puppeteer.launch({
      executablePath: chromium,
      headless: true,
      userDataDir: fs.mkdtempSync(path.join(work, 'chromium-')),
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
    const page = await browser.newPage();
    // A loaded machine (CI building in parallel) can take longer than the default 30 s.
    page.setDefaultTimeout(120000);
    await page.setViewport({ width: 1200, height: 900 });
    const pageErrors = [];
    page.on('pageerror', (e) => pageErrors.push(e.message));

    step('open with the token: Simplified Chinese by default');
    const opened = Date.now();
    await page.goto(url);
    await page.waitForSelector('body[data-ready="yes"]');
    step(`first page ready in ${Date.now() - opened} ms`);
    assert.equal(await page.$eval('h1', (e) => e.textContent), 'impexp 工资类别传送');
    assert.ok(!(await page.$$eval('#source option', (os) => os.map((o) => o.value)))
      .includes('file:leads-out.db'), 'a link leading out is not listed');

    step('new empty target, source, class 1');
    await newDatabase(page, 'target');
    await pick(page, '#source', 'file:source.db');
    await page.waitForSelector('#class-1');
    const classCells = await page.$$eval('#classes tbody tr', (trs) =>
      trs.map((tr) => [...tr.cells].slice(1).map((c) => c.textContent)));
    const census = JSON.parse(cli('classes', path.join(data, 'source.db'), '--json'));
    assert.deepEqual(classCells.map((cells) => cells.map((text) => Number(text.replaceAll(',', '')))),
      census.classes.map((c) => [
      c.class, c.departments, c.employees, c.formulas, c.zero_setting_rules, c.tax_tables,
      c.tax_items, c.tax_initialisations]), 'the classes as impexp classes lists them');
    const shared = await page.$eval('#shared', (p) => p.textContent);
    assert.equal(shared, `各类别共用：银行 ${census.shared.banks}，工资项目 ${census.shared.payroll_items}，` +
      `属性 ${census.shared.properties}，引用类型 ${census.shared.reference_types}，` +
      `引用代码 ${census.shared.reference_codes}`);
    await clickWhenReady(page, '#class-1');

    step('preview: the counts of transfer --dry-run');
    let started = Date.now();
    await clickWhenReady(page, '#preview');
    await waitForJobEnd(page, '预览结果');
    step(`preview shown in ${Date.now() - started} ms`);
    assert.deepEqual(await countsOnPage(page), dryCounts);
    await page.waitForFunction(() => document.querySelectorAll('#rows tbody tr').length > 0);
    await page.screenshot({ path: path.join(work, 'preview.png'), fullPage: true });

    step('rows: filter by kind and outcome, search by number and by name');
    await page.select('#filter-kind', 'employee');
    await page.waitForFunction((n) => document.getElementById('rows-count').textContent.includes(`/ ${n} `),
      {}, String(dryCounts.employee.created));
    const firstName = await page.$eval('#rows tbody tr td:nth-child(3)', (td) => td.textContent);
    const firstNumber = await page.$eval('#rows tbody tr td:nth-child(2)', (td) => td.textContent);
    await page.type('#filter-q', firstNumber);
    await page.waitForFunction((k) => {
      const rows = [...document.querySelectorAll('#rows tbody tr')];
      return rows.length === 1 && rows[0].cells[1].textContent === k;
    }, {}, firstNumber);
    await page.$eval('#filter-q', (e) => { e.value = ''; });
    await page.type('#filter-q', firstName);
    await page.waitForFunction((n) => [...document.querySelectorAll('#rows tbody tr')]
      .every((r) => r.cells[2].textContent.includes(n)), {}, firstName);
    await page.$eval('#filter-q', (e) => { e.value = ''; e.dispatchEvent(new Event('input')); });
    await page.select('#filter-kind', '');
    await page.select('#filter-outcome', 'failed');
    await page.waitForFunction(() => document.getElementById('rows-count').textContent.includes('/ 0 '));
    await page.select('#filter-outcome', '');

    step('run, summary, report as the command writes it');
    started = Date.now();
    await clickWhenReady(page, '#run');
    await waitForJobEnd(page, '运行结果');
    step(`run shown in ${Date.now() - started} ms`);
    assert.deepEqual(await countsOnPage(page), dryCounts);
    await page.screenshot({ path: path.join(work, 'summary.png'), fullPage: true });
    const csvHref = await page.$eval('#download-csv', (a) => a.href);
    step('downloads say what they are of');
    assert.equal(await downloadName(csvHref), `impexp-source-target-1-${today()}.csv`);
    assert.equal(await downloadName(await page.$eval('#download-json', (a) => a.href)),
      `impexp-source-target-1-${today()}.json`);

    step('after a reload the last result is shown again');
    const resultBefore = await countsOnPage(page);
    await page.reload();
    await page.waitForSelector('body[data-ready="yes"]');
    await waitForJobEnd(page, '运行结果');
    assert.deepEqual(await countsOnPage(page), resultBefore);
    await page.waitForFunction(() => document.querySelectorAll('#rows tbody tr').length > 0);
    const pageCsv = await (await fetch(csvHref)).text();
    const cliCsv = fs.readFileSync(path.join(work, 'cli-run.csv'), 'utf8');
    assert.equal(pageCsv, cliCsv, 'the page\'s CSV report equals the command\'s');
    const jsonHref = await page.$eval('#download-json', (a) => a.href);
    const pageJson = await (await fetch(jsonHref)).json();
    const cliJson = JSON.parse(fs.readFileSync(path.join(work, 'cli-run.json'), 'utf8'));
    // The same report but for what legitimately differs: the page names the databases by
    // their names in the data folder (the command by the paths it was given), and the
    // times of the two runs.
    assert.equal(pageJson.source, 'source.db');
    assert.equal(pageJson.target, 'target.db');
    for (const report of [pageJson, cliJson])
      for (const key of ['source', 'target', 'started_at', 'finished_at', 'seconds']) delete report[key];
    assert.deepEqual(pageJson, cliJson);

    step('verify after the run');
    await clickWhenReady(page, '#verify');
    await page.waitForSelector('#verify-result:not([hidden]) p.ok');
    const verifyText = await page.$eval('#verify-result p', (p) => p.textContent);
    assert.match(verifyText, /0 处不同/);

    step('a department renamed in the target: the preview shows the column and both values');
    cli('sql', path.join(data, 'target.db'),
      "update t_PA_Item set FName = '改过的名称' where FItemClassID = 2 and FNumber = '01.01'");
    await clickWhenReady(page, '#preview');
    await waitForJobEnd(page, '预览结果');
    const again = await countsOnPage(page);
    const presentOnly = { ...dryCounts.department };
    assert.deepEqual(again.department, { present: presentOnly.created - 1, different: 1 });
    for (const [kind, outcomes] of Object.entries(again))
      if (kind !== 'department') assert.deepEqual(Object.keys(outcomes), ['present'], kind);
    await page.select('#filter-outcome', 'different');
    await page.waitForFunction(() => document.querySelectorAll('#rows tbody tr').length === 1 &&
      document.getElementById('rows-count').textContent.includes('/ 1 '));
    const detail = await page.$eval('#rows tbody tr', (tr) => [...tr.cells].map((c) => c.textContent));
    assert.equal(detail[1], '01.01');
    assert.equal(detail[3], '不同');
    // The column by what it means, not by its name in the database.
    assert.match(detail[4], /^名称：来源 '[^']+'，目标 '改过的名称'$/);
    await page.screenshot({ path: path.join(work, 'different.png'), fullPage: true });

    step('layout at 1280, 1024 and 390 px, in Simplified Chinese and in English');
    for (const width of [1280, 1024, 390]) await checkLayout(page, width, 'chs');
    await switchLanguage(page, 'EN');
    await page.waitForFunction(() => /^Name: source/.test(
      document.querySelector('#rows tbody tr td:nth-child(5)')?.textContent || ''));
    for (const width of [1280, 1024, 390]) await checkLayout(page, width, 'en');
    await switchLanguage(page, 'CHS');
    await page.setViewport({ width: 1200, height: 900 });
    await page.select('#filter-outcome', '');

    step('server messages in the page\'s language, beside their button');
    await page.$eval('#new-db-name', (e) => { e.value = ''; });
    await page.type('#new-db-name', 'target');
    await clickWhenReady(page, '#new-db');
    await page.waitForSelector('#message-places:not([hidden])');
    assert.equal(await page.$eval('#message-places', (p) => p.textContent), '数据文件夹中已有“target.db”，请换一个名称');
    assert.ok(await page.$eval('#message', (p) => p.hidden), 'nothing at the top of the page');

    step('a refused preview clears the result before it');
    await pick(page, '#target', 'file:blank.db');
    await clickWhenReady(page, '#preview');
    await page.waitForSelector('#message-jobs:not([hidden])');
    const refused = await page.$eval('#message-jobs', (p) => p.textContent);
    assert.match(refused, /^不是工资数据库/);
    assert.doesNotMatch(refused, /impexp init/, 'a page user is not told to run a command');
    assert.ok(await page.$eval('#result', (r) => r.hidden), 'the previous result is gone');
    await switchLanguage(page, 'EN');
    await clickWhenReady(page, '#preview');
    await page.waitForFunction(() => /^not a payroll database: .*New empty database/.test(
      document.getElementById('message-jobs').textContent));
    await switchLanguage(page, 'CHS');

    step('reasons and warnings of the report in the page\'s language');
    await newDatabase(page, 'no-departments');
    await page.$eval('input[name="section"][value="dep"]', (box) => { box.checked = false; });
    await clickWhenReady(page, '#preview');
    await waitForJobEnd(page, '预览结果');
    await page.$eval('input[name="section"][value="dep"]', (box) => { box.checked = true; });
    await page.select('#filter-kind', 'employee');
    await page.waitForFunction(() => /^警告：部门 .+ 不在目标中；已设为空$/.test(
      document.querySelector('#rows tbody tr td:nth-child(5) div')?.textContent || ''));
    await page.select('#filter-kind', '');

    step('the causes of skipped rows, with what to do next, in the page\'s language');
    await newDatabase(page, 'messy-target');
    await chooseSource(page, 'messy.db');
    await clickWhenReady(page, '#preview');
    await waitForJobEnd(page, '预览结果');
    await page.waitForSelector('#groups-panel:not([hidden]) #groups li');
    const messyJob = await page.evaluate(() => localStorage.getItem('impexp.job'));
    const { summary: messySummary } =
      await (await fetch(`${origin}/api/jobs/${messyJob}`, { headers })).json();
    const groupsOfJob = messySummary.groups;
    assert.ok(groupsOfJob.some((g) => g.outcome === 'skipped'), JSON.stringify(groupsOfJob));
    const groupsShown = () => page.$$eval('#groups li', (lis) => lis.map((li) => ({
      outcome: li.dataset.outcome,
      what: li.querySelector('.what').textContent,
      next: li.querySelector('.next-step')?.textContent ?? '',
    })));
    const englishWords = /\b(skipped|failed|warnings?|above|linked|source|target|them|give|add)\b/;
    let shownGroups = await groupsShown();
    assert.equal(shownGroups.length, groupsOfJob.length);
    shownGroups.forEach((shown, i) => {
      const group = groupsOfJob[i];
      assert.equal(shown.outcome, group.outcome);
      // A failed row's cause is the database's own words.
      if (group.outcome !== 'failed') assert.doesNotMatch(shown.what, englishWords, group.what);
      if (group.outcome !== 'warning')
        assert.match(shown.what, { skipped: /已跳过/, failed: /写入失败/ }[group.outcome]);
      assert.equal(shown.next === '', group.next_step === '', group.line);
      assert.doesNotMatch(shown.next, englishWords, group.next_step);
    });
    await checkLayout(page, 390, 'groups-chs');
    await page.setViewport({ width: 1200, height: 900 });
    // In English the page shows the server's own words, but for a next step that names
    // an option of the command: the page names its box to tick instead.
    await switchLanguage(page, 'EN');
    shownGroups = await groupsShown();
    shownGroups.forEach((shown, i) => {
      const group = groupsOfJob[i];
      assert.equal(shown.what, group.what);
      if (/--/.test(group.next_step)) assert.match(shown.next, /^tick "/, group.next_step);
      else assert.equal(shown.next, group.next_step);
    });
    await switchLanguage(page, 'CHS');
    await chooseSource(page, 'source.db');
    await pick(page, '#target', 'file:target.db');

    step('languages: English and Traditional Chinese on the switch');
    const lists = () => page.$$eval('#source, #target', (selects) =>
      selects.map((s) => [s.value, [...s.options].map((o) => o.value)]));
    const listsBefore = await lists();
    assert.ok(listsBefore.every(([, values]) => values.length > 2), JSON.stringify(listsBefore));
    await switchLanguage(page, 'EN');
    const english = await page.$$eval('[data-t]', (els) => els.map((e) => e.textContent || e.label || ''));
    assert.deepEqual(english.filter((s) => /[\u4e00-\u9fff]/.test(s)), [], 'every label is translated');
    // The lists keep their files and choices; their groups' labels are translated too.
    assert.deepEqual(await lists(), listsBefore, 'the source and target lists survive the switch');
    const groups = await page.$$eval('#source optgroup, #target optgroup', (gs) => gs.map((g) => g.label));
    assert.deepEqual(groups.filter((s) => /[\u4e00-\u9fff]/.test(s)), [], 'every group label is translated');
    assert.match(await page.$eval('#summary tbody tr', (tr) => tr.cells[0].textContent), /^[A-Za-z]/);
    await switchLanguage(page, 'CHT');
    await switchLanguage(page, 'CHS');

    step('cancel a larger run part-way, then finish it with the same run');
    await newDatabase(page, 'large-target');
    await chooseSource(page, 'large.db');
    await clickWhenReady(page, '#run');
    await page.waitForFunction(() => !document.getElementById('progress-panel').hidden &&
      /已处理 [1-9]/.test(document.getElementById('progress-text').textContent), { timeout: 60000 });
    assert.ok(await page.$eval('#export', (b) => b.disabled), 'no export during a run');
    step('a second browser page watches the same run');
    const watcher = await browser.newPage();
    watcher.setDefaultTimeout(120000);
    await watcher.goto(url);
    await watcher.waitForFunction(() => !document.getElementById('progress-panel').hidden &&
      /已处理 [1-9]/.test(document.getElementById('progress-text').textContent),
    { timeout: 60000, polling: 100 });
    await page.bringToFront();
    await clickWhenReady(page, '#cancel');
    await waitForJobEnd(page, '运行结果');
    await waitForJobEnd(watcher, '运行结果');
    assert.match(await watcher.$eval('#result-note', (p) => p.textContent), /已取消/);
    await watcher.close();
    const note = await page.$eval('#result-note', (p) => p.textContent);
    assert.match(note, /已取消/);
    const cancelledStatus = await page.evaluate(() => window.fetch(
      '/api/jobs/' + document.getElementById('download-csv').href.split('/')[5],
      { headers: { 'X-Impexp-Token': new URLSearchParams(location.search).get('token') } })
      .then((r) => r.json()));
    assert.ok(cancelledStatus.summary.interrupted);
    assert.ok(cancelledStatus.summary.total.rows > 0 &&
      cancelledStatus.summary.total.rows < cancelledStatus.total,
      `cancelled after ${cancelledStatus.summary.total.rows} of ${cancelledStatus.total} rows`);
    step(`cancelled after ${cancelledStatus.summary.total.rows} of ${cancelledStatus.total} rows`);
    await clickWhenReady(page, '#run');
    await page.waitForFunction(() => !document.getElementById('result-note').textContent.includes('已取消') &&
      document.getElementById('progress-panel').hidden && !document.getElementById('result').hidden,
    { timeout: 120000 });
    assert.equal(await page.$eval('#summary tr.total td[data-outcome="failed"]', (td) => td.textContent), '0');
    await clickWhenReady(page, '#verify');
    await page.waitForSelector('#verify-result:not([hidden]) p');
    assert.match(await page.$eval('#verify-result p', (p) => p.textContent), /0 处不同/);

    step('one run per target: a second one is refused naming the first');
    const body = JSON.stringify({ mode: 'run', source: { kind: 'file', name: 'large.db' },
      target: { kind: 'file', name: 'large-target.db' }, class: 1 });
    const post = (b) => fetch(origin + '/api/jobs', { method: 'POST', headers, body: b });
    const first = await post(body);
    assert.equal(first.status, 200);
    const second = await post(body);
    assert.equal(second.status, 409);
    assert.match((await second.json()).error, /busy with run job\d+ \(class 1 from "large.db"\)/);
    const firstId = (await first.json()).id;
    for (;;) {
      const s = await (await fetch(`${origin}/api/jobs/${firstId}`, { headers })).json();
      if (s.phase === 'done') break;
      await new Promise((r) => setTimeout(r, 200));
    }

    step('export to a transfer file, import an uploaded one');
    await pick(page, '#source', 'file:source.db');
    await page.waitForSelector('#class-2');
    await clickWhenReady(page, '#class-2');
    await page.type('#export-name', 'exported-class2');
    await clickWhenReady(page, '#export');
    await page.waitForFunction(() => document.getElementById('message-jobs').textContent.includes('exported-class2.json'));
    // Beside the button it answers: in its card, just under it.
    const [exportBox, messageBox] = await page.$$eval('#export, #message-jobs', (els) =>
      els.map((e) => e.getBoundingClientRect().toJSON()));
    assert.ok(messageBox.top >= exportBox.bottom && messageBox.top - exportBox.bottom < 80,
      `export's message at ${messageBox.top}, its button ends at ${exportBox.bottom}`);
    assert.ok(fs.existsSync(path.join(data, 'exported-class2.json')));
    const upload = await page.$('#upload-file');
    await upload.uploadFile(path.join(work, 'class2.json'));
    await clickWhenReady(page, '#upload');
    await page.waitForFunction(() => document.getElementById('source').value === 'transfer:class2.json');
    await page.waitForSelector('#class-2');
    assert.ok(await page.$eval('#class-2', (radio) => radio.checked), 'the one class is chosen');
    await newDatabase(page, 'imported');
    await clickWhenReady(page, '#preview');
    await waitForJobEnd(page, '预览结果');
    const importCounts = countsOfCsv(fs.readFileSync(path.join(work, 'cli-import.csv'), 'utf8'));
    assert.deepEqual(await countsOnPage(page), importCounts);
    await clickWhenReady(page, '#run');
    await waitForJobEnd(page, '运行结果');
    assert.deepEqual(await countsOnPage(page), importCounts);
    const importCsv = await (await fetch(await page.$eval('#download-csv', (a) => a.href))).text();
    assert.equal(importCsv, fs.readFileSync(path.join(work, 'cli-import.csv'), 'utf8'));

    assert.deepEqual(pageErrors, [], 'no script errors on the page');
    step('all checks passed');
  } finally {
    if (browser) await browser.close();
    server.kill('SIGTERM');
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
