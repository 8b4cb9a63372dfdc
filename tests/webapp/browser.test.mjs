// The web application in a real browser: Debian's Chromium, driven by
// playwright-core, against the harness with a fixture library's answers.
// Usage: node --test browser.test.mjs (TAVREL_WEB_APP: the built app;
// TAVREL_WEBAPP_SHOTS: where the screenshots go).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { hostScript, startHarness } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const appFolder = process.env.TAVREL_WEB_APP;
const shots = process.env.TAVREL_WEBAPP_SHOTS || join(here, 'shots');
const chromiumPath = process.env.TAVREL_CHROMIUM || '/usr/bin/chromium';
const require = createRequire(process.env.TAVREL_WEB_MODULES ? join(process.env.TAVREL_WEB_MODULES, 'x.js') : import.meta.url);
const { chromium } = require('playwright-core');

const fixture = () => JSON.parse(readFileSync(join(here, 'fixtures', 'library.json'), 'utf8'));

let browser;
let harness;
let recording;

before(async () => {
  assert.ok(appFolder && existsSync(join(appFolder, 'index.html')), `no built web application in ${appFolder}`);
  mkdirSync(shots, { recursive: true });
  recording = fixture();
  harness = await startHarness(appFolder, recording);
  browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
});

after(async () => {
  await browser?.close();
  await harness?.close();
});

async function openPage(route, { dark = false } = {}) {
  const context = await browser.newContext({ viewport: { width: 900, height: 760 }, colorScheme: dark ? 'dark' : 'light' });
  await context.addInitScript(hostScript);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  recording.env.appearanceMode = dark ? 'dark' : 'light';
  await page.goto(`${harness.origin}/index.html#${route}`);
  await page.waitForFunction(() => window.__commands?.some((c) => c.name === 'ready'));
  return { page, context, problems };
}

async function emit(page, name, value) {
  await page.evaluate(([event, payload]) => window.qzAppInterface(event, payload), [name, value]);
}

const cardText = (page, key) => page.locator(`[data-test="card-${key}"] [data-test="figure"]`).innerText();

