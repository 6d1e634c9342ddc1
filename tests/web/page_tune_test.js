// The page's tune to take away, in Debian's headless Chromium: its three
// downloads, made in the page by zuv-music's own code, are the files the
// native zuv-music writes, byte for byte: the module as `export` writes it,
// its VGM as `vgm builtin` does, and two loops with the 8-second fade as
// `wav builtin --loops 2 --fade 8` does.
// usage: node page_tune_test.js CHROMIUM ZUV_05_HTML NATIVE_ZUV_CAPTURE ISSUE_TXT NATIVE_ZUV_MUSIC
// Exit 77 (skipped) when the web build is not there.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser, sleep } = require('./cdp');
const { pageArguments, checks } = require('./page_fixture');

const { chromium, pagePath } = pageArguments();
const zuvMusic = path.resolve(process.argv[6]);
const { check, finish } = checks();

// Clicks the control and waits for the download it starts to complete in
// `folder`; the file's name as the page suggests it.
async function download(browser, page, control, seconds) {
  const done = new Promise((resolve, reject) => {
    let name;
    const timer = setTimeout(() => reject(new Error(`${control}: no download within ${seconds} s`)), seconds * 1000);
    browser.onEvent(({ method, params }) => {
      if (method === 'Browser.downloadWillBegin') name = params.suggestedFilename;
      if (method === 'Browser.downloadProgress' && params.state === 'completed') {
        clearTimeout(timer);
        resolve(name);
      }
    });
  });
  await page.evaluate(`document.querySelector(${JSON.stringify(control)}).click()`);
  return done;
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-page-tune-'));
  const browser = new Browser(chromium);
  try {
    const native = (name, args) => {
      const file = path.join(work, name);
      execFileSync(zuvMusic, [...args, file], { env: { ...process.env, ZUV_OPL: 'nuked' } });
      return fs.readFileSync(file);
    };
    const expected = {
      '#tune-hsc': native('native.hsc', ['export']),
      '#tune-vgm': native('native.vgm', ['vgm', 'builtin']),
      '#tune-wav': native('native.wav', ['wav', 'builtin', '--loops', '2', '--fade', '8']),
    };
    const downloads = path.join(work, 'downloads');
    fs.mkdirSync(downloads);
    await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
    const page = await browser.newPage();
    await page.send('Page.enable');
    const loaded = new Promise((resolve) => page.onEvent(({ method }) => { if (method === 'Page.loadEventFired') resolve(); }));
    await page.send('Page.navigate', { url: 'file://' + pagePath });
    await loaded;
    for (let i = 0; i < 100 && !(await page.evaluate('window.zuvStats.ready')); i++) await sleep(100);
    for (const [control, want] of Object.entries(expected)) {
      const saved = download(browser, page, control, 60);
      if (control === '#tune-wav') {
        // Made a slice at a time: the page answers while it is made, and
        // says how far it has come.
        const label = await page.evaluate(`document.querySelector('#tune-wav').textContent`);
        check(/\d+ %/.test(label), `the WAV's button says how far it has come while the page goes on ("${label}")`);
      }
      const name = await saved;
      const have = fs.readFileSync(path.join(downloads, name));
      check(have.equals(want), `${control} saves ${name}, ${have.length} bytes, the same as zuv-music's ${want.length}`);
    }
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  finish();
}

main().catch((error) => { console.error(error); process.exit(1); });