describe('dashboard', () => {
  test('totals, taxes and the previous period of a selection, gross then net', async () => {
    const { page, context, problems } = await openPage('/dashboard');
    await emit(page, 'dashboardSelectionChanged', recording.selection);
    await page.locator('[data-test="title"]', { hasText: 'March 2024' }).waitFor();
    await page.waitForFunction(() => document.querySelector('[data-test="card-income"] [data-test="figure"]')?.textContent.includes('1,297'));

    // Gross: two invoices in EUR; the rent, and the USD hosting converted
    // at its rate (100 EUR); the CHF ticket has no rate and stays out.
    assert.equal(await cardText(page, 'income'), '€1,297.00');
    assert.equal(await cardText(page, 'expense'), '€338.00');
    assert.equal(await cardText(page, 'result'), '€959.00');
    // Every selected document is counted, also those without amounts.
    assert.equal(await page.locator('[data-test="count"]').innerText(), '7 documents');
    assert.match(await page.locator('[data-test="unconverted"]').innerText(), /^1 document in another currency without exchange rate is not counted/);

    const rows = await page.locator('[data-test="taxes"] tbody tr[data-rate]').evaluateAll((trs) =>
      trs.map((tr) => [tr.dataset.rate, tr.querySelector('[data-test="output"]').textContent, tr.querySelector('[data-test="input"]').textContent]),
    );
    assert.deepEqual(rows, [
      ['19', '€190.00', '€38.00'],
      ['10', '€0.00', '€9.09'],
      ['7', '€7.00', '€0.00'],
    ]);
    assert.equal(await page.locator('[data-test="tax-due"]').innerText(), '€149.91');

    // The previous period: 595 income and 119 expenses.
    const income = await page.locator('[data-test="card-income"] [data-test="delta"]').innerText();
    assert.equal(income, 'Previous period: €595.00 · +118 %');
    assert.match(await page.locator('[data-test="card-expense"] [data-test="delta"]').innerText(), /€119\.00 · \+184\.0? ?%|€119\.00 · \+184 %/);

    await page.screenshot({ path: join(shots, 'webapp-dashboard-light.png'), fullPage: true });

    await page.locator('[data-test="net"]').click();
    await page.waitForFunction(() => document.querySelector('[data-test="card-income"] [data-test="figure"]')?.textContent === '€1,100.00');
    assert.equal(await cardText(page, 'expense'), '€290.91');
    assert.equal(await cardText(page, 'result'), '€809.09');
    assert.match(await page.locator('[data-test="card-income"] [data-test="delta"]').innerText(), /€500\.00 · \+120 %/);
    const commands = await page.evaluate(() => window.__commands);
    assert.deepEqual(commands.find((c) => c.name === 'dashboardAmountsNet'), { name: 'dashboardAmountsNet', value: { net: true } });
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the commands go to the program by name', async () => {
    const { page, context } = await openPage('/dashboard');
    await emit(page, 'dashboardSelectionChanged', recording.selection);
    for (const name of ['doExport', 'doReport', 'doSaveDashboardAsPDF', 'doPrintDashboard', 'doTax'])
      await page.locator(`[data-command="${name}"]`).click();
    const names = (await page.evaluate(() => window.__commands)).map((c) => c.name);
    assert.deepEqual(names, ['ready', 'doExport', 'doReport', 'doSaveDashboardAsPDF', 'doPrintDashboard', 'doTax']);
    await context.close();
  });

  test('the not-paid receipts are asked for in the program, the Option key told', async () => {
    const { page, context } = await openPage('/dashboard');
    await emit(page, 'dashboardSelectionChanged', recording.selection);
    // Every receipt of the selection lacks a payment date; the lease contract is no receipt,
    // and the scan without an amount has nothing to pay, as under the sidebar's Not Paid.
    const link = page.locator('[data-test="notpaid"]', { hasText: '5 not paid' });
    await link.waitFor();
    await link.click();
    await link.click({ modifiers: ['Alt'] });
    const asked = (await page.evaluate(() => window.__commands)).filter((c) => c.name === 'selectTreeItem');
    assert.deepEqual(asked, [
      { name: 'selectTreeItem', value: { id: 'filter/notpaid', type: 'notpaid', alt: false } },
      { name: 'selectTreeItem', value: { id: 'filter/notpaid', type: 'notpaid', alt: true } },
    ]);
    await context.close();
  });

  test('an announced change is fetched and counted', async () => {
    const { page, context } = await openPage('/dashboard');
    await emit(page, 'dashboardSelectionChanged', recording.selection);
    await page.waitForFunction(() => document.querySelector('[data-test="card-income"] [data-test="figure"]')?.textContent === '€1,297.00');
    recording.pendingUpdates.push(...fixture().updates);
    await emit(page, 'updatesAvailable', null);
    await page.waitForFunction(() => document.querySelector('[data-test="card-income"] [data-test="figure"]')?.textContent === '€1,404.00');
    assert.equal(recording.pendingUpdates.length, 0);
    await context.close();
  });

  test('a whole list announced by its count and name is asked for in pages and summed as its uids', async () => {
    const { page, context, problems } = await openPage('/dashboard');
    const { items, ...rest } = recording.selection;
    recording.selections = { 41: items };
    recording.selectionPage = 3;
    recording.selectionAsks = 0;
    await emit(page, 'dashboardSelectionChanged', { ...rest, items: [], count: items.length, selection: '41' });
    await page.waitForFunction(() => document.querySelector('[data-test="card-income"] [data-test="figure"]')?.textContent === '€1,297.00');
    assert.equal(await cardText(page, 'expense'), '€338.00');
    assert.equal(await page.locator('[data-test="count"]').innerText(), '7 documents');
    assert.equal(await page.locator('[data-test="title"]').innerText(), 'March 2024');
    assert.equal(recording.selectionAsks, 3);
    assert.deepEqual(problems, []);
    delete recording.selections;
    delete recording.selectionPage;
    await context.close();
  });

  test('dark appearance', async () => {
    const { page, context } = await openPage('/dashboard', { dark: true });
    await emit(page, 'dashboardSelectionChanged', recording.selection);
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
    await page.waitForFunction(() => document.querySelector('[data-test="card-income"] [data-test="figure"]')?.textContent === '€1,297.00');
    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(background, 'rgb(30, 30, 32)');
    await page.screenshot({ path: join(shots, 'webapp-dashboard-dark.png'), fullPage: true });
    await context.close();
  });
});

describe('history', () => {
  for (const dark of [false, true]) {
    test(`a document edited on two installations (${dark ? 'dark' : 'light'})`, async () => {
      const { page, context, problems } = await openPage('/history', { dark });
      await emit(page, 'updateHistory', { id: 'doc-a' });
      await page.locator('[data-test="transaction"]').nth(1).waitFor();
      assert.equal(await page.locator('[data-test="document"]').innerText(), 'Invoice 1001');
      // Newest first: the office's change, then the laptop's creation.
      const devices = await page.locator('[data-test="device"]').allInnerTexts();
      assert.deepEqual(devices, ['by Office', 'by Laptop']);
      const first = page.locator('[data-test="transaction"]').first();
      assert.equal(await first.locator('[data-field="contact"] td').nth(1).innerText(), 'ACME GmbH');
      assert.equal(await first.locator('[data-field="gross"] td').nth(1).innerText(), '€1,190.00');
      // The creation's date, a day count in the line as in every transaction.
      const created = page.locator('[data-test="transaction"]').nth(1);
      assert.equal(await created.locator('[data-field="date"] td').nth(1).innerText(), 'Mar 5, 2024');
      assert.ok(await page.locator('[data-test="revision-safe"]').isVisible());
      if (!dark) {
        await first.locator('[data-test="link"]').click();
        await page.locator('[data-test="open-original"]').click();
        const commands = (await page.evaluate(() => window.__commands)).filter((c) => c.name !== 'ready');
        assert.deepEqual(commands, [
          { name: 'openUrl', value: { url: 'https://acme.example/invoices/1001' } },
          { name: 'openAsset', value: { url: 'asset://doc-a-original.pdf' } },
        ]);
      }
      await page.screenshot({ path: join(shots, `webapp-history-${dark ? 'dark' : 'light'}.png`), fullPage: true });
      assert.deepEqual(problems, []);
      await context.close();
    });
  }

  // The program names its locale as the system does; the page must not
  // stop on a name the browser's Intl does not take.
  for (const locale of ['en_US.UTF-8', 'C', 'de_DE@euro']) {
    test(`the system's locale name ${locale}`, async () => {
      recording.env.locale = locale;
      try {
        const { page, context, problems } = await openPage('/history');
        await emit(page, 'updateHistory', { id: 'doc-a' });
        await page.locator('[data-test="transaction"]').nth(1).waitFor();
        assert.deepEqual(problems, []);
        assert.match(await page.locator('.when').first().innerText(), /2024/);
        await context.close();
      } finally {
        recording.env.locale = 'en_US';
      }
    });
  }

  // An import and an unlock as the user reads them: the file by its name,
  // the day the change line carries (days since 1970) as a date, the
  // recognised text by its beginning, the unlock by when, where and why; a
  // computer the sync status does not know is not named by an id.
  const wordRows = [
    {
      language: 'en',
      shown: [
        ['asset', 'File', 'Rechnung Juni.pdf'],
        ['date', 'Date', 'Jun 3, 2024'],
        ['content', 'Recognised text', 'Rechnung Nr. 4711 ACME GmbH Musterstraße 1 Position Menge Preis Position Menge…'],
        ['unlockLog', 'Unlocked', /^Jun 3, 2024, \d+:30( [AP]M)? on Desk computer: Wrong amount$/],
      ],
      devices: ['by another computer', 'by Desk computer'],
    },
    {
      language: 'de',
      shown: [
        ['asset', 'Datei', 'Rechnung Juni.pdf'],
        ['date', 'Datum', '03.06.2024'],
        ['content', 'Erkannter Text', /^Rechnung Nr\. 4711 ACME GmbH/],
        ['unlockLog', 'Entsperrt', /^03\.06\.2024, \d+:30 auf Desk computer: Wrong amount$/],
      ],
      devices: ['von einem anderen Computer', 'von Desk computer'],
    },
  ];
  for (const row of wordRows) {
    test(`an import and an unlock in the user's words (${row.language})`, async () => {
      const before = { ...recording.env };
      recording.env.language = row.language;
      recording.env.locale = row.language === 'de' ? 'de_DE' : 'en_US';
      try {
        const { page, context, problems } = await openPage('/history');
        await emit(page, 'updateHistory', { id: 'doc-b' });
        await page.locator('[data-test="transaction"]').nth(1).waitFor();
        for (const [field, label, text] of row.shown) {
          const cells = page.locator(`[data-field="${field}"] td`);
          assert.equal(await cells.nth(0).innerText(), label, field);
          const shown = await cells.nth(1).innerText();
          if (text instanceof RegExp) assert.match(shown, text, field);
          else assert.equal(shown, text, field);
        }
        assert.deepEqual(await page.locator('[data-test="device"]').allInnerTexts(), row.devices);
        const body = await page.locator('main').innerText();
        for (const internal of ['asset:///', 'unlockLog', 'metaData', 'ocr', 'importGroupDate', 'statusCode', 'busy', 'dev-desk', 'c4'])
          assert.ok(!body.includes(internal), `${internal} shown`);
        // The file of the shown document opens in its program.
        await page.locator('[data-field="asset"] [data-test="asset-link"]').click();
        const opened = (await page.evaluate(() => window.__commands)).filter((c) => c.name === 'openAsset');
        assert.deepEqual(opened, [{ name: 'openAsset', value: { url: 'asset:///c3/12/Rechnung%20Juni.pdf?t=application%2Fpdf&s=48213&d=abc' } }]);
        if (row.language === 'de') await page.screenshot({ path: join(shots, 'webapp-history-words-de.png'), fullPage: true });
        assert.deepEqual(problems, []);
        await context.close();
      } finally {
        Object.assign(recording.env, before);
      }
    });
  }

  test('a document without recorded changes says so', async () => {
    const { page, context } = await openPage('/history');
    await emit(page, 'updateHistory', { id: 'doc-zz' });
    await page.locator('[data-test="empty"]').waitFor();
    await context.close();
  });
});
